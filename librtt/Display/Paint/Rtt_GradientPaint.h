// A linear two-colour gradient: a 1 x 32 texture whose top texel holds the second colour
// and whose bottom texel holds the first, premultiplied, with the 30 texels between them
// interpolated. The direction turns the bitmap (its orientation); a free angle turns the
// paint's texture transform.
#ifndef _Rtt_GradientPaint_H__
#define _Rtt_GradientPaint_H__

#include "Display/Paint/Rtt_BitmapPaint.h"

struct Rtt_Allocator;

namespace Rtt
{

class BufferBitmap;
class TextureRegistry;

class GradientPaint : public BitmapPaint
{
	public:
		typedef BitmapPaint Super;

		typedef enum _Direction
		{
			kUp = 0, // color1 at the bottom, color2 at the top
			kRight,
			kDown,
			kLeft,

			kNumDirections
		}
		Direction;

		enum
		{
			kTexelCount = 32
		};

		// "up" 0, "right" 1, "left" 3; "down", any other name and null give 2.
		static Direction DirectionForString( const char* name );

		// The bitmap orientation for a direction: up 1, right 0, down 3, left 2; a
		// direction above 3 is taken as left.
		static S8 OrientationForDirection( int direction );

		// The 32 premultiplied texels of a gradient from color2 (texel 0) to color1
		// (texel 31), as colour words.
		static void ComputeTexels( Color color1, Color color2, Color out[kTexelCount] );

		// The 1 x 32 four-byte bitmap of a gradient, flagged as a gradient, with the v
		// texture scale 31/32 and the orientation of the direction.
		static BufferBitmap* NewBitmap( Rtt_Allocator* allocator, Color color1, Color color2, int direction );

		// The gradient's bitmap registered in the registry, and a paint over it; a non-zero
		// angle (degrees) becomes the texture transform's rotation.
		static GradientPaint* New( TextureRegistry& registry, Color color1, Color color2, int direction, float angle );

	public:
		explicit GradientPaint( const SharedPtr< TextureResource >& texture );

	public:
		Paint* AsPaint( Type kind ) const override;
		const MUserdataAdapter* GetAdapter() const override;

	public:
		// Texel 31 / texel 0 as stored (premultiplied); 0 without bitmap.
		Color GetColor1() const;
		Color GetColor2() const;
		// Write that one texel as given (the texels between keep their values) and mark the
		// texture and the scene for redrawing.
		void SetColor1( Color color );
		void SetColor2( Color color );

	private:
		Color GetTexel( int index ) const;
		void SetTexel( int index, Color color );
};

} // namespace Rtt

#endif // _Rtt_GradientPaint_H__
