// Fill and stroke of a rectangle centred on the origin, with optional corner offsets
// that distort it into any quadrilateral (the texture is then mapped projectively).
//
// Corners are numbered 1 top-left, 2 bottom-left, 3 bottom-right, 4 top-right (y down);
// offsets[2k - 2] and offsets[2k - 1] are added to corner k.
#ifndef _Rtt_RectTesselator_H__
#define _Rtt_RectTesselator_H__

#include "Display/Paths/Rtt_BoxTesselator.h"

namespace Rtt
{

class RectTesselator : public BoxTesselator
{
	public:
		typedef BoxTesselator Super;

		enum { kNumOffsets = 8 };

	public:
		RectTesselator( float width, float height );

	public:
		void GenerateStroke( ArrayVertex2& vertices ) override;
		void GetSelfBounds( Rect& rect ) override;
		U32 GetStrokeVertexCount() override;
		Type GetType() const override { return kRect; }

		void GenerateFill( ArrayVertex2& vertices ) override;
		// Also computes the projective factors when corner offsets are set.
		void GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t ) override;
		U32 GetFillVertexCount() override;

		// The rectangle without its corner offsets.
		virtual void GetUndistortedBounds( Rect& rect ) const;

	public:
		// index 0..7 (x1, y1, x2, y2, x3, y3, x4, y4); other indexes are ignored.
		void SetCornerOffset( S32 index, float value );
		// 0 for an index outside 0..7.
		float GetCornerOffset( S32 index ) const;
		bool HasCornerOffsets() const { return 0 != fOffsetMask; }

		// The projective factor of fill vertex i (strip order: top-left, bottom-left,
		// top-right, bottom-right), as computed by the last GenerateFillTexture with
		// offsets. 1 while no offsets are set or when the quadrilateral is degenerate.
		float GetProjectiveFactor( S32 i ) const { return ( i >= 0 && i < 4 ) ? fQ[i] : 1.0f; }

		// The four corners with their offsets: top-left, bottom-left, bottom-right, top-right.
		void GetOffsetCorners( Vertex2 corners[4] ) const;

	private:
		void ComputeProjectiveFactors();

	private:
		float fQ[4];
		float fOffsets[kNumOffsets];
		U8 fOffsetMask;
};

} // namespace Rtt

#endif // _Rtt_RectTesselator_H__
