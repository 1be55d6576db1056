// The sound module: libsndfile's and libmpg123's functions in the table the sound decoders,
// the microphone feed and the recorder call through. Programs without the host layer (the
// fuzz target) link this file directly and hand its table to the audio library themselves.
#include "librtt/Audio/Rtt_SoundCodecs.h"

extern "C" __attribute__(( visibility( "default" ) )) const Rtt::SoundCodecs*
LumoraModule_sound( int version )
{
	if ( Rtt::SoundCodecs::kVersion != version ) { return nullptr; }
	static const Rtt::SoundCodecs sCodecs = {
		&sf_open, &sf_open_virtual, &sf_close, &sf_strerror, &sf_seek, &sf_readf_short, &sf_readf_float, &sf_writef_short,
		&mpg123_init, &mpg123_new, &mpg123_delete, &mpg123_close, &mpg123_param, &mpg123_format_none, &mpg123_rates,
		&mpg123_format, &mpg123_replace_reader_handle, &mpg123_open_handle, &mpg123_strerror, &mpg123_getformat,
		&mpg123_scan, &mpg123_length, &mpg123_read, &mpg123_seek,
	};
	return &sCodecs;
}
