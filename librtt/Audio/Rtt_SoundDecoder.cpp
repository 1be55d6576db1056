/*
 * Opens a sound from a path or a memory block and reads it as 16-bit frames. Both entry points
 * fill a ByteSource and pass it to OpenSource, which gets the codec table and hands the source to
 * the libmpg123 or the libsndfile decoder. The decoder owns the source while the library holds a
 * bare pointer to it for its read and seek callbacks, so the library handle must be closed before
 * the source goes. Read and SeekFrame need an Open that succeeded, as it sets the handle and the
 * channel count.
 */
#include "Audio/Rtt_SoundDecoder.h"

#include "Audio/Rtt_SoundCodecs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace Rtt
{

namespace
{

// The bytes of a sound: a file read as needed, or a private copy of a memory block.
class ByteSource
{
	public:
		~ByteSource() { if ( fFile ) { fclose( fFile ); } }

		bool OpenFile( const char* path )
		{
			fFile = fopen( path, "rb" );
			if ( ! fFile ) { return false; }
			// A failure from here on leaves the file open; the destructor closes it.
			if ( 0 != fseeko( fFile, 0, SEEK_END ) ) { return false; }
			// Measured once: Seek keeps to this size even if the file's length changes later.
			fSize = (int64_t)ftello( fFile );
			return fSize >= 0 && 0 == fseeko( fFile, 0, SEEK_SET );
		}

		void OpenMemory( const void* data, size_t size )
		{
			const uint8_t* bytes = static_cast< const uint8_t* >( data );
			// The copy lets the caller release its block once the call returns.
			fBytes.assign( bytes, bytes + size );
			fSize = (int64_t)size;
		}

		int64_t Size() const { return fSize; }
		int64_t Tell() const { return fFile ? (int64_t)ftello( fFile ) : fPosition; }

		size_t Read( void* out, size_t count )
		{
			if ( fFile ) { return fread( out, 1, count, fFile ); }
			// With 10 bytes, position 8 and a count of 4, left is 2: two bytes are copied, and the
			// next call answers 0.
			int64_t left = fSize - fPosition;
			if ( left <= 0 ) { return 0; }
			size_t n = count < (size_t)left ? count : (size_t)left;
			memcpy( out, fBytes.data() + fPosition, n );
			fPosition += (int64_t)n;
			return n;
		}

		// Answers the new position, -1 when it would leave the bytes.
		int64_t Seek( int64_t offset, int whence )
		{
			// A whence other than SEEK_SET and SEEK_CUR counts from the end: with 100 bytes,
			// offset -10 gives 90. Position 100 itself is allowed, 101 is refused.
			int64_t base = SEEK_SET == whence ? 0 : ( SEEK_CUR == whence ? Tell() : fSize );
			int64_t target = base + offset;
			if ( target < 0 || target > fSize ) { return -1; }
			if ( fFile ) { return 0 == fseeko( fFile, (off_t)target, SEEK_SET ) ? target : -1; }
			fPosition = target;
			return target;
		}

	private:
		FILE* fFile = nullptr;
		std::vector< uint8_t > fBytes;
		// Used for memory only; an open file keeps its own position.
		int64_t fPosition = 0;
		int64_t fSize = 0;
};

// ----------------------------------------------------------------------------
// libsndfile over the byte source (virtual I/O)
// ----------------------------------------------------------------------------

sf_count_t SfLength( void* user ) { return static_cast< ByteSource* >( user )->Size(); }
sf_count_t SfSeek( sf_count_t offset, int whence, void* user ) { return static_cast< ByteSource* >( user )->Seek( offset, whence ); }
sf_count_t SfRead( void* out, sf_count_t count, void* user )
{
	// A negative count would turn into a huge size_t, so it reads nothing.
	return count > 0 ? (sf_count_t)static_cast< ByteSource* >( user )->Read( out, (size_t)count ) : 0;
}
sf_count_t SfWrite( const void*, sf_count_t, void* ) { return 0; }
sf_count_t SfTell( void* user ) { return static_cast< ByteSource* >( user )->Tell(); }

class SndfileDecoder : public SoundDecoder
{
	public:
		SndfileDecoder( const SoundCodecs& codecs, std::unique_ptr< ByteSource > source ) : fCodecs( codecs ), fSource( std::move( source ) ) {}
		// The body runs before the members are destroyed, so fSource is still alive while sf_close
		// runs.
		~SndfileDecoder() override { if ( fFile ) { fCodecs.sf_close( fFile ); } }

		bool Open( std::string& error )
		{
			// One table serves all decoders: it holds only functions, and each decoder's source
			// travels as the user pointer.
			static SF_VIRTUAL_IO io = { &SfLength, &SfSeek, &SfRead, &SfWrite, &SfTell };
			SF_INFO info;
			// libsndfile wants the format field zero when opening for reading.
			memset( &info, 0, sizeof( info ) );
			fFile = fCodecs.sf_open_virtual( &io, SFM_READ, &info, fSource.get() );
			if ( ! fFile )
			{
				// There is no handle to ask after a failed open; null asks for the library's last
				// open error.
				error = fCodecs.sf_strerror( nullptr );
				return false;
			}
			if ( info.channels < 1 || info.channels > 2 || info.samplerate < 1000 || info.samplerate > 192000 )
			{
				error = "unsupported channel count or sample rate";
				return false;
			}
			fChannels = info.channels;
			fRate = info.samplerate;
			fTotalFrames = info.frames >= 0 ? (int64_t)info.frames : -1;
			fSeekable = 0 != info.seekable;
			return true;
		}

		size_t Read( int16_t* out, size_t frames ) override
		{
			// Counts are frames, not samples: 1024 stereo frames fill 2048 values of out.
			sf_count_t n = fCodecs.sf_readf_short( fFile, out, (sf_count_t)frames );
			return n > 0 ? (size_t)n : 0;
		}

		bool SeekFrame( int64_t frame ) override
		{
			return fSeekable && fCodecs.sf_seek( fFile, (sf_count_t)frame, SEEK_SET ) >= 0;
		}

	private:
		const SoundCodecs& fCodecs;
		std::unique_ptr< ByteSource > fSource;
		SNDFILE* fFile = nullptr;
		bool fSeekable = false;
};

// ----------------------------------------------------------------------------
// libmpg123 over the byte source (replaced reader)
// ----------------------------------------------------------------------------

ssize_t MpgRead( void* user, void* out, size_t count ) { return (ssize_t)static_cast< ByteSource* >( user )->Read( out, count ); }
off_t MpgSeek( void* user, off_t offset, int whence ) { return (off_t)static_cast< ByteSource* >( user )->Seek( offset, whence ); }

// Initializes the library once per process, with the first caller's table. Concurrent callers wait
// in call_once, so sOk is set before it is read; a failure is kept and not tried again.
bool
InitializeMpg123( const SoundCodecs& codecs )
{
	static std::once_flag sOnce;
	static bool sOk = false;
	std::call_once( sOnce, [&codecs]() { sOk = MPG123_OK == codecs.mpg123_init(); } );
	return sOk;
}

class Mpg123Decoder : public SoundDecoder
{
	public:
		Mpg123Decoder( const SoundCodecs& codecs, std::unique_ptr< ByteSource > source ) : fCodecs( codecs ), fSource( std::move( source ) ) {}
		~Mpg123Decoder() override
		{
			if ( fHandle )
			{
				fCodecs.mpg123_close( fHandle );
				fCodecs.mpg123_delete( fHandle );
			}
		}

		bool Open( std::string& error )
		{
			int status = MPG123_OK;
			fHandle = InitializeMpg123( fCodecs ) ? fCodecs.mpg123_new( nullptr, &status ) : nullptr;
			if ( ! fHandle )
			{
				error = "the MP3 decoder is not available";
				return false;
			}
			fCodecs.mpg123_param( fHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0 );
			// Bounds the hunt for a valid frame, so data that is no MP3 fails early.
			fCodecs.mpg123_param( fHandle, MPG123_RESYNC_LIMIT, 4096, 0.0 );
			// Signed 16-bit output at the stream's own rate and channel count.
			fCodecs.mpg123_format_none( fHandle );
			const long* rates = nullptr;
			size_t count = 0;
			fCodecs.mpg123_rates( &rates, &count );
			for ( size_t i = 0; i < count; i++ ) { fCodecs.mpg123_format( fHandle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16 ); }
			// The callbacks must be in place before the handle is opened. No cleanup function is
			// given, because fSource owns the source.
			if ( MPG123_OK != fCodecs.mpg123_replace_reader_handle( fHandle, &MpgRead, &MpgSeek, nullptr )
				|| MPG123_OK != fCodecs.mpg123_open_handle( fHandle, fSource.get() ) )
			{
				error = fCodecs.mpg123_strerror( fHandle );
				return false;
			}
			long rate = 0;
			int channels = 0, encoding = 0;
			if ( MPG123_OK != fCodecs.mpg123_getformat( fHandle, &rate, &channels, &encoding ) )
			{
				error = "not an MP3 stream";
				return false;
			}
			if ( channels < 1 || channels > 2 || MPG123_ENC_SIGNED_16 != encoding || rate < 1000 )
			{
				error = "unsupported channel count or sample rate";
				return false;
			}
			fChannels = channels;
			fRate = (int)rate;
			// The scan walks the whole stream for an exact length. If it fails the sound still
			// opens, with its length left at -1.
			if ( MPG123_OK == fCodecs.mpg123_scan( fHandle ) )
			{
				off_t length = fCodecs.mpg123_length( fHandle );
				fTotalFrames = length >= 0 ? (int64_t)length : -1;
			}
			return true;
		}

		size_t Read( int16_t* out, size_t frames ) override
		{
			// In bytes, as mpg123_read counts: 1024 stereo frames are 1024 * 2 * 2 = 4096.
			size_t want = frames * (size_t)fChannels * sizeof( int16_t );
			size_t got = 0;
			while ( got < want )
			{
				size_t done = 0;
				int status = fCodecs.mpg123_read( fHandle, reinterpret_cast< unsigned char* >( out ) + got, want - got, &done );
				// Added before the status is looked at, since the last bytes can arrive together
				// with the end status.
				got += done;
				// A format notice is not the end of the stream; stopping here would look like one
				// to the caller.
				if ( MPG123_NEW_FORMAT == status ) { continue; }
				if ( MPG123_OK != status || 0 == done ) { break; }
			}
			return got / ( (size_t)fChannels * sizeof( int16_t ) );
		}

		bool SeekFrame( int64_t frame ) override
		{
			return fCodecs.mpg123_seek( fHandle, (off_t)frame, SEEK_SET ) >= 0;
		}

	private:
		const SoundCodecs& fCodecs;
		std::unique_ptr< ByteSource > fSource;
		mpg123_handle* fHandle = nullptr;
};

bool
HasMp3Extension( const char* path )
{
	size_t n = strlen( path );
	// The length test keeps the pointer inside short paths: "mp3" is refused, "a.MP3" matches.
	return n >= 4 && ( 0 == strcasecmp( path + n - 4, ".mp3" ) );
}

std::unique_ptr< SoundDecoder >
OpenSource( std::unique_ptr< ByteSource > source, bool mp3, std::string& error )
{
	// Without the codecs no sound decodes: the caller fails as for a file it cannot read.
	const SoundCodecs* codecs = SoundCodecs::Get( error );
	// The source is destroyed on return, which closes its file.
	if ( ! codecs ) { return nullptr; }
	if ( mp3 )
	{
		std::unique_ptr< Mpg123Decoder > decoder( new Mpg123Decoder( *codecs, std::move( source ) ) );
		if ( decoder->Open( error ) ) { return decoder; }
		return nullptr;
	}
	std::unique_ptr< SndfileDecoder > decoder( new SndfileDecoder( *codecs, std::move( source ) ) );
	if ( decoder->Open( error ) ) { return decoder; }
	return nullptr;
}

} // namespace

// The name alone picks the library: an MP3 stream named .wav goes to libsndfile.
std::unique_ptr< SoundDecoder >
SoundDecoder::Open( const char* path, std::string& error )
{
	std::unique_ptr< ByteSource > source( new ByteSource );
	if ( ! path || ! source->OpenFile( path ) )
	{
		error = "cannot open the file";
		return nullptr;
	}
	return OpenSource( std::move( source ), HasMp3Extension( path ), error );
}

// There is no name to judge by here, so the caller states whether the bytes are MP3.
std::unique_ptr< SoundDecoder >
SoundDecoder::OpenMemory( const void* data, size_t size, bool mp3, std::string& error )
{
	std::unique_ptr< ByteSource > source( new ByteSource );
	source->OpenMemory( data, size );
	return OpenSource( std::move( source ), mp3, error );
}

} // namespace Rtt
