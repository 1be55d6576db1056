#include "Display/Paths/Rtt_PolygonTesselator.h"

#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "Display/Rtt_Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Rtt
{

namespace
{

// Twice the signed area of (a, b, c) below this is not an ear: counter-clockwise and
// not degenerate.
constexpr float kEarEpsilon = 1e-10f;

float Cross( const Vertex2& o, const Vertex2& a, const Vertex2& b )
{
	return ( a.x - o.x ) * ( b.y - o.y ) - ( a.y - o.y ) * ( b.x - o.x );
}

// p lies inside or on the counter-clockwise triangle (a, b, c).
bool InsideTriangle( const Vertex2& a, const Vertex2& b, const Vertex2& c, const Vertex2& p )
{
	return Cross( b, c, p ) >= 0.0f && Cross( c, a, p ) >= 0.0f && Cross( a, b, p ) >= 0.0f;
}

// The contour's points by cell of a grid over their bounds. An ear is tested against the
// points in the cells its bounds touch, which hold every point that can lie in it: the same
// points pass the same test as in a scan of all of them, and an ear costs what lies near it
// instead of the whole contour.
class PointGrid
{
	public:
		// False when the bounds are not finite (the caller then scans every point).
		bool Build( const Vertex2* points, S32 n )
		{
			double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
			for ( S32 i = 1; i < n; i++ )
			{
				minX = std::min< double >( minX, points[i].x );
				maxX = std::max< double >( maxX, points[i].x );
				minY = std::min< double >( minY, points[i].y );
				maxY = std::max< double >( maxY, points[i].y );
			}
			for ( S32 i = 0; i < n; i++ )
			{
				if ( ! std::isfinite( points[i].x ) || ! std::isfinite( points[i].y ) ) { return false; }
			}
			fSide = std::max< S32 >( 1, std::min< S32 >( 1024, (S32)std::sqrt( (double)n ) ) );
			fMinX = minX;
			fMinY = minY;
			fCellWidth = maxX > minX ? ( maxX - minX ) / fSide : 1.0;
			fCellHeight = maxY > minY ? ( maxY - minY ) / fSide : 1.0;

			fFirst.assign( (size_t)fSide * fSide + 1, 0 );
			for ( S32 i = 0; i < n; i++ ) { ++fFirst[Cell( points[i] ) + 1]; }
			for ( size_t c = 1; c < fFirst.size(); c++ ) { fFirst[c] += fFirst[c - 1]; }
			fItems.assign( (size_t)n, 0 );
			std::vector< S32 > fill( fFirst.begin(), fFirst.end() - 1 );
			for ( S32 i = 0; i < n; i++ ) { fItems[fill[Cell( points[i] )]++] = i; }
			fRemoved.assign( (size_t)n, 0 );
			fPoints = points;
			return true;
		}

		void Remove( S32 i ) { if ( ! fRemoved.empty() ) { fRemoved[i] = 1; } }

		// Whether a point of the ring other than a, b and c lies inside or on (a, b, c).
		bool AnyInside( const Vertex2* P, S32 a, S32 b, S32 c ) const
		{
			const Vertex2& A = P[a];
			const Vertex2& B = P[b];
			const Vertex2& C = P[c];
			const S32 c0 = Column( std::min( A.x, std::min( B.x, C.x ) ) );
			const S32 c1 = Column( std::max( A.x, std::max( B.x, C.x ) ) );
			const S32 r0 = Row( std::min( A.y, std::min( B.y, C.y ) ) );
			const S32 r1 = Row( std::max( A.y, std::max( B.y, C.y ) ) );
			for ( S32 row = r0; row <= r1; row++ )
			{
				for ( S32 column = c0; column <= c1; column++ )
				{
					const S32 cell = row * fSide + column;
					for ( S32 k = fFirst[cell]; k < fFirst[cell + 1]; k++ )
					{
						const S32 i = fItems[k];
						if ( fRemoved[i] || i == a || i == b || i == c ) { continue; }
						if ( InsideTriangle( A, B, C, fPoints[i] ) ) { return true; }
					}
				}
			}
			return false;
		}

	private:
		S32 Index( double offset, double size ) const
		{
			const double t = std::floor( offset / size );
			return t <= 0.0 ? 0 : ( t >= fSide - 1 ? fSide - 1 : (S32)t );
		}
		S32 Column( float x ) const { return Index( x - fMinX, fCellWidth ); }
		S32 Row( float y ) const { return Index( y - fMinY, fCellHeight ); }
		S32 Cell( const Vertex2& p ) const { return Row( p.y ) * fSide + Column( p.x ); }

	private:
		const Vertex2* fPoints = nullptr;
		double fMinX = 0.0, fMinY = 0.0, fCellWidth = 1.0, fCellHeight = 1.0;
		S32 fSide = 1;
		std::vector< S32 > fFirst; // per cell, where its points start in fItems (one more entry)
		std::vector< S32 > fItems;
		std::vector< U8 > fRemoved;
};

} // namespace

PolygonTesselator::PolygonTesselator( Rtt_Allocator* allocator )
:	Super(),
	fContour( allocator ),
	fTriangles( allocator ),
	fBounds(),
	fTriangulated( 0 ),
	fInvalid( 0 ),
	fIndexMap( nullptr ),
	fFillCountCache( -1 )
{
}

void PolygonTesselator::Invalidate()
{
	fTriangulated = 0;
	fInvalid = 0;
	// The count follows the contour: a stale one would size per-vertex data wrongly.
	fFillCountCache = -1;
}

void PolygonTesselator::Update()
{
	if ( fTriangulated || fInvalid ) { return; }

	fBounds.SetEmpty();
	fTriangles.Clear();
	if ( fIndexMap ) { fIndexMap->Clear(); }

	if ( Triangulate() )
	{
		fTriangulated = 1;
	}
	else
	{
		fInvalid = 1;
		fTriangles.Clear();
		fBounds.SetEmpty();
		if ( fIndexMap ) { fIndexMap->Clear(); }
	}
}

bool PolygonTesselator::Triangulate()
{
	const S32 n = fContour.Length();
	if ( n < 3 ) { return false; }
	const Vertex2* P = fContour.ReadAccess();

	// Orient the working list counter-clockwise (y up) so that ears have positive area.
	float area = 0.0f;
	for ( S32 p = n - 1, q = 0; q < n; p = q++ )
	{
		area += P[p].x * P[q].y - P[q].x * P[p].y;
	}
	area *= 0.5f;

	// The working list as a ring, counter-clockwise (y up) so that ears have positive area.
	std::vector< S32 > next( (size_t)n );
	for ( S32 k = 0; k < n; k++ )
	{
		const S32 i = area > 0.0f ? k : n - 1 - k;
		const S32 j = area > 0.0f ? ( k + 1 ) % n : ( 2 * n - 2 - k ) % n;
		next[i] = j;
	}
	PointGrid grid;
	const bool gridded = grid.Build( P, n );

	S32 nv = n;
	S32 guard = 2 * nv; // without an ear in this many tries the polygon is not simple
	for ( S32 u = area > 0.0f ? n - 1 : 0; nv > 2; )
	{
		if ( guard-- <= 0 ) { return false; }

		const S32 v = next[u], w = next[v];
		const Vertex2& A = P[u];
		const Vertex2& B = P[v];
		const Vertex2& C = P[w];
		bool ear = Cross( A, B, C ) >= kEarEpsilon;
		if ( ear && gridded )
		{
			ear = ! grid.AnyInside( P, u, v, w );
		}
		else if ( ear )
		{
			for ( S32 p = next[w]; p != u && ear; p = next[p] ) { ear = ! InsideTriangle( A, B, C, P[p] ); }
		}
		if ( ! ear )
		{
			u = v;
			continue;
		}

		const Vertex2 triangle[3] = { A, B, C };
		for ( const Vertex2& t : triangle )
		{
			fTriangles.Append( t );
			fBounds.UnionPoint( t.x, t.y );
		}
		if ( fIndexMap )
		{
			fIndexMap->Append( (U16)u );
			fIndexMap->Append( (U16)v );
			fIndexMap->Append( (U16)w );
		}

		next[u] = w;
		grid.Remove( v );
		--nv;
		guard = 2 * nv;
		u = w;
	}
	return true;
}

void PolygonTesselator::GenerateFill( ArrayVertex2& vertices )
{
	Update();
	for ( S32 i = 0, n = fTriangles.Length(); i < n; i++ ) { vertices.Append( fTriangles[i] ); }
}

void PolygonTesselator::GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t )
{
	Update();

	const float w = fBounds.IsEmpty() ? 0.0f : fBounds.Width();
	const float h = fBounds.IsEmpty() ? 0.0f : fBounds.Height();
	const float invW = std::fabs( w ) < kEpsilon ? 0.0f : 1.0f / w;
	const float invH = std::fabs( h ) < kEpsilon ? 0.0f : 1.0f / h;

	const S32 start = texCoords.Length();
	for ( S32 i = 0, n = fTriangles.Length(); i < n; i++ ) { texCoords.Append( fTriangles[i] ); }

	Vertex2* p = texCoords.WriteAccess() + start;
	const S32 n = texCoords.Length() - start;
	if ( t.IsIdentity() )
	{
		VertexArrayScaleThenTranslate( p, n, invW, invH, 0.5f, 0.5f );
	}
	else
	{
		ApplyTextureTransform( p, n, t, invW, invH );
	}
}

void PolygonTesselator::GenerateStroke( ArrayVertex2& vertices )
{
	PolylineTesselator polyline( &fContour, true );
	polyline.SetInnerWidth( fInnerWidth );
	polyline.SetOuterWidth( fOuterWidth );
	polyline.GenerateStroke( vertices );
}

void PolygonTesselator::GetSelfBounds( Rect& rect )
{
	Update();
	rect = fBounds;
}

U32 PolygonTesselator::GetFillVertexCount()
{
	if ( fFillCountCache < 0 )
	{
		// The triangulation that counts is the one the fill draws: it is kept until the
		// contour changes, so a large polygon is triangulated once.
		Update();
		fFillCountCache = fTriangles.Length();
	}
	return (U32)fFillCountCache;
}

U32 PolygonTesselator::GetStrokeVertexCount()
{
	return 2 * (U32)fContour.Length() + 2;
}

} // namespace Rtt
