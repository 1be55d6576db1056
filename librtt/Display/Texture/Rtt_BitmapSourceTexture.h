// A renderer texture whose size, format, filtering and pixels are read from a bitmap.
//
// Nothing is copied: the texture's data is the bitmap's own memory, and releasing the
// texture's data releases the bitmap's.
#ifndef _Rtt_BitmapSourceTexture_H__
#define _Rtt_BitmapSourceTexture_H__

#include "renderer/Rtt_Texture.h"

namespace Rtt
{

class BitmapSource;

class BitmapSourceTexture : public Texture
{
	public:
		typedef Texture Super;

	public:
		// The bitmap is borrowed and must outlive the texture.
		BitmapSourceTexture( Rtt_Allocator* allocator, BitmapSource& bitmap );

	public:
		void Allocate() override;
		void Deallocate() override;
		uint32_t GetWidth() const override;
		uint32_t GetHeight() const override;
		Format GetFormat() const override;
		Filter GetFilter() const override;
		Wrap GetWrapX() const override;
		Wrap GetWrapY() const override;
		uint32_t GetSizeInBytes() const override;
		uint8_t GetByteAlignment() const override;
		const uint8_t* GetData() const override;
		void ReleaseData() override;

	public:
		BitmapSource& GetBitmap() const { return fBitmap; }

	private:
		BitmapSource& fBitmap;
};

} // namespace Rtt

#endif // _Rtt_BitmapSourceTexture_H__
