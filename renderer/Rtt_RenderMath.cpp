/*
 * Builds column-major matrices and multiplies them for column vectors, so in a product a x b the
 * factor b acts first. The Create functions set up OpenGL view and projection matrices,
 * MultiplyVec4Mat4 takes a point through their product, and ClipToWindow does the divide by w and
 * the viewport scaling. The clock functions at the end pass on to the engine's absolute time.
 */
#include "renderer/Rtt_RenderMath.h"

#include "Core/Rtt_Time.h"

#include <cmath>
#include <cstring>

namespace Rtt
{

void Translation3x3( float tx, float ty, float out[9] )
{
	static const float kIdentity[9] = { 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f };
	memcpy( out, kIdentity, sizeof( kIdentity ) );
	out[6] = tx;
	out[7] = ty;
}

void Scale3x3( float sx, float sy, float out[9] )
{
	memset( out, 0, 9 * sizeof( float ) );
	out[0] = sx;
	out[4] = sy;
	out[8] = 1.f;
}

void Rotation3x3( float degrees, float out[9] )
{
	const float radians = degrees * float( M_PI / 180.0 );
	const float c = cosf( radians );
	const float s = sinf( radians );
	// Listed column by column: 90 degrees gives (0, 1, 0) as the first column, so the x axis turns
	// onto the y axis.
	const float m[9] = { c, s, 0.f, -s, c, 0.f, 0.f, 0.f, 1.f };
	memcpy( out, m, sizeof( m ) );
}

namespace
{

void MultiplyNxN( const float* a, const float* b, float* out, int n )
{
	for ( int c = 0; c < n; ++c )
	{
		for ( int r = 0; r < n; ++r )
		{
			float sum = 0.f;
			for ( int k = 0; k < n; ++k )
			{
				sum += a[k * n + r] * b[c * n + k];
			}
			// Written while later elements still read a and b, which is why out may not be one of
			// them.
			out[c * n + r] = sum;
		}
	}
}

void MultiplyVecMat( const float* v, const float* m, float* out, int n )
{
	for ( int r = 0; r < n; ++r )
	{
		float sum = 0.f;
		for ( int k = 0; k < n; ++k )
		{
			sum += m[k * n + r] * v[k];
		}
		out[r] = sum;
	}
}

void Normalize( float v[3] )
{
	const float length = sqrtf( v[0] * v[0] + v[1] * v[1] + v[2] * v[2] );
	// A zero vector stays zero instead of becoming NaN.
	if ( length > 0.f )
	{
		v[0] /= length;
		v[1] /= length;
		v[2] /= length;
	}
}

void Cross( const float a[3], const float b[3], float out[3] )
{
	out[0] = a[1] * b[2] - a[2] * b[1];
	out[1] = a[2] * b[0] - a[0] * b[2];
	out[2] = a[0] * b[1] - a[1] * b[0];
}

} // anonymous namespace

void Multiply3x3( const float a[9], const float b[9], float out[9] )
{
	MultiplyNxN( a, b, out, 3 );
}

void Multiply4x4( const float a[16], const float b[16], float out[16] )
{
	MultiplyNxN( a, b, out, 4 );
}

void MultiplyVec3Mat3( const float v[3], const float m[9], float out[3] )
{
	MultiplyVecMat( v, m, out, 3 );
}

void MultiplyVec4Mat4( const float v[4], const float m[16], float out[4] )
{
	MultiplyVecMat( v, m, out, 4 );
}

void ClipToWindow( const float clip[4], float width, float height, float out[2] )
{
	// The centre of clip space (0, 0) with w = 1 lands at (160, 240) in a 320 x 480 viewport. w
	// must not be 0.
	out[0] = ( clip[0] / clip[3] * 0.5f + 0.5f ) * width;
	out[1] = ( clip[1] / clip[3] * 0.5f + 0.5f ) * height;
}

void CreateViewMatrix(
	float eyeX, float eyeY, float eyeZ,
	float centerX, float centerY, float centerZ,
	float upX, float upY, float upZ,
	float out[16] )
{
	float f[3] = { centerX - eyeX, centerY - eyeY, centerZ - eyeZ };
	Normalize( f );
	float up[3] = { upX, upY, upZ };
	Normalize( up );
	float s[3];
	// The up vector must not be parallel to the view direction: the cross product would be zero
	// and the matrix would lose its x and y axes.
	Cross( f, up, s );
	Normalize( s );
	float u[3];
	Cross( s, f, u );

	// Rows s, u, -f; column-major storage.
	out[0] = s[0]; out[4] = s[1]; out[8] = s[2];
	out[1] = u[0]; out[5] = u[1]; out[9] = u[2];
	out[2] = -f[0]; out[6] = -f[1]; out[10] = -f[2];
	out[3] = 0.f; out[7] = 0.f; out[11] = 0.f;
	// The translation is the eye position seen along the new axes and negated, so the eye itself
	// maps to the origin.
	out[12] = -( s[0] * eyeX + s[1] * eyeY + s[2] * eyeZ );
	out[13] = -( u[0] * eyeX + u[1] * eyeY + u[2] * eyeZ );
	out[14] = ( f[0] * eyeX + f[1] * eyeY + f[2] * eyeZ );
	out[15] = 1.f;
}

void CreateOrthoMatrix( float left, float right, float bottom, float top, float zNear, float zFar, float out[16] )
{
	memset( out, 0, 16 * sizeof( float ) );
	out[0] = 2.f / ( right - left );
	out[5] = 2.f / ( top - bottom );
	out[10] = -2.f / ( zFar - zNear );
	out[12] = -( right + left ) / ( right - left );
	out[13] = -( top + bottom ) / ( top - bottom );
	out[14] = -( zFar + zNear ) / ( zFar - zNear );
	out[15] = 1.f;
}

void CreatePerspectiveMatrix( float fovy, float aspect, float zNear, float zFar, float out[16] )
{
	const float t = tanf( fovy * 0.5f );
	memset( out, 0, 16 * sizeof( float ) );
	out[0] = 1.f / ( aspect * t );
	out[5] = 1.f / t;
	out[10] = -( zNear + zFar ) / ( zFar - zNear );
	// Puts -z into w, so the later division by w shrinks what is farther away.
	out[11] = -1.f;
	out[14] = -2.f * zFar * zNear / ( zFar - zNear );
}

} // namespace Rtt

uint64_t Rtt_GetPreciseAbsoluteTime()
{
	return Rtt_GetAbsoluteTime();
}

float Rtt_PreciseAbsoluteToMilliseconds( uint64_t ticks )
{
	return float( Rtt_AbsoluteToMilliseconds( ticks ) );
}

float Rtt_PreciseAbsoluteToMicroseconds( uint64_t ticks )
{
	return float( Rtt_AbsoluteToMicroseconds( ticks ) );
}
