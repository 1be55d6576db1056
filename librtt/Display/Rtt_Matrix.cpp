/*
 * Does the arithmetic of the affine matrix: building it up, multiplying, inverting and applying it
 * to points and boxes. Translate, Scale and Rotate act as a step after the existing matrix, while
 * Concat puts the other matrix before it. The operations test for the identity marker before they
 * calculate, since its infinity would spoil the products. ApplyToRect passes its corners through
 * ApplyToPoints when axes are mixed.
 */
#include "Display/Rtt_Matrix.h"

#include "Core/Rtt_Rect.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace Rtt
{

// Plug-ins and the renderer read matrices as six packed floats.
void Matrix::CheckLayout()
{
	// Checked at compile time, so the function need not be called. It is a member because offsetof
	// needs access to the private fields. Reordering or adding a field stops the build here.
	static_assert( std::is_standard_layout< Matrix >::value, "Matrix must keep a plain layout" );
	static_assert( sizeof( Matrix ) == 6 * sizeof( float ), "Matrix is six floats" );
	static_assert( offsetof( Matrix, fA ) == 0 * sizeof( float ), "a first" );
	static_assert( offsetof( Matrix, fB ) == 1 * sizeof( float ), "then b" );
	static_assert( offsetof( Matrix, fTx ) == 2 * sizeof( float ), "then tx" );
	static_assert( offsetof( Matrix, fC ) == 3 * sizeof( float ), "then c" );
	static_assert( offsetof( Matrix, fD ) == 4 * sizeof( float ), "then d" );
	static_assert( offsetof( Matrix, fTy ) == 5 * sizeof( float ), "then ty" );
}

Matrix& Matrix::operator=( const Matrix& other )
{
	if ( this != &other )
	{
		// Copies the marker like any other float, so a copy of an identity is an identity.
		fA = other.fA; fB = other.fB; fTx = other.fTx;
		fC = other.fC; fD = other.fD; fTy = other.fTy;
	}
	return *this;
}

void Matrix::SetIdentity()
{
	// IsIdentity looks at this float alone; the others just get defined values.
	fA = std::numeric_limits< float >::infinity();
	fB = 0.0f; fTx = 0.0f;
	fC = 0.0f; fD = 1.0f; fTy = 0.0f;
}

// The first number must not be +infinity, which would read back as the identity.
void Matrix::Set( float a, float b, float tx, float c, float d, float ty )
{
	fA = a; fB = b; fTx = tx;
	fC = c; fD = d; fTy = ty;
}

void Matrix::Translate( float dx, float dy )
{
	if ( 0.0f == dx && 0.0f == dy ) { return; }
	if ( IsIdentity() )
	{
		// The identity has to be written out as real numbers first. Adding to fTx alone would
		// leave the marker in fA, and the translation would be ignored.
		Set( 1.0f, 0.0f, dx, 0.0f, 1.0f, dy );
		return;
	}
	fTx += dx;
	fTy += dy;
}

void Matrix::Scale( float sx, float sy )
{
	if ( 1.0f == sx && 1.0f == sy ) { return; }
	if ( IsIdentity() )
	{
		Set( sx, 0.0f, 0.0f, 0.0f, sy, 0.0f );
		return;
	}
	// The translation is scaled as well, because the scale comes after it: a = 2 and tx = 10
	// scaled by 3 become 6 and 30.
	if ( 1.0f != sx ) { fA *= sx; fB *= sx; fTx *= sx; }
	if ( 1.0f != sy ) { fC *= sy; fD *= sy; fTy *= sy; }
}

void Matrix::Rotate( float degrees )
{
	if ( 0.0f == degrees ) { return; }

	// Reduce into [0, 360) in double precision so that multiples of 90 stay exact.
	const double r = (double)degrees;
	// Floor rather than truncation brings negative angles into range: -90 / 360 floors to -1,
	// giving 270, and 450 gives 90.
	float reduced = (float)( r - std::floor( r / 360.0 ) * 360.0 );
	if ( reduced >= 360.0f ) { reduced -= 360.0f; } // a hair below a full turn rounds up to 360 in float

	float cosine;
	float sine;
	// Quarter turns get exact values, since the sine and cosine of rounded radians would leave
	// tiny shear terms.
	if ( std::fabs( reduced ) < kEpsilon ) { cosine = 1.0f; sine = 0.0f; }
	else if ( std::fabs( reduced - 180.0f ) < kEpsilon ) { cosine = -1.0f; sine = 0.0f; }
	else if ( std::fabs( reduced - 90.0f ) < kEpsilon ) { cosine = 0.0f; sine = 1.0f; }
	else if ( std::fabs( reduced - 270.0f ) < kEpsilon ) { cosine = 0.0f; sine = -1.0f; }
	else
	{
		const float radians = reduced * 0.017453292f;
		cosine = std::cos( radians );
		sine = std::sin( radians );
	}

	if ( IsIdentity() )
	{
		Set( cosine, -sine, 0.0f, sine, cosine, 0.0f );
		return;
	}

	const float a = fA, b = fB, tx = fTx;
	const float c = fC, d = fD, ty = fTy;
	// Turns the translation too: for 90 degrees, tx = 10 and ty = 0 become 0 and 10.
	Set( cosine * a - sine * c, cosine * b - sine * d, cosine * tx - sine * ty,
		sine * a + cosine * c, sine * b + cosine * d, sine * tx + cosine * ty );
}

void Matrix::Concat( const Matrix& other )
{
	// The two identity cases are needed for correctness, not just speed: infinity times 0 is NaN.
	if ( other.IsIdentity() ) { return; }
	if ( IsIdentity() )
	{
		*this = other;
		return;
	}

	const float a = fA, b = fB, tx = fTx;
	const float c = fC, d = fD, ty = fTy;
	// The arguments are computed before Set stores anything, so other may be this matrix. With a
	// translation by 10 here and a scale by 2 in other, x = 3 maps to 2 * 3 + 10 = 16.
	Set( a * other.fA + b * other.fC, a * other.fB + b * other.fD, a * other.fTx + b * other.fTy + tx,
		c * other.fA + d * other.fC, c * other.fB + d * other.fD, c * other.fTx + d * other.fTy + ty );
}

void Matrix::Invert( Matrix& out ) const
{
	if ( IsIdentity() )
	{
		out.SetIdentity();
		return;
	}

	// The determinant is tested against kEpsilon only when axes are mixed. A pure scale of 0.0001
	// on both axes has a determinant of 0.00000001, below that limit, yet the other branch inverts
	// it to 10000.
	if ( 0.0f != fB || 0.0f != fC )
	{
		const float det = fA * fD - fB * fC;
		if ( std::fabs( det ) >= kEpsilon )
		{
			const float inv = 1.0f / det;
			// Computed into locals first: out may be this matrix.
			const float a = fD * inv, b = -fB * inv, tx = ( fB * fTy - fD * fTx ) * inv;
			const float c = -fC * inv, d = fA * inv, ty = ( fC * fTx - fA * fTy ) * inv;
			out.Set( a, b, tx, c, d, ty );
			return;
		}
	}
	else if ( 0.0f != fA && 0.0f != fD )
	{
		// For a = 2 and tx = 10 this gives 0.5 and -5, so 16 goes back to 3.
		const float a = 1.0f / fA, tx = -fTx / fA;
		const float d = 1.0f / fD, ty = -fTy / fD;
		out.Set( a, 0.0f, tx, 0.0f, d, ty );
		return;
	}

	out.Set( 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f );
}

void Matrix::ApplyToPoints( Vertex2* points, S32 n ) const
{
	if ( IsIdentity() || n <= 0 ) { return; }

	const float a = fA, b = fB, tx = fTx;
	const float c = fC, d = fD, ty = fTy;

	// Four points per step, then the rest one at a time.
	S32 i = 0;
	// With n = 6, one step handles points 0 to 3 and the loop below points 4 and 5.
	for ( ; i + 4 <= n; i += 4 )
	{
		Vertex2* p = points + i;
		const float x0 = p[0].x, y0 = p[0].y;
		const float x1 = p[1].x, y1 = p[1].y;
		const float x2 = p[2].x, y2 = p[2].y;
		const float x3 = p[3].x, y3 = p[3].y;
		p[0].x = a * x0 + b * y0 + tx; p[0].y = c * x0 + d * y0 + ty;
		p[1].x = a * x1 + b * y1 + tx; p[1].y = c * x1 + d * y1 + ty;
		p[2].x = a * x2 + b * y2 + tx; p[2].y = c * x2 + d * y2 + ty;
		p[3].x = a * x3 + b * y3 + tx; p[3].y = c * x3 + d * y3 + ty;
	}
	for ( ; i < n; i++ )
	{
		// Both coordinates are read before either is written, as each result needs both.
		const float x = points[i].x, y = points[i].y;
		points[i].x = a * x + b * y + tx;
		points[i].y = c * x + d * y + ty;
	}
}

void Matrix::ApplyToRect( Rect& r ) const
{
	if ( IsIdentity() ) { return; }

	// An empty rectangle stands for the origin: it maps to the point (tx, ty), so an empty
	// group still marks its position in its parent's bounds.
	if ( r.IsEmpty() ) { r.Initialize( 0.0f, 0.0f, 0.0f, 0.0f ); }

	if ( std::fabs( fB ) < kEpsilon && std::fabs( fC ) < kEpsilon )
	{
		float x0 = fA * r.xMin + fTx, x1 = fA * r.xMax + fTx;
		float y0 = fD * r.yMin + fTy, y1 = fD * r.yMax + fTy;
		// A negative scale swaps the edges: fA = -1 takes 2..5 to -2..-5, stored as -5..-2.
		r.xMin = x0 < x1 ? x0 : x1; r.xMax = x0 < x1 ? x1 : x0;
		r.yMin = y0 < y1 ? y0 : y1; r.yMax = y0 < y1 ? y1 : y0;
		return;
	}

	// The box of all four corners: exact for any affine map, sheared ones included.
	Vertex2 corners[4];
	r.GetCorners( corners );
	ApplyToPoints( corners, 4 );
	// Starts from a real corner, not from zero, which would pull the origin into the box. A
	// quarter turn takes 0..4 by 0..2 to -2..0 by 0..4.
	r.Initialize( corners[0].x, corners[0].y, corners[0].x, corners[0].y );
	for ( int i = 1; i < 4; i++ )
	{
		if ( corners[i].x < r.xMin ) { r.xMin = corners[i].x; }
		if ( corners[i].x > r.xMax ) { r.xMax = corners[i].x; }
		if ( corners[i].y < r.yMin ) { r.yMin = corners[i].y; }
		if ( corners[i].y > r.yMax ) { r.yMax = corners[i].y; }
	}
}

void Matrix::ToMatrix3( float out[9] ) const
{
	// The unit matrix is written out because the stored first float is the infinite marker.
	if ( IsIdentity() )
	{
		const float unit[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
		for ( int i = 0; i < 9; i++ ) { out[i] = unit[i]; }
		return;
	}
	out[0] = fA; out[1] = fC; out[2] = 0.0f;
	out[3] = fB; out[4] = fD; out[5] = 0.0f;
	out[6] = fTx; out[7] = fTy; out[8] = 1.0f;
}

} // namespace Rtt
