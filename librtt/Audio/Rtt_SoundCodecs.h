// The functions of libsndfile and libmpg123 the engine calls, as a table: the sound decoders,
// the microphone feed and the recorder call through it, so that a game that loads no sound
// never loads the two libraries and their codecs. Only the libraries' headers are shared
// here (types and constants, no code); the table is filled where the libraries are linked
// (the sound module, platform/host/modules/sound) and handed to this library by a loader
// that the layer above installs.
#ifndef _Rtt_SoundCodecs_H__
#define _Rtt_SoundCodecs_H__

#include <mpg123.h>
#include <sndfile.h>

#include <string>

namespace Rtt
{

struct SoundCodecs
{
	// The table's layout; a module of another build answers null.
	static constexpr int kVersion = 1;

	// libsndfile
	decltype( &::sf_open ) sf_open;
	decltype( &::sf_open_virtual ) sf_open_virtual;
	decltype( &::sf_close ) sf_close;
	decltype( &::sf_strerror ) sf_strerror;
	decltype( &::sf_seek ) sf_seek;
	decltype( &::sf_readf_short ) sf_readf_short;
	decltype( &::sf_readf_float ) sf_readf_float;
	decltype( &::sf_writef_short ) sf_writef_short;

	// libmpg123
	decltype( &::mpg123_init ) mpg123_init;
	decltype( &::mpg123_new ) mpg123_new;
	decltype( &::mpg123_delete ) mpg123_delete;
	decltype( &::mpg123_close ) mpg123_close;
	decltype( &::mpg123_param ) mpg123_param;
	decltype( &::mpg123_format_none ) mpg123_format_none;
	decltype( &::mpg123_rates ) mpg123_rates;
	decltype( &::mpg123_format ) mpg123_format;
	decltype( &::mpg123_replace_reader_handle ) mpg123_replace_reader_handle;
	decltype( &::mpg123_open_handle ) mpg123_open_handle;
	decltype( &::mpg123_strerror ) mpg123_strerror;
	decltype( &::mpg123_getformat ) mpg123_getformat;
	decltype( &::mpg123_scan ) mpg123_scan;
	decltype( &::mpg123_length ) mpg123_length;
	decltype( &::mpg123_read ) mpg123_read;
	decltype( &::mpg123_seek ) mpg123_seek;

	// Answers the table, or null with the reason in error.
	typedef const SoundCodecs* ( *Loader )( std::string& error );

	// The loader Get asks (the layer above installs one before any sound is read).
	static void SetLoader( Loader loader );

	// The table, asked of the loader on first use and kept once given (thread-safe: sounds
	// are also decoded on the loading threads). Null with the reason in error when there
	// is no loader or it has no table.
	static const SoundCodecs* Get( std::string& error );
};

// The sound module's entry "LumoraModule_sound": the table, or null when version is not the
// table's.
typedef const SoundCodecs* ( *SoundCodecsEntry )( int version );

} // namespace Rtt

// Defined by the module's source, which a program may also link directly (the fuzz target).
extern "C" const Rtt::SoundCodecs* LumoraModule_sound( int version );

#endif // _Rtt_SoundCodecs_H__
