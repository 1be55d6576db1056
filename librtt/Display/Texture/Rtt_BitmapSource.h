// The interface through which the engine reads every bitmap: decoded images, rasterised
// text, plug-in bitmaps and the engine's own in-memory bitmaps.
//
// A bitmap is a block of pixels with a format, a size and an orientation. The pixels
// are only guaranteed between GetBits and FreeBits; implementations may decode on
// GetBits and drop the pixels on FreeBits.
#ifndef _Rtt_BitmapSource_H__
#define _Rtt_BitmapSource_H__

#include "Core/Rtt_Types.h"

#include <cstddef>

struct Rtt_Allocator;

namespace Rtt
{

class BitmapSource
{
	public:
		// Pixel formats; the same numbers wherever a bitmap format is stored. Byte
		// positions within a pixel are those GetColorByteIndexes reports.
		typedef enum _Format
		{
			kUndefined = 0,
			kMask = 1, // 1 byte: grey scale of masks and text
			kRGB = 2, // 3 bytes, no alpha
			kRGBA = 3, // 4 bytes, alpha in byte 0 (the engine's own colour bitmaps)
			kARGB = 4, // 4 bytes, alpha in byte 0
			kRGBA8888 = 5, // 4 bytes: red, green, blue, alpha (decoded images)
			kBGRA = 6, // 4 bytes: blue, green, red, alpha
			kTwoByte = 7, // 2 bytes, no channel table

			kNumFormats
		}
		Format;

		// Property bits (IsProperty / SetProperty).
		typedef enum _Property
		{
			kGradient = 0x1, // a gradient paint's bitmap
			kFullResolution = 0x2, // only shrink the image beyond the maximum texture size
			kUpright = 0x4, // the pixels are already upright: DegreesToUpright answers 0
			kImageSuffix = 0x8 // passed through from the loader's image-suffix flag
		}
		Property;

		// Orientation numbers: 0 unknown, 1 upright (portrait), 2 landscape right,
		// 3 upside down, 4 landscape left.
		enum { kUprightOrientation = 1 };

	public:
		// 1, 3, 4, 4, 4, 4, 2 for formats 1..7; 0 for any other number.
		static size_t BytesPerPixel( int format );

		// Byte offsets within a pixel of alpha and of the first, second and third colour
		// channel, for formats 2..6 (-1 where absent); -1 for each with other formats.
		// Every non-null out argument is written; answers whether any was given.
		static bool GetColorByteIndexes( int format, int* alpha, int* first, int* second, int* third );

		// The renderer's texture format for a bitmap format (3 for unknown numbers).
		static int ToTextureFormat( int format );

		// Degrees that turn orientation from into orientation to: d = to - from (as a
		// signed byte); 0 for d = 0; d x 90 for |d| = 1 or 2; -90 for d = 3, 90 for
		// d = -3; 0 otherwise. Any numbers are accepted, 0 (unknown) included.
		static int RotationBetween( int from, int to );

		// Pixel helpers for four-byte pixels with alpha in byte 3 (formats 5 and 6).
		// Premultiplying rounds c x a / 255. Unpremultiplying scales the colour bytes by
		// 255 / alpha, truncated and capped at 255; pixels with alpha 0 stay as they are.
		static void PremultiplyPixels( U8* pixels, size_t pixelCount );
		static void UnpremultiplyPixels( U8* pixels, size_t pixelCount );

	public:
		BitmapSource();
		virtual ~BitmapSource();

		BitmapSource( const BitmapSource& ) = delete;
		BitmapSource& operator=( const BitmapSource& ) = delete;

	public:
		// The pixels, rows top to bottom without padding beyond GetByteAlignment; null when
		// they cannot be produced. The allocator may be null.
		virtual void* GetBits( Rtt_Allocator* allocator ) = 0;
		// Ends the use of the pointer GetBits answered.
		virtual void FreeBits() = 0;
		virtual U32 Width() const = 0;
		virtual U32 Height() const = 0;
		virtual Format GetFormat() const = 0;
		// The size once turned upright; the base answers Width and Height.
		virtual U32 UprightWidth() const;
		virtual U32 UprightHeight() const;
		// Whether GetScale is away from 1 (by more than one part in a million).
		virtual bool WasScaled() const;
		// The factor by which the source image was resized; the base answers 1.
		virtual float GetScale() const;
		// Property bits (Property values); the base has none and ignores SetProperty.
		virtual bool IsProperty( U8 mask ) const;
		virtual void SetProperty( U8 mask, bool value );
		// How the stored pixels are turned; the base answers 1 (upright).
		virtual S8 GetOrientation() const;
		// Row alignment in bytes; the base answers 4.
		virtual U8 GetByteAlignment() const;
		// Bracket pixel reads from another thread; the base does nothing.
		virtual void Lock();
		virtual void Unlock();

	public:
		// Bytes per pixel x width x height.
		size_t SizeInBytes() const;

		// For mask bitmaps (format 1): whether the byte at (x, y) is greater than
		// threshold. False outside the bitmap, for other formats and without pixels.
		bool IsPixelAbove( Rtt_Allocator* allocator, S32 x, S32 y, U8 threshold );

		// Degrees to turn the pixels by to make them upright: 0 when the kUpright
		// property is set or the orientation is upright.
		int DegreesToUpright() const;

	public:
		// Texture settings written by the texture registry from the display defaults.
		// Filters: 0 "linear", 1 "nearest". Wraps: 0 "clampToEdge", 1 "repeat",
		// 2 "mirroredRepeat".
		U8 GetMagFilter() const { return fMagFilter; }
		U8 GetMinFilter() const { return fMinFilter; }
		U8 GetWrapX() const { return fWrapX; }
		U8 GetWrapY() const { return fWrapY; }
		void SetMagFilter( U8 filter ) { fMagFilter = filter; }
		void SetMinFilter( U8 filter ) { fMinFilter = filter; }
		void SetWrapX( U8 wrap ) { fWrapX = wrap; }
		void SetWrapY( U8 wrap ) { fWrapY = wrap; }

		// Scales of the generated texture coordinates; 0 means 1.
		float GetUScale() const { return fUScale; }
		float GetVScale() const { return fVScale; }
		void SetUScale( float scale ) { fUScale = scale; }
		void SetVScale( float scale ) { fVScale = scale; }

	private:
		U8 fMagFilter;
		U8 fMinFilter;
		U8 fWrapX;
		U8 fWrapY;
		float fUScale;
		float fVScale;
};

} // namespace Rtt

#endif // _Rtt_BitmapSource_H__
