// Shared checks for the geometry tests: finiteness, areas of generated triangles.
#ifndef _GeometryTestSupport_H__
#define _GeometryTestSupport_H__

#include "Core/Rtt_Array.h"
#include "Core/Rtt_Vertex2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GeometryTest
{

typedef Rtt::Array< Rtt::Vertex2 > Vertices;

inline std::vector< Rtt::Vertex2 > ToVector( const Vertices& a )
{
	return std::vector< Rtt::Vertex2 >( a.ReadAccess(), a.ReadAccess() + a.Length() );
}

inline Vertices FromList( std::initializer_list< Rtt::Vertex2 > points )
{
	Vertices a;
	for ( const Rtt::Vertex2& p : points ) { a.Append( p ); }
	return a;
}

inline ::testing::AssertionResult AllFinite( const Vertices& a )
{
	for ( S32 i = 0; i < a.Length(); i++ )
	{
		if ( ! std::isfinite( a[i].x ) || ! std::isfinite( a[i].y ) )
		{
			return ::testing::AssertionFailure() << "vertex " << i << " is (" << a[i].x << ", " << a[i].y << ")";
		}
	}
	return ::testing::AssertionSuccess();
}

// Twice the signed area of (a, b, c), positive when counter-clockwise with y up.
inline double Cross( const Rtt::Vertex2& a, const Rtt::Vertex2& b, const Rtt::Vertex2& c )
{
	return ( (double)b.x - a.x ) * ( (double)c.y - a.y ) - ( (double)b.y - a.y ) * ( (double)c.x - a.x );
}

// The area a triangle strip covers, as the sum of its triangles' areas.
inline double StripArea( const Vertices& v )
{
	double sum = 0.0;
	for ( S32 i = 0; i + 2 < v.Length(); i++ ) { sum += std::fabs( Cross( v[i], v[i + 1], v[i + 2] ) ) * 0.5; }
	return sum;
}

// The area a triangle list covers.
inline double TrianglesArea( const Vertices& v )
{
	double sum = 0.0;
	for ( S32 i = 0; i + 2 < v.Length(); i += 3 ) { sum += std::fabs( Cross( v[i], v[i + 1], v[i + 2] ) ) * 0.5; }
	return sum;
}

// The area enclosed by a closed outline (shoelace formula).
inline double OutlineArea( const std::vector< Rtt::Vertex2 >& outline )
{
	double sum = 0.0;
	for ( size_t i = 0, n = outline.size(); i < n; i++ )
	{
		const Rtt::Vertex2& p = outline[i];
		const Rtt::Vertex2& q = outline[( i + 1 ) % n];
		sum += (double)p.x * q.y - (double)q.x * p.y;
	}
	return std::fabs( sum ) * 0.5;
}

inline ::testing::AssertionResult Near( const Rtt::Vertex2& expected, const Rtt::Vertex2& actual, float tolerance = 1e-4f )
{
	if ( std::fabs( expected.x - actual.x ) <= tolerance && std::fabs( expected.y - actual.y ) <= tolerance )
	{
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ") got ("
		<< actual.x << ", " << actual.y << ")";
}

} // namespace GeometryTest

#endif // _GeometryTestSupport_H__
