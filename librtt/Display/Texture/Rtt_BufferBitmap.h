// A bitmap whose pixels live in memory for as long as the bitmap: gradients, the
// container mask, screen captures.
#ifndef _Rtt_BufferBitmap_H__
#define _Rtt_BufferBitmap_H__

#include "Display/Texture/Rtt_BitmapSource.h"

namespace Rtt
{

class BufferBitmap : public BitmapSource
{
	public:
		typedef BitmapSource Super;

	public:
		// The pixels (width x height x bytes per pixel of the format) are not initialised.
		// A format with no byte size gets an empty buffer.
		BufferBitmap( Rtt_Allocator* allocator, U32 width, U32 height, Format format, S8 orientation );
		~BufferBitmap() override;

	public:
		void* GetBits( Rtt_Allocator* allocator ) override;
		// Nothing: the pixels stay until the bitmap is deleted.
		void FreeBits() override;
		U32 Width() const override { return fWidth; }
		U32 Height() const override { return fHeight; }
		Format GetFormat() const override { return fFormat; }
		// Swapped when the orientation is a quarter turn from upright.
		U32 UprightWidth() const override;
		U32 UprightHeight() const override;
		bool IsProperty( U8 mask ) const override;
		void SetProperty( U8 mask, bool value ) override;
		S8 GetOrientation() const override { return fOrientation; }

	public:
		// The pixels, for the writers that fill the bitmap.
		U8* WriteAccess() { return fPixels; }

		// Pixels of four bytes with alpha in byte 3 (as read back from the screen); bitmaps
		// of other sizes are left unchanged.
		void PremultiplyAlpha();
		void UnpremultiplyAlpha();

	private:
		bool IsQuarterTurned() const;
		bool HasFourBytePixels() const;

	private:
		U8* fPixels;
		U32 fWidth;
		U32 fHeight;
		U8 fProperties;
		Format fFormat;
		S8 fOrientation;
};

} // namespace Rtt

#endif // _Rtt_BufferBitmap_H__
