// One opened input of the video module (a file, or one connection to an http or https URL)
// that a medium's picture and sound share: whichever side needs a packet reads the input,
// and the packets of the other side wait in that side's queue until it asks. A seek moves
// the input for both and starts a new generation: a reader of an older one gets nothing.
#ifndef _Rtt_VideoInput_H__
#define _Rtt_VideoInput_H__

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

namespace Rtt
{

class VideoInput
{
	public:
		enum Kind { kPicture = 0, kSound, kKinds };

		// Opens and probes the file or URL (only http and https, through a protocol
		// whitelist, with TLS verification); keepPicture false drops the picture's packets
		// (an input read for its sound alone). Null with a reason on failure.
		static std::shared_ptr< VideoInput > Open( const std::string& path, bool remote, bool keepPicture,
			std::string& error );

	public:
		~VideoInput();

		VideoInput( const VideoInput& ) = delete;
		VideoInput& operator=( const VideoInput& ) = delete;

	public:
		// The index of the kind's stream, -1 without one.
		int Stream( Kind kind ) const { return fStreams[kind]; }
		// Seconds per unit of the kind's time stamps.
		double TimeBase( Kind kind ) const { return fTimeBases[kind]; }
		// The length in microseconds, 0 when unknown.
		int64_t Duration() const { return fDuration; }
		// A decoder opened for the kind's stream; null without one.
		AVCodecContext* OpenDecoder( Kind kind ) const;

		// The next packet of the kind for a reader of the generation (the caller frees it);
		// null at the input's end, on a read error, or when the input was sought since.
		AVPacket* Next( Kind kind, unsigned generation );
		// Sends the decoder the kind's next packet, or once there is none, the end (and sets
		// draining).
		void Feed( Kind kind, unsigned generation, AVCodecContext* decoder, bool& draining );
		// Moves both sides to the key frame at or before seconds; answers the new generation.
		unsigned Seek( double seconds );
		unsigned Generation() const;

	private:
		VideoInput();
		void Clear();

	private:
		mutable std::mutex fLock;
		AVFormatContext* fFormat;
		int fStreams[kKinds];
		// Copied at the opening: reading a stream may add streams, moving the container's.
		double fTimeBases[kKinds];
		int64_t fDuration;
		bool fKeep[kKinds];
		std::deque< AVPacket* > fQueues[kKinds];
		size_t fQueuedBytes[kKinds];
		bool fEnded;
		unsigned fGeneration;
};

} // namespace Rtt

#endif // _Rtt_VideoInput_H__
