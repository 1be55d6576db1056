#include "Display/Paths/Rtt_PolygonTesselator.h"

#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "Display/Rtt_Transform.h"

#include <cmath>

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

	Array< S32 > V( fContour.Allocator() );
	V.Reserve( n );
	for ( S32 i = 0; i < n; i++ ) { V.Append( area > 0.0f ? i : n - 1 - i ); }

	S32 nv = n;
	S32 guard = 2 * nv; // without an ear in this many tries the polygon is not simple
	for ( S32 v = nv - 1; nv > 2; )
	{
		if ( guard-- <= 0 ) { return false; }

		S32 u = v;
		if ( u >= nv ) { u = 0; }
		v = u + 1;
		if ( v >= nv ) { v = 0; }
		S32 w = v + 1;
		if ( w >= nv ) { w = 0; }

		const Vertex2& A = P[V[u]];
		const Vertex2& B = P[V[v]];
		const Vertex2& C = P[V[w]];
		if ( ! ( Cross( A, B, C ) >= kEarEpsilon ) ) { continue; }

		bool ear = true;
		for ( S32 p = 0; p < nv && ear; p++ )
		{
			if ( p == u || p == v || p == w ) { continue; }
			ear = ! InsideTriangle( A, B, C, P[V[p]] );
		}
		if ( ! ear ) { continue; }

		const Vertex2 triangle[3] = { A, B, C };
		for ( const Vertex2& t : triangle )
		{
			fTriangles.Append( t );
			fBounds.UnionPoint( t.x, t.y );
		}
		if ( fIndexMap )
		{
			fIndexMap->Append( (U16)V[u] );
			fIndexMap->Append( (U16)V[v] );
			fIndexMap->Append( (U16)V[w] );
		}

		V.Remove( v );
		--nv;
		guard = 2 * nv;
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
