// Decodes a sound file (WAV, OGG, FLAC and the other formats libsndfile reads; MP3 through
// libmpg123) into interleaved signed 16-bit samples, one or two channels. The bytes come
// from a file or from memory; a file that cannot be decoded fails to open with a reason,
// it never reads out of bounds.
#ifndef _Rtt_SoundDecoder_H__
#define _Rtt_SoundDecoder_H__

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Rtt
{

class SoundDecoder
{
	public:
		virtual ~SoundDecoder() {}

		// Null with error set when the file is missing, unreadable or not a sound.
		static std::unique_ptr< SoundDecoder > Open( const char* path, std::string& error );
		// Decodes a copy of the bytes; mp3 chooses the MP3 decoder.
		static std::unique_ptr< SoundDecoder > OpenMemory( const void* data, size_t size, bool mp3, std::string& error );

		int Channels() const { return fChannels; }
		int Rate() const { return fRate; }
		// Total length in frames, -1 when unknown.
		int64_t TotalFrames() const { return fTotalFrames; }

		// Reads up to frames frames into out (frames * Channels() samples); answers the frames
		// read, 0 at the end or after an error.
		virtual size_t Read( int16_t* out, size_t frames ) = 0;
		// Moves to a frame; false when the decoder cannot.
		virtual bool SeekFrame( int64_t frame ) = 0;

	protected:
		int fChannels = 0;
		int fRate = 0;
		int64_t fTotalFrames = -1;
};

} // namespace Rtt

#endif // _Rtt_SoundDecoder_H__
