// The host's stand-in cameras: each answers a moving test pattern of eight colour bars
// (white, yellow, cyan, green, magenta, red, blue, black), 64 x 48 pixels, that moves by
// one bar for each 1/30 second of the host clock. The back camera's bars are vertical and
// move right; the front camera's are horizontal and move down.
#ifndef _Rtt_HostCameraFeed_H__
#define _Rtt_HostCameraFeed_H__

#include "renderer/Rtt_CameraFeed.h"

#include <cstdint>
#include <vector>

namespace Rtt
{

class HostClock;

class HostCameraFeed : public CameraFeed
{
	public:
		enum { kWidth = 64, kHeight = 48, kBarSize = 8, kFramesPerSecond = 30 };

		explicit HostCameraFeed( const HostClock& clock );

	public:
		bool GetFrame( int source, Frame& frame ) override;
		// Draws a camera's frame number n (kWidth x kHeight RGBA pixels).
		static void DrawPattern( int source, uint64_t n, uint8_t* rgba );
		// The bar (0..7) at pixel (x, y) of a camera's frame number n.
		static int BarAt( int source, uint64_t n, uint32_t x, uint32_t y );

	private:
		struct Camera
		{
			std::vector< uint8_t > pixels;
			uint64_t frameNumber = 0;
			bool drawn = false;
		};
		void Draw( int source, uint64_t n, Camera& camera );

	private:
		const HostClock& fClock;
		Camera fBack;
		Camera fFront;
};

} // namespace Rtt

#endif // _Rtt_HostCameraFeed_H__
