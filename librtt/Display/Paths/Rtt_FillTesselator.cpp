/*
 * Defaults for tesselators that fill their shape, an unindexed triangle strip that cannot be
 * resized, and the arithmetic that scales or transforms their texture coordinates in place.
 */
#include "Display/Paths/Rtt_FillTesselator.h"

#include "Display/Rtt_Matrix.h"
#include "Display/Rtt_Transform.h"

#include <cmath>

namespace Rtt
{

FillTesselator::FillTesselator()
:	Super(),
	fTexScaleX( 0.0f ),
	fTexScaleY( 0.0f )
{
}

void FillTesselator::GenerateFillIndices( ArrayIndex& indices )
{
}

ShapeTesselator::Primitive FillTesselator::GetFillPrimitive() const
{
	return kTriangleStrip;
}

bool FillTesselator::SetSelfBounds( float width, float height )
{
	return false;
}

bool FillTesselator::HasTextureScale() const
{
	return std::fabs( fTexScaleX ) >= kEpsilon || std::fabs( fTexScaleY ) >= kEpsilon;
}

void FillTesselator::ApplyTextureScale( ArrayVertex2& texCoords, S32 start ) const
{
	// The start check keeps the pointer and count below from covering an empty range.
	if ( ! HasTextureScale() || start >= texCoords.Length() ) { return; }
	const float sx = std::fabs( fTexScaleX ) < kEpsilon ? 1.0f : fTexScaleX;
	const float sy = std::fabs( fTexScaleY ) < kEpsilon ? 1.0f : fTexScaleY;
	VertexArrayScale( texCoords.WriteAccess() + start, texCoords.Length() - start, sx, sy );
}

void FillTesselator::ApplyTextureTransform( Vertex2* texCoords, S32 n, const Transform& t,
	float sx, float sy, float dx, float dy )
{
	// Centred coordinates stay centred on 0.5: under an unscaled, unrotated t at (0.25, 0), a
	// point at (0, 0) ends at (0.75, 0.5).
	Matrix m;
	m.Translate( dx, dy );
	m.Scale( t.GetXScale() * sx, t.GetYScale() * sy );
	m.Rotate( -t.GetRotation() );
	m.Translate( t.GetX() + 0.5f, t.GetY() + 0.5f );
	m.ApplyToPoints( texCoords, n );
}

} // namespace Rtt
