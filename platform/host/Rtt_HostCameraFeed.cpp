#include "Rtt_HostCameraFeed.h"

#include "Rtt_HostClock.h"

namespace Rtt
{

namespace
{

const uint8_t kBars[8][3] =
{
	{ 255, 255, 255 }, { 255, 255, 0 }, { 0, 255, 255 }, { 0, 255, 0 },
	{ 255, 0, 255 }, { 255, 0, 0 }, { 0, 0, 255 }, { 0, 0, 0 },
};

const int kFront = 1;

} // namespace

HostCameraFeed::HostCameraFeed( const HostClock& clock )
:	fClock( clock )
{
}

int
HostCameraFeed::BarAt( int source, uint64_t n, uint32_t x, uint32_t y )
{
	const uint64_t position = ( kFront == source ) ? y : x;
	// Moving by one bar per frame: the bar at a position is the one n bars before it.
	return int( ( position / kBarSize + 8 - n % 8 ) % 8 );
}

void
HostCameraFeed::Draw( int source, uint64_t n, Camera& camera )
{
	camera.pixels.resize( size_t( kWidth ) * kHeight * 4 );
	DrawPattern( source, n, camera.pixels.data() );
	camera.frameNumber = n;
	camera.drawn = true;
}

void
HostCameraFeed::DrawPattern( int source, uint64_t n, uint8_t* rgba )
{
	uint8_t* p = rgba;
	for ( uint32_t y = 0; y < kHeight; y++ )
	{
		for ( uint32_t x = 0; x < kWidth; x++, p += 4 )
		{
			const uint8_t* colour = kBars[BarAt( source, n, x, y )];
			p[0] = colour[0];
			p[1] = colour[1];
			p[2] = colour[2];
			p[3] = 255;
		}
	}
}

bool
HostCameraFeed::GetFrame( int source, Frame& frame )
{
	const uint64_t second = HostClock::MillisecondsToTicks( 1000.0 );
	// Rounded: a frame time of 1/30 second kept in whole ticks still counts as one frame.
	const uint64_t n = second ? ( fClock.Now() * kFramesPerSecond + second / 2 ) / second : 0;
	Camera& camera = ( kFront == source ) ? fFront : fBack;
	if ( ! camera.drawn || camera.frameNumber != n ) { Draw( source, n, camera ); }
	frame.pixels = camera.pixels.data();
	frame.width = kWidth;
	frame.height = kHeight;
	return true;
}

} // namespace Rtt
