/*
 * Keeps placement as separate numbers and turns them into a matrix on demand. Changing a number
 * clears the valid bit, and GetMatrix rebuilds and sets it again, so several changes between two
 * reads cost one rebuild.
 */
#include "Display/Rtt_Transform.h"

#include <cmath>

namespace Rtt
{

Transform::Transform()
:	fMatrix(),
	fX( 0.0f ),
	fY( 0.0f ),
	fRotation( 0.0f ),
	fXScale( 1.0f ),
	fYScale( 1.0f ),
	fFlags( kValidFlag )
{
}

void Transform::Reset()
{
	// Read before the assignment, which overwrites every flag.
	const U16 v1 = fFlags & kV1CompatibilityFlag;
	*this = Transform();
	fFlags |= v1;
}

bool Transform::IsIdentity() const
{
	// An outdated matrix answers false even if the properties would give the identity, until
	// GetMatrix has rebuilt it.
	return IsValid() && fMatrix.IsIdentity();
}

void Transform::Translate( float dx, float dy )
{
	fX += dx;
	fY += dy;
	Invalidate();
}

void Transform::Rotate( float deltaDegrees )
{
	fRotation += deltaDegrees;
	Invalidate();
}

void Transform::Scale( bool isNewValue, float sx, float sy )
{
	if ( isNewValue )
	{
		fXScale = sx;
		fYScale = sy;
	}
	else
	{
		fXScale *= sx;
		fYScale *= sy;
	}
	Invalidate();
}

void Transform::SetProperty( Property kind, float value )
{
	float* field = nullptr;
	switch ( kind )
	{
		case kOriginX: field = &fX; break;
		case kOriginY: field = &fY; break;
		case kScaleX: field = &fXScale; break;
		case kScaleY: field = &fYScale; break;
		case kRotation: field = &fRotation; break;
		default: return;
	}

	if ( ( kScaleX == kind || kScaleY == kind ) && std::fabs( value ) < Matrix::kEpsilon ) { return; }
	// The comparison is with the stored value, so tiny steps of a growing value are not lost: it
	// is stored once it is far enough away.
	if ( std::fabs( value - *field ) < Matrix::kEpsilon ) { return; }

	*field = value;
	Invalidate();
}

float Transform::GetProperty( Property kind ) const
{
	switch ( kind )
	{
		case kOriginX: return fX;
		case kOriginY: return fY;
		case kScaleX: return fXScale;
		case kScaleY: return fYScale;
		case kRotation: return fRotation;
		default: return 0.0f;
	}
}

void Transform::SetV1Compatibility( bool newValue )
{
	if ( newValue ) { fFlags |= kV1CompatibilityFlag; }
	else { fFlags &= ~kV1CompatibilityFlag; }
}

const Matrix& Transform::GetMatrix( const Vertex2* anchorOffset, const Vertex2* trimOffset )
{
	if ( IsValid() ) { return fMatrix; }

	Vertex2 p = { fX, fY };
	Matrix m;
	// Each call applies after the ones before it. With scale 2, no rotation, position (100, 50)
	// and anchor offset (10, 0), the point (0, 0) goes to (10, 0), (20, 0), then (120, 50); in V1
	// compatibility it ends at (110, 50).
	if ( anchorOffset ) { m.Translate( anchorOffset->x, anchorOffset->y ); }
	if ( trimOffset ) { m.Translate( -trimOffset->x, -trimOffset->y ); }
	m.Scale( fXScale, fYScale );
	m.Rotate( fRotation );
	if ( anchorOffset && IsV1Compatibility() )
	{
		p.x -= anchorOffset->x;
		p.y -= anchorOffset->y;
	}
	if ( trimOffset )
	{
		p.x += trimOffset->x;
		p.y += trimOffset->y;
	}
	m.Translate( p.x, p.y );

	fMatrix = m;
	fFlags |= kValidFlag;
	return fMatrix;
}

} // namespace Rtt
