// Fill of a simple polygon by ear clipping, stroke of its closed outline.
//
// The triangulation runs lazily and is kept until Invalidate(). A polygon that cannot be
// triangulated (fewer than 3 points, all points collinear, self-intersecting) has no
// triangles and empty bounds, and is not tried again until Invalidate().
#ifndef _Rtt_PolygonTesselator_H__
#define _Rtt_PolygonTesselator_H__

#include "Display/Paths/Rtt_FillTesselator.h"

namespace Rtt
{

class PolygonTesselator : public FillTesselator
{
	public:
		typedef FillTesselator Super;

	public:
		explicit PolygonTesselator( Rtt_Allocator* allocator );

	public:
		// The closed outline through the contour.
		void GenerateStroke( ArrayVertex2& vertices ) override;
		// The bounds of the triangulation (empty when it failed).
		void GetSelfBounds( Rect& rect ) override;
		// 2 x contour points + 2.
		U32 GetStrokeVertexCount() override;
		Type GetType() const override { return kPolygon; }

		// Three vertices per triangle, counter-clockwise in the y-up sense.
		void GenerateFill( ArrayVertex2& vertices ) override;
		// Maps the triangulation's bounds onto [0, 1]; the bitmap's texture scale is not applied.
		void GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t ) override;
		Primitive GetFillPrimitive() const override { return kTriangles; }
		// The number of triangle vertices, 0 when the contour cannot be triangulated.
		U32 GetFillVertexCount() override;

	public:
		// The outline, in the object's local coordinates. Call Invalidate() after a change.
		ArrayVertex2& GetContour() { return fContour; }
		const ArrayVertex2& GetContour() const { return fContour; }

		// Drops the triangulation (and the cached fill vertex count) so that the next use
		// triangulates the contour again.
		void Invalidate();

		// An optional array that receives, for each fill vertex, the index of the contour
		// point it came from. Borrowed; may be null.
		void SetIndexMap( Array< U16 >* indexMap ) { fIndexMap = indexMap; }
		Array< U16 >* GetIndexMap() const { return fIndexMap; }

		// Whether the last triangulation failed.
		bool IsInvalid() const { return 0 != fInvalid; }

	private:
		void Update();
		bool Triangulate();

	private:
		ArrayVertex2 fContour;
		ArrayVertex2 fTriangles;
		Rect fBounds;
		U8 fTriangulated;
		U8 fInvalid;
		Array< U16 >* fIndexMap;
		S32 fFillCountCache;
};

} // namespace Rtt

#endif // _Rtt_PolygonTesselator_H__
