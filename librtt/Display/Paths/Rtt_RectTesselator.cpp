#include "Display/Paths/Rtt_RectTesselator.h"

#include "Display/Rtt_Matrix.h"
#include "Display/Paths/Rtt_PolylineTesselator.h"
#include "Display/Rtt_Transform.h"

#include <cmath>

namespace Rtt
{

namespace
{

float Cross( const Vertex2& a, const Vertex2& b ) { return a.x * b.y - a.y * b.x; }
Vertex2 Sub( const Vertex2& a, const Vertex2& b ) { return Vertex2{ a.x - b.x, a.y - b.y }; }
float Distance( const Vertex2& a, const Vertex2& b ) { return std::hypot( a.x - b.x, a.y - b.y ); }

} // namespace

RectTesselator::RectTesselator( float width, float height )
:	Super( width, height ),
	fOffsetMask( 0 )
{
	for ( int i = 0; i < 4; i++ ) { fQ[i] = 1.0f; }
	for ( int i = 0; i < kNumOffsets; i++ ) { fOffsets[i] = 0.0f; }
}

void RectTesselator::SetCornerOffset( S32 index, float value )
{
	if ( index < 0 || index >= kNumOffsets ) { return; }
	fOffsets[index] = value;
	const U8 bit = (U8)( 1u << index );
	if ( std::fabs( value ) < kEpsilon ) { fOffsetMask &= (U8)~bit; }
	else { fOffsetMask |= bit; }
	if ( 0 == fOffsetMask )
	{
		for ( int i = 0; i < 4; i++ ) { fQ[i] = 1.0f; }
	}
}

float RectTesselator::GetCornerOffset( S32 index ) const
{
	return ( index >= 0 && index < kNumOffsets ) ? fOffsets[index] : 0.0f;
}

void RectTesselator::GetOffsetCorners( Vertex2 corners[4] ) const
{
	const float hw = fHalfWidth;
	const float hh = fHalfHeight;
	corners[0] = Vertex2{ fOffsets[0] - hw, fOffsets[1] - hh };
	corners[1] = Vertex2{ fOffsets[2] - hw, fOffsets[3] + hh };
	corners[2] = Vertex2{ fOffsets[4] + hw, fOffsets[5] + hh };
	corners[3] = Vertex2{ fOffsets[6] + hw, fOffsets[7] - hh };
}

void RectTesselator::GenerateFill( ArrayVertex2& vertices )
{
	if ( ! HasCornerOffsets() )
	{
		AppendRectStrip( vertices );
		return;
	}

	// Strip order: top-left, bottom-left, top-right, bottom-right.
	Vertex2 p[4];
	GetOffsetCorners( p );
	vertices.Append( p[0] );
	vertices.Append( p[1] );
	vertices.Append( p[3] );
	vertices.Append( p[2] );
}

void RectTesselator::GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t )
{
	Vertex2 uv[4] = { { 0.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f } };

	const bool hasScale = HasTextureScale();
	const bool hasTransform = ! t.IsIdentity();
	if ( hasScale || hasTransform )
	{
		Matrix m;
		m.Translate( -0.5f, -0.5f );
		if ( hasScale )
		{
			const float sx = GetTextureScaleX();
			const float sy = GetTextureScaleY();
			m.Scale( std::fabs( sx ) < kEpsilon ? 1.0f : sx, std::fabs( sy ) < kEpsilon ? 1.0f : sy );
		}
		if ( hasTransform )
		{
			m.Scale( t.GetXScale(), t.GetYScale() );
			m.Rotate( -t.GetRotation() );
			m.Translate( t.GetX(), t.GetY() );
		}
		m.Translate( 0.5f, 0.5f );
		m.ApplyToPoints( uv, 4 );
	}

	if ( HasCornerOffsets() ) { ComputeProjectiveFactors(); }

	for ( int i = 0; i < 4; i++ ) { texCoords.Append( uv[i] ); }
}

