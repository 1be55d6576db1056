#include "Physics/Rtt_PhysicsOutline.h"

#include "Log/Rtt_Log.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace Rtt
{

namespace
{

// Bounds the whole split whatever the input (each round completes, drops or splits a piece).
const int kMaxRounds = 4096;

inline size_t
Next( size_t i, size_t n )
{
	return i + 1 < n ? i + 1 : 0;
}

inline size_t
Prev( size_t i, size_t n )
{
	return i > 0 ? i - 1 : n - 1;
}

bool
InRange( double p, double a, double b )
{
	const double t = PhysicsOutline::kTolerance;
	return ( a + t >= p && p >= b - t ) || ( a - t <= p && p <= b + t );
}

// Appends the points of vec from start up to stop (backwards or forwards round the
// piece), at most kMaxWalk of them; stop itself only when it does not lie on the segment
// from the point before it to end.
void
Walk( const PhysicsOutline::Points& vec, size_t start, size_t stop, bool forward, const Vertex2& end,
	PhysicsOutline::Points& out )
{
	const size_t n = vec.size();
	long prev = -1;
	size_t idx = start;
	for ( int step = 0; step < PhysicsOutline::kMaxWalk; ++step )
	{
		if ( idx == stop )
		{
			if ( prev >= 0 && prev < (long)n && ! PhysicsOutline::PointOnSegment( vec[stop], vec[prev], end ) )
			{
				out.push_back( vec[stop] );
			}
			return;
		}
		out.push_back( vec[idx] );
		prev = (long)idx;
		idx = forward ? Next( idx, n ) : Prev( idx, n );
	}
}

// A convex piece joins the results; one of more points than a kit polygon takes is cut
// into a fan of pieces that share its first point, each of at most that many points.
void
AddConvex( const PhysicsOutline::Points& piece, std::vector< PhysicsOutline::Points >& pieces )
{
	const size_t n = piece.size();
	const size_t limit = PhysicsKit::kMaxPolygonPoints;
	if ( n <= limit )
	{
		pieces.push_back( piece );
		return;
	}
	for ( size_t start = 1; start + 1 < n; )
	{
		size_t end = std::min( start + limit - 2, n - 1 );
		PhysicsOutline::Points fan;
		fan.reserve( end - start + 2 );
		fan.push_back( piece[0] );
		fan.insert( fan.end(), piece.begin() + start, piece.begin() + end + 1 );
		pieces.push_back( std::move( fan ) );
		start = end;
	}
}

} // namespace

// ----------------------------------------------------------------------------
// Geometry
// ----------------------------------------------------------------------------

float
PhysicsOutline::Det( const Vertex2& a, const Vertex2& b, const Vertex2& c )
{
	return a.x * b.y + b.x * c.y + c.x * a.y - a.y * b.x - b.y * c.x - c.y * a.x;
}

bool
PhysicsOutline::PointsMatch( const Vertex2& a, const Vertex2& b )
{
	return std::fabs( a.x - b.x ) < kTolerance && std::fabs( a.y - b.y ) < kTolerance;
}

bool
PhysicsOutline::PointOnLine( const Vertex2& p, const Vertex2& a, const Vertex2& b )
{
	if ( std::fabs( b.x - a.x ) > kTolerance )
	{
		float y = a.y + ( b.y - a.y ) / ( b.x - a.x ) * ( p.x - a.x );
		return std::fabs( y - p.y ) < kTolerance;
	}
	return std::fabs( p.x - a.x ) < kTolerance;
}

bool
PhysicsOutline::PointOnSegment( const Vertex2& p, const Vertex2& a, const Vertex2& b )
{
	return InRange( p.x, a.x, b.x ) && InRange( p.y, a.y, b.y ) && PointOnLine( p, a, b );
}

bool
PhysicsOutline::Intersect( const Vertex2& p1, const Vertex2& p2, const Vertex2& q1, const Vertex2& q2, Vertex2& hit )
{
	float t1 = q1.x - p1.x, t2 = q1.y - p1.y, t3 = p2.x - p1.x, t4 = p2.y - p1.y;
	float t5 = q2.x - q1.x, t6 = q2.y - q1.y;
	float t7 = t4 * t5 - t3 * t6;
	if ( 0.0f == t7 ) { return false; }
	float a = ( t5 * t2 - t6 * t1 ) / t7;
	hit.x = p1.x + a * t3;
	hit.y = p1.y + a * t4;
	return true;
}

bool
PhysicsOutline::SegmentsCross( const Vertex2& p1, const Vertex2& p2, const Vertex2& q1, const Vertex2& q2 )
{
	Vertex2 hit;
	return Intersect( p1, p2, q1, q2, hit ) && PointOnSegment( hit, p1, p2 ) && PointOnSegment( hit, q1, q2 );
}

bool
PhysicsOutline::RayHitsSegment( const Vertex2& p1, const Vertex2& p2, const Vertex2& q1, const Vertex2& q2, Vertex2& hit )
{
	return Intersect( p1, p2, q1, q2, hit ) && PointOnSegment( p2, p1, hit ) && PointOnSegment( hit, q1, q2 );
}

// ----------------------------------------------------------------------------
// Validation and split
// ----------------------------------------------------------------------------

int
PhysicsOutline::Validate( const Points& p )
{
	const size_t n = p.size();
	int result = kValid;
	bool wrongWinding = false;
	for ( size_t i = 0; i < n; ++i )
	{
		size_t next = Next( i, n ), prev = Prev( i, n );
		bool hasLeft = false;
		for ( size_t j = 0; j < n; ++j )
		{
			if ( j == i || j == next ) { continue; }
			if ( ! hasLeft && Det( p[i], p[next], p[j] ) > 0.0f ) { hasLeft = true; }
			if ( j != prev && SegmentsCross( p[i], p[next], p[j], p[Next( j, n )] ) ) { result = kEdgesCross; }
		}
		if ( ! hasLeft ) { wrongWinding = true; }
	}
	// A star or a cog traced the other way round has vertices on both sides of every edge:
	// the sign of the enclosed area tells its direction.
	if ( SignedArea( p ) < 0.0 ) { wrongWinding = true; }
	if ( wrongWinding ) { result = ( kEdgesCross == result ) ? kEdgesCrossAndWrongWinding : kWrongWinding; }
	return result;
}

double
PhysicsOutline::SignedArea( const Points& p )
{
	double sum = 0.0;
	for ( size_t i = 0, n = p.size(); i < n; ++i )
	{
		const Vertex2& a = p[i];
		const Vertex2& b = p[Next( i, n )];
		sum += (double)a.x * b.y - (double)b.x * a.y;
	}
	return 0.5 * sum;
}

namespace
{

// The distance from p to the segment a-b.
float
DistanceToSegment( const Vertex2& p, const Vertex2& a, const Vertex2& b )
{
	const double dx = (double)b.x - a.x, dy = (double)b.y - a.y;
	const double length2 = dx * dx + dy * dy;
	double t = length2 > 0.0 ? ( ( (double)p.x - a.x ) * dx + ( (double)p.y - a.y ) * dy ) / length2 : 0.0;
	t = std::min( 1.0, std::max( 0.0, t ) );
	const double ex = (double)a.x + t * dx - p.x, ey = (double)a.y + t * dy - p.y;
	return (float)std::sqrt( ex * ex + ey * ey );
}

} // namespace

void
PhysicsOutline::Simplify( Points& outline, float tolerance )
{
	const size_t n = outline.size();
	if ( n < 4 || ! ( tolerance > 0.0f ) ) { return; }

	// The outline is closed: cut it at point 0 and at the point farthest from it, then keep,
	// in each part, the point farthest from the chord between the part's ends while it is
	// farther than the tolerance (a stack instead of recursion).
	size_t far = 0;
	float farthest = -1.0f;
	for ( size_t i = 1; i < n; ++i )
	{
		const float d = std::hypot( outline[i].x - outline[0].x, outline[i].y - outline[0].y );
		if ( d > farthest ) { farthest = d; far = i; }
	}
	std::vector< bool > keep( n, false );
	keep[0] = keep[far] = true;
	std::vector< std::pair< size_t, size_t > > spans = { { 0, far }, { far, n } };
	while ( ! spans.empty() )
	{
		const size_t from = spans.back().first, to = spans.back().second;
		spans.pop_back();
		const Vertex2& a = outline[from];
		const Vertex2& b = outline[to % n];
		size_t worst = from;
		float worstDistance = tolerance;
		for ( size_t i = from + 1; i < to; ++i )
		{
			const float d = DistanceToSegment( outline[i], a, b );
			if ( d > worstDistance ) { worstDistance = d; worst = i; }
		}
		if ( worst == from ) { continue; }
		keep[worst] = true;
		spans.push_back( { from, worst } );
		spans.push_back( { worst, to } );
	}

	Points kept;
	kept.reserve( n );
	for ( size_t i = 0; i < n; ++i )
	{
		if ( ! keep[i] ) { continue; }
		if ( ! kept.empty() && std::hypot( outline[i].x - kept.back().x, outline[i].y - kept.back().y ) < tolerance ) { continue; }
		kept.push_back( outline[i] );
	}
	while ( kept.size() > 1 && std::hypot( kept.back().x - kept[0].x, kept.back().y - kept[0].y ) < tolerance )
	{
		kept.pop_back();
	}
	outline.swap( kept );
}

bool
PhysicsOutline::Prepare( Points& outline )
{
	if ( outline.size() > kMaxPoints ) { return false; }
	int v = Validate( outline );
	if ( kValid == v ) { return true; }
	if ( kWrongWinding != v ) { return false; }
	Points reversed( outline.rbegin(), outline.rend() );
	if ( kValid != Validate( reversed ) ) { return false; }
	outline.swap( reversed );
	return true;
}

bool
PhysicsOutline::SplitConvex( const Points& outline, std::vector< Points >& pieces )
{
	pieces.clear();
	std::deque< Points > queue;
	queue.push_back( outline );
	for ( int round = 0; ! queue.empty(); ++round )
	{
		if ( queue.size() > kMaxPending || round >= kMaxRounds )
		{
			Rtt_Log( "WARNING: The generation of the physics body for this outline had to be cut short. Please provide a simpler input.\n" );
			return false;
		}

		const Points& vec = queue.front();
		const size_t n = vec.size();
		if ( n < 3 )
		{
			// Nothing to split: dropped later for having too few points.
			pieces.push_back( vec );
			queue.pop_front();
			continue;
		}

		// The first reflex turn, at vec[i + 1].
		size_t i = n;
		for ( size_t k = 0; k < n; ++k )
		{
			if ( Det( vec[k], vec[( k + 1 ) % n], vec[( k + 2 ) % n] ) < 0.0f )
			{
				i = k;
				break;
			}
		}
		if ( n == i )
		{
			AddConvex( vec, pieces );
			queue.pop_front();
			continue;
		}

		// The nearest edge that the ray through the reflex edge meets beyond it.
		const size_t i1 = Next( i, n );
		const Vertex2 p1 = vec[i], p2 = vec[i1];
		bool found = false;
		float best = 0.0f;
		size_t h = 0, k = 0;
		Vertex2 hit = { 0.0f, 0.0f };
		for ( size_t j = 0; j < n; ++j )
		{
			if ( j == i || j == i1 ) { continue; }
			Vertex2 P;
			if ( RayHitsSegment( p1, p2, vec[j], vec[Next( j, n )], P ) )
			{
				float dx = p2.x - P.x, dy = p2.y - P.y;
				float d = dx * dx + dy * dy;
				if ( ! found || d < best )
				{
					found = true;
					best = d;
					h = j;
					k = Next( j, n );
					hit = P;
				}
			}
		}
		if ( ! found )
		{
			// Cannot happen for a valid outline; the piece is dropped.
			queue.pop_front();
			continue;
		}

		Points a, b;
		if ( ! PointsMatch( hit, vec[k] ) ) { a.push_back( hit ); }
		if ( ! PointsMatch( hit, vec[h] ) ) { b.push_back( hit ); }

		Walk( vec, i, k, false, p1, a );
		std::reverse( a.begin(), a.end() );
		Walk( vec, i1, h, true, p2, b );

		queue.push_back( std::move( a ) );
		queue.push_back( std::move( b ) );
		queue.pop_front();
	}
	return true;
}

bool
PhysicsOutline::AddBodyFixtures( PhysicsKit& kit, b2Body* body, PhysicsKit::FixtureSettings& settings,
	const Points& outline, Vertex2 translate, Vertex2 scale )
{
	std::vector< Points > pieces;
	SplitConvex( outline, pieces );
	bool made = false;
	for ( const Points& piece : pieces )
	{
		if ( piece.size() < 3 ) { continue; }
		PhysicsKit::Vec2 points[PhysicsKit::kMaxPolygonPoints];
		int count = (int)std::min( piece.size(), (size_t)PhysicsKit::kMaxPolygonPoints );
		for ( int i = 0; i < count; ++i )
		{
			points[i].x = ( piece[i].x + translate.x ) * scale.x;
			points[i].y = ( piece[i].y + translate.y ) * scale.y;
		}
		if ( kit.AddPolygon( body, settings, points, count ) )
		{
			++settings.element;
			made = true;
		}
	}
	return made;
}

} // namespace Rtt
