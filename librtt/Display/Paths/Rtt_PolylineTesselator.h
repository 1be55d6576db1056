// The stroke of an open or closed polyline, with mitred joins.
//
// Each point contributes a pair of vertices: P + inner N and P - outer N, where N is the
// unit normal (dy, -dx) of the segment direction. Joins turning less than 150 degrees get
// one mitred pair; sharper turns, very short segments and reversals get two pairs so
// that the miter cannot spike.
//
// Consecutive coincident points (a zero-length segment has no direction) are skipped,
// and so is a closing point equal to the first one of a closed loop.
#ifndef _Rtt_PolylineTesselator_H__
#define _Rtt_PolylineTesselator_H__

#include "Display/Paths/Rtt_ShapeTesselator.h"

namespace Rtt
{

class PolylineTesselator : public ShapeTesselator
{
	public:
		typedef ShapeTesselator Super;

	public:
		// points is borrowed and may be null (no stroke).
		PolylineTesselator( const ArrayVertex2* points, bool closed );

	public:
		void GenerateStroke( ArrayVertex2& vertices ) override;
		void GetSelfBounds( Rect& rect ) override;
		// 2 x points + 2: the count when every join emits one pair.
		U32 GetStrokeVertexCount() override;
		Type GetType() const override { return kLine; }

	public:
		void SetPoints( const ArrayVertex2* points ) { fPoints = points; }
		const ArrayVertex2* GetPoints() const { return fPoints; }
		void SetClosed( bool closed ) { fClosed = closed ? 1 : 0; }
		bool IsClosed() const { return 0 != fClosed; }

	private:
		// Emits the vertices of the join at p towards q; answers how many.
		S32 AppendJoin( ArrayVertex2& out, const Vertex2& p, const Vertex2& q );
		void AppendPair( ArrayVertex2& out, const Vertex2& p, const Vertex2& normal ) const;
		// The direction p -> q and its normal become the current ones.
		void SetDirection( const Vertex2& p, const Vertex2& q );

	private:
		const ArrayVertex2* fPoints;
		U8 fClosed;
		Vertex2 fDirection; // current unit direction, during generation
		Vertex2 fNormal; // its normal
};

} // namespace Rtt

#endif // _Rtt_PolylineTesselator_H__
