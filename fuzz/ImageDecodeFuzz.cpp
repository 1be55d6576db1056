// Feeds arbitrary bytes to the image decoders and file bitmaps: corrupt, truncated or
// hostile PNG and JPEG files must fail with a message, never crash or read out of bounds.
// Each input is decoded as a colour bitmap and as a mask, with the upright and
// full-resolution properties chosen by the input's size, on a small screen so that the
// scaling path runs too.
#include "platform/host/image/Rtt_HostFileBitmap.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"
#include "platform/host/modules/Rtt_HostImageCodecs.h"

#include "Core/Rtt_LogSwitch.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize( int*, char*** )
{
	Rtt_LogDisable(); // a warning per corrupt input would only slow the run
	Rtt::HostImage::UseCodecs( LumoraModule_image( Rtt::HostImageCodecs::kVersion ) );
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t* data, size_t size )
{
	using Rtt::HostFileBitmap;

	HostFileBitmap::Limits limits;
	limits.screenWidth = 48;
	limits.screenHeight = 80;
	limits.maxTextureSize = 256;
	limits.maxPixels = (U64)1 << 22;

	for ( bool mask : { false, true } )
	{
		HostFileBitmap bitmap( data, size, mask, limits, "fuzz" );
		if ( size & 1 ) { bitmap.SetProperty( HostFileBitmap::kUpright, true ); }
		if ( size & 2 ) { bitmap.SetProperty( HostFileBitmap::kFullResolution, true ); }
		const U8* bits = (const U8*)bitmap.GetBits( nullptr );
		if ( bits )
		{
			// Every byte the bitmap reports must be there.
			const size_t count = (size_t)bitmap.Width() * bitmap.Height() * ( mask ? 1 : 4 );
			volatile U8 sum = 0;
			for ( size_t i = 0; i < count; i++ ) { sum = (U8)( sum + bits[i] ); }
		}
		bitmap.FreeBits();
	}

	Rtt::HostImage::Pixels pixels;
	std::string error;
	Rtt::HostImage::Decode( data, size, 0, 0, pixels, error, limits.maxPixels );
	return 0;
}
