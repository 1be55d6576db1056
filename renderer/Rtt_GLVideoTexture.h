// The GL twin of the camera texture: an RGBA texture refilled from the newest frame of
// the camera feed each time it is bound (the same frame again when no new one arrived).
#ifndef _Rtt_GLVideoTexture_H__
#define _Rtt_GLVideoTexture_H__

#include "renderer/Rtt_GLTexture.h"

namespace Rtt
{

class GLVideoTexture : public GLTexture
{
	public:
		typedef GLTexture Super;

		GLVideoTexture();
		void Create( CPUResource* resource ) override;
		void Update( CPUResource* resource ) override;
		void Bind( uint32_t unit ) override;

	private:
		// The camera the texture shows (the video texture's source).
		int fSource;
		uint32_t fFrameWidth;
		uint32_t fFrameHeight;
};

} // namespace Rtt

#endif // _Rtt_GLVideoTexture_H__
