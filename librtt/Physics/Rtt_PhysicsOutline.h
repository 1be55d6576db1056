// Outlines into convex pieces. An outline is a closed polygon traced around an image (the
// last point joins the first), usually concave and with many points; the kit's polygons
// must be convex with at most 8 points. The outline is validated, then cut at its reflex
// vertices into convex pieces, each of which becomes one polygon fixture. All of it works in
// the outline's own units; the caller scales the finished pieces.
#ifndef _Rtt_PhysicsOutline_H__
#define _Rtt_PhysicsOutline_H__

#include "Core/Rtt_Vertex2.h"
#include "Physics/Rtt_PhysicsKit.h"

#include <vector>

class b2Body;

namespace Rtt
{

class PhysicsOutline
{
	public:
		typedef std::vector< Vertex2 > Points;

		// Results of Validate.
		enum
		{
			kValid = 0,
			kEdgesCross = 1,
			kWrongWinding = 2,
			kEdgesCrossAndWrongWinding = 3
		};

		// Points closer than this (in each axis) are the same; a point this close to a line
		// lies on it.
		static constexpr float kTolerance = 0.1f;
		// Work limits: pending pieces, points taken by one walk around a piece.
		static constexpr size_t kMaxPending = 64;
		static constexpr int kMaxWalk = 128;
		// Validation compares every edge with every other: longer outlines are refused
		// before it (graphics.newOutline's simplified outlines stay far below).
		static constexpr size_t kMaxPoints = 2048;

		// 0 valid; 1 two edges cross; 2 the outline runs the other way round (some edge has
		// no other point on its positive side, or the enclosed area is negative); 3 both.
		// An empty outline is valid.
		static int Validate( const Points& outline );
		// Half the sum of the edges' cross products: positive for the expected direction.
		static double SignedArea( const Points& outline );

		// The convex pieces of the outline, in the order they were completed; a convex piece
		// of more than 8 points is cut into a fan of pieces of at most 8. Answers false
		// when the split was cut short (too many pending pieces; a warning is logged), the
		// pieces completed so far being in pieces.
		static bool SplitConvex( const Points& outline, std::vector< Points >& pieces );

		// Leaves out the points the kit could not tell from the outline without them: runs
		// of nearly collinear points become their ends (no point of the outline ends up
		// farther than tolerance from the simplified one) and points closer than tolerance
		// to the one kept before them are merged into it. A dense outline (a circle traced in
		// a thousand points) so keeps its shape in pieces large enough to be polygons.
		static void Simplify( Points& outline, float tolerance );

		// Validate; an outline that is only wound the other way round is taken reversed.
		// Answers false (outline untouched) when it cannot be used or has more than
		// kMaxPoints points.
		static bool Prepare( Points& outline );

		// Splits the outline and adds one polygon fixture per piece of at least 3 points, its
		// first 8 points each mapped to ((p + translate) * scale); settings.element is
		// incremented for every fixture made. Answers whether any fixture was made.
		static bool AddBodyFixtures( PhysicsKit& kit, b2Body* body, PhysicsKit::FixtureSettings& settings,
			const Points& outline, Vertex2 translate, Vertex2 scale );

	public:
		// The geometric tests (exposed for testing).
		static float Det( const Vertex2& a, const Vertex2& b, const Vertex2& c );
		static bool PointsMatch( const Vertex2& a, const Vertex2& b );
		static bool PointOnLine( const Vertex2& p, const Vertex2& a, const Vertex2& b );
		static bool PointOnSegment( const Vertex2& p, const Vertex2& a, const Vertex2& b );
		// The crossing of the lines p1-p2 and q1-q2; false when they are parallel.
		static bool Intersect( const Vertex2& p1, const Vertex2& p2, const Vertex2& q1, const Vertex2& q2, Vertex2& hit );
		static bool SegmentsCross( const Vertex2& p1, const Vertex2& p2, const Vertex2& q1, const Vertex2& q2 );
		// Where the ray from p1 through p2 (beyond p2) meets the segment q1-q2.
		static bool RayHitsSegment( const Vertex2& p1, const Vertex2& p2, const Vertex2& q1, const Vertex2& q2, Vertex2& hit );
};

} // namespace Rtt

#endif // _Rtt_PhysicsOutline_H__
