// Base of the tesselators that also fill their shape: fill vertices, fill texture
// coordinates and, for indexed shapes, fill indices.
#ifndef _Rtt_FillTesselator_H__
#define _Rtt_FillTesselator_H__

#include "Display/Paths/Rtt_ShapeTesselator.h"

namespace Rtt
{

class Transform;

class FillTesselator : public ShapeTesselator
{
	public:
		typedef ShapeTesselator Super;
		typedef Array< U16 > ArrayIndex;

	public:
		FillTesselator();

	public:
		virtual void GenerateFill( ArrayVertex2& vertices ) = 0;
		// Texture coordinates for the fill, one per fill vertex; t is the paint's texture
		// transform (an identity transform when the paint has none).
		virtual void GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t ) = 0;
		// Nothing unless the fill is indexed.
		virtual void GenerateFillIndices( ArrayIndex& indices );
		virtual Primitive GetFillPrimitive() const;
		virtual U32 GetFillVertexCount() = 0;
		// Resizes the shape; answers false when it cannot be resized.
		virtual bool SetSelfBounds( float width, float height );

	public:
		// The texture-coordinate scale of the paint's bitmap; 0 means 1.
		void SetTextureScale( float sx, float sy ) { fTexScaleX = sx; fTexScaleY = sy; }
		float GetTextureScaleX() const { return fTexScaleX; }
		float GetTextureScaleY() const { return fTexScaleY; }

	protected:
		// Whether either texture scale is away from 0.
		bool HasTextureScale() const;
		// Scales the texture coordinates from index start on by the texture scales, a zero
		// factor counting as 1; nothing when no scale is set.
		void ApplyTextureScale( ArrayVertex2& texCoords, S32 start ) const;

		// Maps n texture coordinates through the paint's texture transform t: each point
		// is moved by (dx, dy), scaled by (t.xScale x sx, t.yScale x sy), turned by
		// -t.rotation degrees and moved by (t.x + 0.5, t.y + 0.5).
		static void ApplyTextureTransform( Vertex2* texCoords, S32 n, const Transform& t,
			float sx, float sy, float dx = 0.0f, float dy = 0.0f );

	private:
		float fTexScaleX;
		float fTexScaleY;
};

} // namespace Rtt

#endif // _Rtt_FillTesselator_H__
