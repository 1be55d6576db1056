// A texture whose pixels live in memory; they stay after upload so the texture can be
// uploaded again.
#ifndef _Rtt_TextureBitmap_H__
#define _Rtt_TextureBitmap_H__

#include "renderer/Rtt_Texture.h"

namespace Rtt
{

class TextureBitmap : public Texture
{
	public:
		typedef Texture Super;

		TextureBitmap( Rtt_Allocator* allocator, uint32_t width, uint32_t height, Format format, Filter filter );
		~TextureBitmap() override;

		void Allocate() override;
		void Deallocate() override;

		uint32_t GetWidth() const override { return fWidth; }
		uint32_t GetHeight() const override { return fHeight; }
		Format GetFormat() const override { return fFormat; }
		Filter GetFilter() const override { return fFilter; }
		const uint8_t* GetData() const override { return fData; }

		// The pixel buffer (GetSizeInBytes bytes; null when that is 0).
		uint8_t* WriteAccess() { return fData; }

	private:
		uint32_t fWidth;
		uint32_t fHeight;
		Format fFormat;
		Filter fFilter;
		uint8_t* fData;
};

} // namespace Rtt

#endif // _Rtt_TextureBitmap_H__
