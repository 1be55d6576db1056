// The engine's 2-D affine matrix.
//
// Six floats in row-major order a, b, tx, c, d, ty: a point (x, y) maps to
// (a x + b y + tx, c x + d y + ty). The identity is not stored as numbers: +infinity in
// the first float marks it (the other five are then meaningless), so identity matrices
// skip all arithmetic. A default-constructed matrix is the identity.
//
// Content space has y pointing down, so a positive rotation turns clockwise on screen.
#ifndef _Rtt_Matrix_H__
#define _Rtt_Matrix_H__

#include <limits>

#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"

namespace Rtt
{

struct Rect;

class Matrix
{
	public:
		// Largest float still treated as zero by the matrix and transform code (2^-23).
		static constexpr float kEpsilon = 1.1920929e-7f;

	public:
		Matrix() { SetIdentity(); }
		Matrix( float a, float b, float tx, float c, float d, float ty ) { Set( a, b, tx, c, d, ty ); }
		Matrix( const Matrix& other ) = default;
		Matrix& operator=( const Matrix& other );

	public:
		void SetIdentity();
		bool IsIdentity() const { return std::numeric_limits< float >::infinity() == fA; }

		// Stores six numbers (a non-identity matrix, whatever the numbers).
		void Set( float a, float b, float tx, float c, float d, float ty );

		// The six floats a, b, tx, c, d, ty. Meaningless for the identity marker.
		float A() const { return fA; }
		float B() const { return fB; }
		float Tx() const { return fTx; }
		float C() const { return fC; }
		float D() const { return fD; }
		float Ty() const { return fTy; }

		// The six floats in layout order (a, b, tx, c, d, ty).
		const float* Data() const { return &fA; }

	public:
		// Each operation below is applied after the matrix: M becomes Op x M.
		void Translate( float dx, float dy );
		void Scale( float sx, float sy );
		// Degrees; multiples of 90 give exact quarter turns.
		void Rotate( float degrees );

		// this = this x other: other is applied first, then this.
		void Concat( const Matrix& other );

		// The inverse into out. A singular matrix gives six zeros; the identity gives the identity.
		void Invert( Matrix& out ) const;

		void ApplyToPoint( Vertex2& p ) const
		{
			if ( IsIdentity() ) { return; }
			const float x = p.x;
			const float y = p.y;
			p.x = fA * x + fB * y + fTx;
			p.y = fC * x + fD * y + fTy;
		}
		// n <= 0 or the identity: nothing.
		void ApplyToPoints( Vertex2* points, S32 n ) const;

		// Replaces r by the axis-aligned bounding box of its image. An empty rectangle
		// stays empty.
		void ApplyToRect( Rect& r ) const;

		// 3 x 3 column-major: a, c, 0, b, d, 0, tx, ty, 1 (the unit matrix for the identity).
		void ToMatrix3( float out[9] ) const;

	private:
		static void CheckLayout();

	private:
		float fA;
		float fB;
		float fTx;
		float fC;
		float fD;
		float fTy;
};

} // namespace Rtt

#endif // _Rtt_Matrix_H__
