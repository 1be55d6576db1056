// The camera picture as a texture; its GPU object belongs to the camera back end.
#ifndef _Rtt_VideoTexture_H__
#define _Rtt_VideoTexture_H__

#include "renderer/Rtt_Texture.h"

namespace Rtt
{

class VideoTexture : public Texture
{
	public:
		typedef Texture Super;

		// Which camera feeds the texture.
		typedef int Source;

		VideoTexture( Rtt_Allocator* allocator );

		ResourceType GetType() const override { return kVideoTexture; }

		uint32_t GetWidth() const override { return 100; }
		uint32_t GetHeight() const override { return 100; }
		Format GetFormat() const override { return kLuminance; }
		Filter GetFilter() const override { return kLinear; }

		virtual Source GetSource() const { return fSource; }
		// Store and invalidate.
		virtual void SetSource( Source source );

	private:
		Source fSource;
};

} // namespace Rtt

#endif // _Rtt_VideoTexture_H__
