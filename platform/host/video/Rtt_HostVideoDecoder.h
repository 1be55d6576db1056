// Video decoding for the host's video views. A worker thread decodes the picture of a file
// (or an http or https URL) through the video module (FFmpeg, opened on first use), each
// frame as RGBA, and puts it into a queue of at most kQueueFrames frames; the worker waits
// while the queue is full, so memory stays bounded however long the video is. The main
// thread asks for the frame due at a time of the video's clock: frames before it are
// dropped, and a waiting caller (a headless run) blocks until the due frame is decoded (at
// most 5 seconds), so that every run shows the same frame at the same time.
//
// Remote media: only http and https, through a protocol whitelist (file, http, https, tcp,
// tls) with TLS certificate verification on. A remote URL is opened and probed on the
// worker, never on the main thread: until then the size and duration are unknown. Its sound
// is read from the same connection as its picture: the worker makes it (TakeSound hands it
// over), and again at each seek, from the new place.
//
// The sound of a file is a separate SoundDecoder (OpenSound) that the audio kit streams.
#ifndef _Rtt_HostVideoDecoder_H__
#define _Rtt_HostVideoDecoder_H__

#include "Core/Rtt_Types.h"
#include "platform/host/process/Rtt_HostThreadStarter.h"
#include "platform/host/modules/Rtt_VideoModule.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Rtt
{

class SoundDecoder;

class HostVideoDecoder
{
	public:
		enum { kQueueFrames = 4 };

		// Whether a path given as remote may be opened (http or https).
		static bool IsAllowedRemote( const std::string& url );
		// The sound of a file as 16-bit stereo, or null (no sound stream, or a failure).
		static std::unique_ptr< SoundDecoder > OpenSound( const std::string& path );

	public:
		HostVideoDecoder();
		~HostVideoDecoder();

		HostVideoDecoder( const HostVideoDecoder& ) = delete;
		HostVideoDecoder& operator=( const HostVideoDecoder& ) = delete;

	public:
		// Opens the file or URL and starts decoding from its start. False with a reason
		// when it cannot be opened or holds no decodable picture; a remote URL, and a file
		// with onWorker, is opened by the worker (the module too, on first use, so the
		// caller's thread never waits for its libraries), and its failure shows as HasFailed.
		bool Open( const std::string& path, bool remote, std::string& error, bool onWorker = false );
		void Close();
		bool IsOpen() const { return fWorker.IsActive(); }

		int GetWidth() const;
		int GetHeight() const;
		// Seconds; NaN when unknown.
		double GetDuration() const;
		// Whether the media is open and probed (a remote one may still be opening).
		bool IsProbed() const;
		// The sound decoder the worker opened for a remote URL, once (null before, after, or
		// without sound).
		std::unique_ptr< SoundDecoder > TakeSound();

		// Makes the frame due at seconds the current one; with wait, first waits until it is
		// decoded. Answers whether the current frame changed (GetFrame then holds it).
		bool Advance( double seconds, bool wait );
		// The current frame: RGBA rows, top first (null before the first).
		const U8* GetFrame() const { return fCurrent.empty() ? nullptr : fCurrent.data(); }
		// Whether decoding ended with an error before any frame.
		bool HasFailed() const;
		// Whether the last frame was decoded and made current (the stream's end).
		bool HasEnded() const;

		// Restarts decoding at seconds (frames before it are dropped).
		void Seek( double seconds );

	private:
		struct Frame
		{
			double pts;
			std::vector< U8 > rgba;
		};
		void Run();
		// Takes the opened media's size and duration (any thread).
		void Probed( const VideoModule::Media& media );

	private:
		std::unique_ptr< VideoModule::Media > fMedia;
		std::string fWorkerPath; // what the worker opens (fOpensOnWorker)
		bool fRemote;
		bool fOpensOnWorker; // the worker opens fWorkerPath; else Open opened fMedia
		bool fProbed;
		std::unique_ptr< SoundDecoder > fSound;
		// Started by the thread starter: a main thread that opens a video while another
		// loads the video module goes on instead of waiting for the loader.
		HostStartedThread fWorker;
		mutable std::mutex fLock;
		std::condition_variable fChanged;
		std::deque< Frame > fQueue;
		std::vector< std::vector< U8 > > fSpare;
		bool fStop;
		bool fEnded;
		bool fFailed;
		bool fSeekPending;
		double fSeekTo;
		int fWidth;
		int fHeight;
		double fDuration;
		std::vector< U8 > fCurrent;
		double fCurrentPts;
};

} // namespace Rtt

#endif // _Rtt_HostVideoDecoder_H__
