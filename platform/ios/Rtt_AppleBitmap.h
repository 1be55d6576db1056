// The base of the platform's bitmaps: a pixel buffer that exists from GetBits to FreeBits.
#ifndef _Rtt_AppleBitmap_H__
#define _Rtt_AppleBitmap_H__

#include "Display/Texture/Rtt_BitmapSource.h"

namespace Rtt
{

class AppleBitmap : public BitmapSource
{
	public:
		typedef BitmapSource Super;

	public:
		AppleBitmap();
		~AppleBitmap() override;

	public:
		// Frees the buffer; the next GetBits makes it again.
		void FreeBits() override;

	protected:
		// A zero-filled buffer of size bytes, kept until FreeBits; null when it cannot be
		// had.
		U8* AllocateBits( size_t size );
		U8* GetKeptBits() const { return fData; }

	private:
		U8* fData;
};

} // namespace Rtt

#endif // _Rtt_AppleBitmap_H__
