// Matrix helpers in the OpenGL conventions and the precise clock of the renderer.
//
// Matrices are column-major float arrays: a 3x3 matrix has 9 floats, a 4x4 matrix 16;
// element (row r, column c) is at index c * n + r.
#ifndef _Rtt_RenderMath_H__
#define _Rtt_RenderMath_H__

#include <cstdint>

namespace Rtt
{

void Translation3x3( float tx, float ty, float out[9] );
void Scale3x3( float sx, float sy, float out[9] );
void Rotation3x3( float degrees, float out[9] );

// out = a x b; out may not alias a or b.
void Multiply3x3( const float a[9], const float b[9], float out[9] );
void Multiply4x4( const float a[16], const float b[16], float out[16] );

// out = m x v; out may not alias v.
void MultiplyVec3Mat3( const float v[3], const float m[9], float out[3] );
void MultiplyVec4Mat4( const float v[4], const float m[16], float out[4] );

// Maps a clip-space point to window coordinates of a width x height viewport (x and y only).
void ClipToWindow( const float clip[4], float width, float height, float out[2] );

void CreateViewMatrix(
	float eyeX, float eyeY, float eyeZ,
	float centerX, float centerY, float centerZ,
	float upX, float upY, float upZ,
	float out[16] );
void CreateOrthoMatrix( float left, float right, float bottom, float top, float zNear, float zFar, float out[16] );
// fovy in radians.
void CreatePerspectiveMatrix( float fovy, float aspect, float zNear, float zFar, float out[16] );

} // namespace Rtt

// The engine's absolute clock in ticks (Rtt_GetAbsoluteTime).
uint64_t Rtt_GetPreciseAbsoluteTime();
// A tick difference in whole milliseconds / microseconds (truncated).
float Rtt_PreciseAbsoluteToMilliseconds( uint64_t ticks );
float Rtt_PreciseAbsoluteToMicroseconds( uint64_t ticks );

#endif // _Rtt_RenderMath_H__
