// Fill of a user-supplied mesh (vertices, optional texture coordinates, optional
// indices) in one of the geometry's primitive modes, and a stroke along its boundary.
#ifndef _Rtt_MeshTesselator_H__
#define _Rtt_MeshTesselator_H__

#include "Display/Paths/Rtt_FillTesselator.h"

namespace Rtt
{

class MeshTesselator : public FillTesselator
{
	public:
		typedef FillTesselator Super;

	public:
		MeshTesselator( Rtt_Allocator* allocator, Primitive mode = kTriangles );

	public:
		// The boundary of a triangle mesh, the outline of a strip or a fan; nothing for
		// line modes, for fewer than 3 vertices or when either stroke width is 0.
		void GenerateStroke( ArrayVertex2& vertices ) override;
		void GetSelfBounds( Rect& rect ) override;
		// Counted once with a stroke of width 1, then cached until Invalidate().
		U32 GetStrokeVertexCount() override;
		Type GetType() const override { return kMesh; }

		void GenerateFill( ArrayVertex2& vertices ) override;
		// The user's texture coordinates when there is one per vertex, otherwise the
		// vertices mapped from their bounds onto [0, 1].
		void GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t ) override;
		void GenerateFillIndices( ArrayIndex& indices ) override;
		Primitive GetFillPrimitive() const override { return fMode; }
		U32 GetFillVertexCount() override;

	public:
		ArrayVertex2& GetMesh() { return fVertices; }
		const ArrayVertex2& GetMesh() const { return fVertices; }
		ArrayVertex2& GetUV() { return fUVs; }
		const ArrayVertex2& GetUV() const { return fUVs; }
		// Zero-based, for the indexed mode.
		ArrayIndex& GetIndices() { return fIndices; }
		const ArrayIndex& GetIndices() const { return fIndices; }

		Primitive GetMode() const { return fMode; }
		void SetMode( Primitive mode ) { fMode = mode; }

		// The translation that was subtracted from the user's positions.
		const Vertex2& GetOffset() const { return fOffset; }
		void SetOffset( const Vertex2& offset ) { fOffset = offset; }

		// The smallest index value read with the user's indices.
		U16 GetLowestIndex() const { return fLowestIndex; }
		void SetLowestIndex( U16 index ) { fLowestIndex = index; }

		// Call after editing vertices, texture coordinates or indices.
		void Invalidate();

	private:
		void UpdateBounds();
		// Strokes one chain, joined to what out already holds by two bridging vertices.
		void AppendChain( ArrayVertex2& out, const ArrayVertex2& chain, bool closed ) const;
		void StrokeTriangleBoundary( ArrayVertex2& out ) const;

	private:
		Primitive fMode;
		ArrayVertex2 fVertices;
		ArrayVertex2 fUVs;
		ArrayIndex fIndices;
		Vertex2 fOffset;
		Rect fBounds;
		U16 fLowestIndex;
		U8 fBoundsValid;
		S32 fStrokeCountCache;
};

} // namespace Rtt

#endif // _Rtt_MeshTesselator_H__