void RectTesselator::ComputeProjectiveFactors()
{
	Vertex2 p[4];
	GetOffsetCorners( p ); // P1 top-left, P2 bottom-left, P3 bottom-right, P4 top-right

	// Parallel diagonals or a corner on the crossing (a collapsed quadrilateral) have no
	// projective mapping: those keep the affine one rather than hand NaN to the GPU.
	for ( int i = 0; i < 4; i++ ) { fQ[i] = 1.0f; }

	// The diagonals P1-P3 and P2-P4 meet at X = P1 + s (P3 - P1).
	const Vertex2 d13 = Sub( p[2], p[0] );
	const Vertex2 d24 = Sub( p[3], p[1] );
	const float denominator = Cross( d13, d24 );
	if ( 0.0f == denominator ) { return; }
	const float s = Cross( Sub( p[1], p[0] ), d24 ) / denominator;
	const Vertex2 x = { p[0].x + s * d13.x, p[0].y + s * d13.y };

	const float d1 = Distance( p[0], x );
	const float d2 = Distance( p[1], x );
	const float d3 = Distance( p[2], x );
	const float d4 = Distance( p[3], x );
	if ( ! ( d1 > 0.0f && d2 > 0.0f && d3 > 0.0f && d4 > 0.0f ) ) { return; }

	const float q[4] =
	{
		( d1 + d3 ) / d3, // top-left
		( d2 + d4 ) / d4, // bottom-left
		( d4 + d2 ) / d2, // top-right
		( d3 + d1 ) / d1, // bottom-right
	};
	for ( int i = 0; i < 4; i++ )
	{
		if ( ! std::isfinite( q[i] ) ) { return; }
	}
	for ( int i = 0; i < 4; i++ ) { fQ[i] = q[i]; }
}

void RectTesselator::GenerateStroke( ArrayVertex2& vertices )
{
	if ( HasCornerOffsets() )
	{
		ArrayVertex2 loop( vertices.Allocator() );
		Vertex2 p[4];
		GetOffsetCorners( p );
		for ( int i = 0; i < 4; i++ ) { loop.Append( p[i] ); }

		PolylineTesselator polyline( &loop, true );
		polyline.SetInnerWidth( fInnerWidth );
		polyline.SetOuterWidth( fOuterWidth );
		polyline.GenerateStroke( vertices );
		return;
	}

	// An inner and an outer point at each corner, going round to the first corner again.
	// The offsets are all within the epsilon of 0 here but still added.
	Vertex2 p[4];
	GetOffsetCorners( p );
	const float iw = fInnerWidth;
	const float ow = fOuterWidth;
	// Per corner, the unit step towards the inside on each axis.
	const float inward[4][2] = { { 1, 1 }, { 1, -1 }, { -1, -1 }, { -1, 1 } };
	for ( int k = 0; k < 5; k++ )
	{
		const int i = k % 4;
		vertices.Append( Vertex2{ p[i].x + inward[i][0] * iw, p[i].y + inward[i][1] * iw } );
		vertices.Append( Vertex2{ p[i].x - inward[i][0] * ow, p[i].y - inward[i][1] * ow } );
	}
}

void RectTesselator::GetSelfBounds( Rect& rect )
{
	GetUndistortedBounds( rect );
	if ( HasCornerOffsets() )
	{
		Vertex2 p[4];
		GetOffsetCorners( p );
		for ( int i = 0; i < 4; i++ ) { rect.UnionPoint( p[i].x, p[i].y ); }
	}
}

void RectTesselator::GetUndistortedBounds( Rect& rect ) const
{
	rect.InitializeCentered( fHalfWidth, fHalfHeight );
}

U32 RectTesselator::GetFillVertexCount()
{
	return 4;
}

U32 RectTesselator::GetStrokeVertexCount()
{
	return 10;
}

} // namespace Rtt
