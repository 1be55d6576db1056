// The CPU side of a render target: a frame buffer drawing into one colour texture.
#ifndef _Rtt_FrameBufferObject_H__
#define _Rtt_FrameBufferObject_H__

#include "renderer/Rtt_CPUResource.h"

#include <cstdint>

namespace Rtt
{

class Texture;

class FrameBufferObject : public CPUResource
{
	public:
		typedef CPUResource Super;

		// Three option bytes kept for the display library; the GL back end does not read them.
		struct ExtraOptions
		{
			ExtraOptions() : depth( 0 ), stencil( 0 ), color( 1 ) {}

			uint8_t depth;
			uint8_t stencil;
			uint8_t color;
		};

	public:
		// Marks the texture as a render target. The texture is not owned.
		FrameBufferObject( Rtt_Allocator* allocator, Texture* texture, const ExtraOptions* options = nullptr );

		ResourceType GetType() const override { return kFrameBufferObject; }

		Texture* GetTexture() const { return fTexture; }
		const ExtraOptions& GetExtraOptions() const { return fOptions; }

	private:
		Texture* fTexture;
		ExtraOptions fOptions;
};

} // namespace Rtt

#endif // _Rtt_FrameBufferObject_H__
