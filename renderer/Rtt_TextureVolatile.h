// A texture that lives only on the GPU: render targets and capture targets.
#ifndef _Rtt_TextureVolatile_H__
#define _Rtt_TextureVolatile_H__

#include "renderer/Rtt_Texture.h"

namespace Rtt
{

class TextureVolatile : public Texture
{
	public:
		typedef Texture Super;

		TextureVolatile( Rtt_Allocator* allocator, uint32_t width, uint32_t height, Format format, Filter filter,
			Wrap wrapX, Wrap wrapY );

		uint32_t GetWidth() const override { return fWidth; }
		uint32_t GetHeight() const override { return fHeight; }
		Format GetFormat() const override { return fFormat; }
		Filter GetFilter() const override { return fFilter; }
		Wrap GetWrapX() const override { return fWrapX; }
		Wrap GetWrapY() const override { return fWrapY; }

		// Store and invalidate.
		void SetFilter( Filter filter ) override;
		void SetWrapX( Wrap wrap ) override;
		void SetWrapY( Wrap wrap ) override;

	private:
		uint32_t fWidth;
		uint32_t fHeight;
		Format fFormat;
		Filter fFilter;
		Wrap fWrapX;
		Wrap fWrapY;
};

} // namespace Rtt

#endif // _Rtt_TextureVolatile_H__
