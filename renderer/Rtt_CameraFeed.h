// Where camera pictures come from: the platform registers the feed of its cameras, and the
// GL back end refills a camera texture from the newest frame whenever it binds it.
#ifndef _Rtt_CameraFeed_H__
#define _Rtt_CameraFeed_H__

#include <cstdint>

namespace Rtt
{

class CameraFeed
{
	public:
		// Four bytes per pixel (r, g, b, a), rows top to bottom without padding.
		struct Frame
		{
			const uint8_t* pixels = nullptr;
			uint32_t width = 0;
			uint32_t height = 0;
		};

	public:
		virtual ~CameraFeed() {}
		// The newest frame of a camera (1 the front camera, anything else the back one);
		// false while the camera has none. The pixels stay valid until the next call.
		virtual bool GetFrame( int source, Frame& frame ) = 0;

	public:
		// The feed camera textures read (null: none; they keep their last contents).
		static void SetCurrent( CameraFeed* feed );
		static CameraFeed* GetCurrent();
};

} // namespace Rtt

#endif // _Rtt_CameraFeed_H__
