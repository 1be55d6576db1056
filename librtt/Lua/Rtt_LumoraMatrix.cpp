// The 4 x 4 matrix helpers of the exported graphics interface (column-major: row r,
// column c at index 4c + r).
#include "Lua/Rtt_LumoraGraphics.h"

#include <cmath>
#include <cstring>

namespace
{

// The result must not share storage with an operand, because out is written while a and b are
// still being read.
void
Cross( const float a[3], const float b[3], float out[3] )
{
	out[0] = a[1] * b[2] - a[2] * b[1];
	out[1] = a[2] * b[0] - a[0] * b[2];
	out[2] = a[0] * b[1] - a[1] * b[0];
}

float
Dot( const float a[3], const float b[3] )
{
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// False for a vector of no length (it has no direction).
bool
Normalize( float v[3] )
{
	const float length = std::sqrt( Dot( v, v ) );
	// The negated comparison also catches NaN. Components around 1e20 overflow when squared and
	// are refused as infinite; v is unchanged on failure.
	if ( ! ( length > 0.f ) || ! std::isfinite( length ) ) { return false; }
	v[0] /= length;
	v[1] /= length;
	v[2] /= length;
	return true;
}

} // namespace

int
LumoraMultiplyMatrix4x4( const float* a, const float* b, float* out )
{
	if ( ! a || ! b || ! out ) { return 0; }
	float result[16];
	for ( int c = 0; c < 4; c++ )
	{
		for ( int r = 0; r < 4; r++ )
		{
			float sum = 0.f;
			// Row r of a times column c of b, so for column vectors the product applies b first
			// and a second.
			for ( int k = 0; k < 4; k++ ) { sum += a[4 * k + r] * b[4 * c + k]; }
			result[4 * c + r] = sum;
		}
	}
	memcpy( out, result, sizeof( result ) ); // out may be a or b
	return 1;
}

int
LumoraCreateViewMatrix( const float* eye, const float* center, const float* up, float* out )
{
	if ( ! eye || ! center || ! up || ! out ) { return 0; }
	float f[3] = { center[0] - eye[0], center[1] - eye[1], center[2] - eye[2] };
	float u0[3] = { up[0], up[1], up[2] };
	float s[3], u[3];
	if ( ! Normalize( f ) || ! Normalize( u0 ) ) { return 0; }
	Cross( f, u0, s );
	if ( ! Normalize( s ) ) { return 0; } // up along the view direction
	// Already of unit length, as s and f are perpendicular unit vectors.
	Cross( s, f, u );
	// The rows are right, up and backward, and the last column moves the eye to the origin. With
	// eye (0, 0, 5), center at the origin and up (0, 1, 0), f is (0, 0, -1), s is (1, 0, 0) and
	// m[14] is -5.
	const float m[16] =
	{
		s[0], u[0], -f[0], 0.f,
		s[1], u[1], -f[1], 0.f,
		s[2], u[2], -f[2], 0.f,
		-Dot( s, eye ), -Dot( u, eye ), Dot( f, eye ), 1.f,
	};
	memcpy( out, m, sizeof( m ) );
	return 1;
}

int
LumoraCreateOrthoMatrix( float left, float right, float bottom, float top, float zNear, float zFar, float* out )
{
	if ( ! out || right == left || top == bottom || zFar == zNear ) { return 0; }
	memset( out, 0, 16 * sizeof( float ) );
	// Maps left to -1 and right to 1: for 0 and 320 the scale is 0.00625 and out[12] is -1, so x =
	// 320 gives 1. Swapped bounds are accepted and flip the axis.
	out[0] = 2.f / ( right - left );
	out[5] = 2.f / ( top - bottom );
	out[10] = -2.f / ( zFar - zNear );
	out[12] = -( right + left ) / ( right - left );
	out[13] = -( top + bottom ) / ( top - bottom );
	out[14] = -( zFar + zNear ) / ( zFar - zNear );
	out[15] = 1.f;
	return 1;
}

int
LumoraCreatePerspectiveMatrix( float fovy, float aspect, float zNear, float zFar, float* out )
{
	if ( ! out ) { return 0; }
	// The angle is in radians.
	const float t = std::tan( fovy / 2.f );
	if ( ! ( t != 0.f ) || ! std::isfinite( t ) || aspect == 0.f || zFar == zNear ) { return 0; }
	memset( out, 0, 16 * sizeof( float ) );
	out[0] = 1.f / ( aspect * t );
	out[5] = 1.f / t;
	out[10] = -( zFar + zNear ) / ( zFar - zNear );
	// Makes w equal to -z. With zNear 1 and zFar 3, out[10] is -2 and out[14] is -3, so z = -1
	// ends at -1 and z = -3 at 3 / 3 = 1.
	out[11] = -1.f;
	out[14] = -2.f * zFar * zNear / ( zFar - zNear );
	return 1;
}
