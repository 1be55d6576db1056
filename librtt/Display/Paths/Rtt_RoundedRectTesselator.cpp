#include "Display/Paths/Rtt_RoundedRectTesselator.h"

#include "Display/Rtt_Transform.h"

#include <cmath>

namespace Rtt
{

namespace
{

// Moves the four equal blocks of n points that start at first to the four corner
// centres: bottom-right (a, b), bottom-left (-a, b), top-left (-a, -b), top-right (a, -b).
void MoveBlocksToCorners( Vertex2* first, S32 n, float a, float b )
{
	const float centres[4][2] = { { a, b }, { -a, b }, { -a, -b }, { a, -b } };
	for ( int k = 0; k < 4; k++ )
	{
		VertexArrayTranslate( first + k * n, n, centres[k][0], centres[k][1] );
	}
}

} // namespace

RoundedRectTesselator::RoundedRectTesselator( float width, float height, float radius )
:	Super( width, height ),
	fRadius( radius )
{
}

float RoundedRectTesselator::ClampedRadius() const
{
	const float limit = fHalfWidth < fHalfHeight ? fHalfWidth : fHalfHeight;
	float c = fRadius > limit ? limit : fRadius;
	if ( ! ( c > 0.0f ) ) { c = 0.0f; }
	return c;
}

void RoundedRectTesselator::GenerateFill( ArrayVertex2& vertices )
{
	const float c = ClampedRadius();
	if ( c < kEpsilon )
	{
		AppendRectStrip( vertices );
		return;
	}

	// A unit disc whose quadrants are separate blocks of equal length: each quadrant's
	// end and the next quadrant's start are two points.
	const S32 start = vertices.Length();
	const Vertex2 centre = { 0.0f, 0.0f };
	fLevel = SubdivisionLevel( c );
	vertices.Append( kDirections[0] );
	vertices.Append( centre );
	for ( int k = 0; k < 4; k++ )
	{
		if ( k > 0 )
		{
			vertices.Append( kDirections[k] );
			vertices.Append( centre );
		}
		FanSubdivide( vertices, kDirections[k], kDirections[k + 1], 0 );
	}
	fLevel = 0;

	// Arcs of radius c, moved to the corner centres.
	const S32 n = vertices.Length() - start;
	Vertex2* v = vertices.WriteAccess() + start;
	VertexArrayScale( v, n, c, c );
	const float a = fHalfWidth - c;
	const float b = fHalfHeight - c;
	MoveBlocksToCorners( v, n / 4, a, b );

	// Close the right edge and cover the central rectangle.
	vertices.Append( Vertex2{ fHalfWidth, b } );
	vertices.Append( Vertex2{ a, b } );
	vertices.Append( Vertex2{ a, b } );
	vertices.Append( Vertex2{ -a, b } );
	vertices.Append( Vertex2{ a, -b } );
	vertices.Append( Vertex2{ -a, -b } );
}

void RoundedRectTesselator::GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t )
{
	const S32 start = texCoords.Length();
	GenerateFill( texCoords );
	ApplyTextureScale( texCoords, start );

	// A zero-sized side maps to the texture's edge instead of dividing by zero.
	const float w = 2.0f * fHalfWidth;
	const float h = 2.0f * fHalfHeight;
	const float invW = std::fabs( w ) < kEpsilon ? 0.0f : 1.0f / w;
	const float invH = std::fabs( h ) < kEpsilon ? 0.0f : 1.0f / h;

	Vertex2* p = texCoords.WriteAccess() + start;
	const S32 n = texCoords.Length() - start;
	if ( t.IsIdentity() )
	{
		VertexArrayTranslate( p, n, fHalfWidth, fHalfHeight );
		VertexArrayScale( p, n, invW, invH );
	}
	else
	{
		ApplyTextureTransform( p, n, t, invW, invH );
	}
}

void RoundedRectTesselator::GenerateStroke( ArrayVertex2& vertices )
{
	const S32 start = vertices.Length();
	GenerateAnnulus( vertices, true, fRadius, fInnerWidth, fOuterWidth );

	const S32 count = vertices.Length() - start;
	const S32 n = ( count - 2 ) / 4;
	const float a = fHalfWidth - fRadius;
	const float b = fHalfHeight - fRadius;
	Vertex2* v = vertices.WriteAccess() + start;
	MoveBlocksToCorners( v, n, a, b );
	// The closing pair returns to the first corner.
	VertexArrayTranslate( v + 4 * n, count - 4 * n, a, b );
}

void RoundedRectTesselator::GetSelfBounds( Rect& rect )
{
	rect.InitializeCentered( fHalfWidth, fHalfHeight );
}

U32 RoundedRectTesselator::GetFillVertexCount()
{
	const float c = ClampedRadius();
	if ( c < kEpsilon ) { return 4; }
	const U32 level = (U32)SubdivisionLevel( c );
	return 16 * ( ( 1u << level ) - 1 ) + 14;
}

U32 RoundedRectTesselator::GetStrokeVertexCount()
{
	const U32 level = (U32)SubdivisionLevel( fRadius );
	return 8 * ( 1u << level ) + 10;
}

} // namespace Rtt
