/*
 * Builds circle vertices from a unit circle whose subdivision level follows from the radius; fill
 * and texture coordinates use the same level, so they match one to one.
 */
#include "Display/Paths/Rtt_CircleTesselator.h"

#include "Display/Rtt_Transform.h"

namespace Rtt
{

CircleTesselator::CircleTesselator( float radius )
:	Super(),
	fRadius( radius )
{
}

void CircleTesselator::GenerateFill( ArrayVertex2& vertices )
{
	const S32 start = vertices.Length();
	fLevel = SubdivisionLevel( fRadius );
	AppendUnitCircleFill( vertices );
	fLevel = 0;

	if ( 1.0f != fRadius )
	{
		// Only the vertices appended here are scaled; anything before start stays as it was.
		VertexArrayScale( vertices.WriteAccess() + start, vertices.Length() - start, fRadius, fRadius );
	}
}

void CircleTesselator::GenerateFillTexture( ArrayVertex2& texCoords, const Transform& t )
{
	const S32 start = texCoords.Length();
	fLevel = SubdivisionLevel( fRadius );
	AppendUnitCircleFill( texCoords );
	fLevel = 0;

	// Runs while the coordinates are still centred on 0, before the shift into [0, 1].
	ApplyTextureScale( texCoords, start );

	Vertex2* p = texCoords.WriteAccess() + start;
	const S32 n = texCoords.Length() - start;
	if ( t.IsIdentity() )
	{
		// The unit disc [-1, 1] onto texture space [0, 1].
		VertexArrayScaleThenTranslate( p, n, 0.5f, 0.5f, 0.5f, 0.5f );
	}
	else
	{
		ApplyTextureTransform( p, n, t, 0.5f, 0.5f );
	}
}

void CircleTesselator::GenerateStroke( ArrayVertex2& vertices )
{
	GenerateAnnulus( vertices, false, fRadius, fInnerWidth, fOuterWidth );
}

void CircleTesselator::GetSelfBounds( Rect& rect )
{
	rect.Initialize( -fRadius, -fRadius, fRadius, fRadius );
}

U32 CircleTesselator::GetFillVertexCount()
{
	const U32 level = (U32)SubdivisionLevel( fRadius );
	// Level 2 gives 16 * 3 + 2 = 50, level 3 gives 16 * 7 + 2 = 114.
	return 16 * ( ( 1u << level ) - 1 ) + 2;
}

U32 CircleTesselator::GetStrokeVertexCount()
{
	const U32 level = (U32)SubdivisionLevel( fRadius );
	return 8 * ( 1u << level ) + 2;
}

} // namespace Rtt
