// The interface of the video module (liblumora_video.so, opened on first use through
// HostModule): decoding of video files and streams and the encoding of camera clips, done
// with FFmpeg. Only the module links FFmpeg, so a game that plays and records no video never
// maps it or its codec libraries. Both sides include this header; the module sees nothing
// else of the engine and reaches it only through the callbacks passed here.
//
// The module's entry is extern "C" VideoModule* LumoraModule_video( int version ): it answers
// null when the engine's version differs from the module's (a stale module).
#ifndef _Rtt_VideoModule_H__
#define _Rtt_VideoModule_H__

#include <cstddef>
#include <cstdint>
#include <string>

namespace Rtt
{

class VideoModule
{
	public:
		enum { kVersion = 1 };

		// The sound of a medium as interleaved 16-bit stereo at the stream's rate. Read on
		// the audio kit's threads, one at a time.
		class Sound
		{
			public:
				virtual ~Sound() {}
				virtual int Rate() const = 0;
				// Length in frames, -1 when unknown.
				virtual int64_t TotalFrames() const = 0;
				// Answers the frames read, 0 at the end or after an error.
				virtual size_t Read( int16_t* out, size_t frames ) = 0;
				// Moves to a frame; false when this sound cannot move on its own.
				virtual bool SeekFrame( int64_t frame ) = 0;
		};

		// An opened medium's picture, decoded on one thread (any, but one at a time).
		class Media
		{
			public:
				virtual ~Media() {}
				// The size of the frames it gives (larger pictures are scaled down).
				virtual int Width() const = 0;
				virtual int Height() const = 0;
				// Seconds; NaN when unknown (a live stream).
				virtual double Duration() const = 0;
				// Decodes the next picture into rgba (Width() * Height() * 4 bytes, rows top
				// first) with its time in seconds; false at the end or on an error.
				virtual bool NextFrame( uint8_t* rgba, double& seconds ) = 0;
				// Restarts at seconds: the next frame is the one showing then. A sound taken
				// from this medium before goes silent.
				virtual void Seek( double seconds ) = 0;
				// The medium's sound read from the same input as its picture (one connection
				// for a remote medium), from where the picture was last sought; null without
				// sound. It cannot move on its own; the caller deletes it, before or after
				// the medium.
				virtual Sound* NewSound() = 0;
		};

		// Draws frame number `frame` of a clip into rgba (width * height * 4 bytes).
		typedef void ( *DrawFrame )( void* context, uint64_t frame, uint8_t* rgba );

	public:
		virtual ~VideoModule() {}

		// Opens and probes a file or (remote) an http or https URL; null with a reason when it
		// cannot be opened or holds no decodable picture. The caller deletes it.
		virtual Media* OpenMedia( const std::string& path, bool remote, std::string& error ) = 0;
		// The sound of a file on an input of its own (it may move); null without sound.
		virtual Sound* OpenSound( const std::string& path ) = 0;
		// Encodes `frames` frames drawn by draw into an MPEG-4 video in an MP4 file at path;
		// false with a reason (the file may be left half written).
		virtual bool WriteClip( const std::string& path, int width, int height, int framesPerSecond, int frames,
			int64_t bitRate, DrawFrame draw, void* context, std::string& error ) = 0;
};

} // namespace Rtt

#endif // _Rtt_VideoModule_H__
