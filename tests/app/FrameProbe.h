// A frame that lumora captured (PNG), decoded for probing single pixels.
#ifndef LUMORA_TESTS_APP_FRAMEPROBE_H
#define LUMORA_TESTS_APP_FRAMEPROBE_H

#include "ProgramRunner.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FrameProbe
{

struct Frame
{
	unsigned width = 0;
	unsigned height = 0;
	unsigned channels = 0;
	std::vector< unsigned char > pixels;

	// "r,g,b" of the pixel at (x, y), or "outside".
	std::string At( unsigned x, unsigned y ) const
	{
		if ( x >= width || y >= height || channels < 3 ) { return "outside"; }
		const unsigned char* p = &pixels[( (size_t)y * width + x ) * channels];
		return std::to_string( p[0] ) + "," + std::to_string( p[1] ) + "," + std::to_string( p[2] );
	}

	// How many pixels of the rectangle [x0, x1) x [y0, y1) (cut to the frame) pass
	// test( r, g, b ).
	template < typename Test >
	int Count( unsigned x0, unsigned y0, unsigned x1, unsigned y1, Test test ) const
	{
		int n = 0;
		for ( unsigned y = y0; y < y1 && y < height && channels >= 3; y++ )
		{
			for ( unsigned x = x0; x < x1 && x < width; x++ )
			{
				const unsigned char* p = &pixels[( (size_t)y * width + x ) * channels];
				n += test( (int)p[0], (int)p[1], (int)p[2] ) ? 1 : 0;
			}
		}
		return n;
	}
};

// Tests of Frame::Count: text drawn dark (every channel below 100).
inline bool
IsDark( int r, int g, int b )
{
	return r < 100 && g < 100 && b < 100;
}

inline Frame
Decode( const std::string& path )
{
	Frame frame;
	std::string bytes = ProgramRunner::ReadText( path );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	const bool ok = Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error );
	EXPECT_TRUE( ok ) << path << ": " << error;
	if ( ! ok ) { return frame; }
	frame.width = pixels.width;
	frame.height = pixels.height;
	frame.channels = pixels.channels;
	const unsigned char* p = pixels.data.get();
	frame.pixels.assign( p, p + (size_t)pixels.width * pixels.height * pixels.channels );
	return frame;
}

// A pixel expected in two frames (before and after a change).
struct Probe
{
	const char* what;
	unsigned x, y;
	const char* before;
	const char* after;
};

template < size_t N >
void
ExpectProbes( const Frame& before, const Frame& after, const Probe ( &probes )[N] )
{
	for ( const Probe& p : probes )
	{
		SCOPED_TRACE( p.what );
		EXPECT_EQ( p.before, before.At( p.x, p.y ) );
		EXPECT_EQ( p.after, after.At( p.x, p.y ) );
	}
}

} // namespace FrameProbe

#endif // LUMORA_TESTS_APP_FRAMEPROBE_H
