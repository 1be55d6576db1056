// Feeds arbitrary bytes to the sound decoders (libsndfile for WAV, OGG, FLAC and the rest;
// libmpg123 for MP3): corrupt, truncated or hostile files must fail to open or decode to
// nothing more, never crash, hang or read out of bounds. Each input is tried as both kinds,
// read to its end (bounded), then sought back and read again.
#include "Audio/Rtt_SoundCodecs.h"
#include "Audio/Rtt_SoundDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

// libsndfile's Vorbis reader loses the codec's info block when a stream's headers are
// corrupt (inside the library, after the decoder has reported its failure); that leak is
// the library's own and is not reported here.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:vorbis_info_init\n";
}

// The decoders call libsndfile and libmpg123 through the sound module's table, linked in
// here rather than opened.
extern "C" int LLVMFuzzerInitialize( int*, char*** )
{
	Rtt::SoundCodecs::SetLoader( []( std::string& ) { return LumoraModule_sound( Rtt::SoundCodecs::kVersion ); } );
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t* data, size_t size )
{
	for ( bool mp3 : { false, true } )
	{
		std::string error;
		std::unique_ptr< Rtt::SoundDecoder > decoder = Rtt::SoundDecoder::OpenMemory( data, size, mp3, error );
		if ( ! decoder ) { continue; }
		std::vector< int16_t > block( 1024 * (size_t)decoder->Channels() );
		size_t total = 0;
		for ( size_t n; total < ( 1u << 20 ) && 0 != ( n = decoder->Read( block.data(), 1024 ) ); ) { total += n; }
		if ( decoder->SeekFrame( total / 2 ) ) { decoder->Read( block.data(), 1024 ); }
	}
	return 0;
}
