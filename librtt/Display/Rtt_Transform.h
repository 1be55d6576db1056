// Position, rotation and scale of one display object, and the local matrix they make.
//
// The local matrix is cached and rebuilt only after a property changed.
#ifndef _Rtt_Transform_H__
#define _Rtt_Transform_H__

#include "Core/Rtt_Types.h"
#include "Core/Rtt_Vertex2.h"
#include "Display/Rtt_Matrix.h"

namespace Rtt
{

class Transform
{
	public:
		// Property kinds shared with the display objects' geometric properties.
		typedef enum _Property
		{
			kOriginX = 0,
			kOriginY,
			kScaleX,
			kScaleY,
			kRotation,

			kNumProperties
		}
		Property;

	private:
		enum
		{
			kValidFlag = 0x1,
			kV1CompatibilityFlag = 0x2
		};

	public:
		Transform();

	public:
		// Back to the initial values; keeps the V1 compatibility bit.
		void Reset();

		// The cached matrix is current and is the identity.
		bool IsIdentity() const;

		// Each of these changes a property and marks the cached matrix invalid.
		void Translate( float dx, float dy );
		void Rotate( float deltaDegrees );
		// isNewValue: the scales become (sx, sy); otherwise they are multiplied by them.
		void Scale( bool isNewValue, float sx, float sy );

		// Scales whose magnitude is below the float epsilon are refused (no zero scale);
		// a change smaller than the epsilon is ignored; unknown kinds do nothing.
		void SetProperty( Property kind, float value );
		// 0 for an unknown kind.
		float GetProperty( Property kind ) const;

		float GetX() const { return fX; }
		float GetY() const { return fY; }
		float GetRotation() const { return fRotation; }
		float GetXScale() const { return fXScale; }
		float GetYScale() const { return fYScale; }

		void SetV1Compatibility( bool newValue );
		bool IsV1Compatibility() const { return 0 != ( fFlags & kV1CompatibilityFlag ); }

		void Invalidate() { fFlags &= ~kValidFlag; }
		bool IsValid() const { return 0 != ( fFlags & kValidFlag ); }

		// The local matrix: a point q maps to R S (q + anchorOffset - trimOffset) + p, where
		// p is the position plus the trim offset (and minus the anchor offset in V1
		// compatibility). Either offset may be null. Answers the cached matrix while it is
		// valid: the offsets only count when the matrix is rebuilt.
		const Matrix& GetMatrix( const Vertex2* anchorOffset = nullptr, const Vertex2* trimOffset = nullptr );

	private:
		Matrix fMatrix;
		float fX;
		float fY;
		float fRotation;
		float fXScale;
		float fYScale;
		U16 fFlags;
};

} // namespace Rtt

#endif // _Rtt_Transform_H__
