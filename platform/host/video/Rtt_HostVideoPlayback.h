// A video playing into a panel of the native layer: the decoder's frames go to the panel's
// image at the player's clock, which is the engine's time while playing from the first
// decoded frame on (a slow server makes the clip start late, not skip), and the sound is a
// stream on a system channel of the audio kit (so a run's --audio-out carries it). The owner
// calls Update once per frame (from the main queue); it shows the frame due then and
// reports the load's outcome and the end to the delegate there, never inside a call of the
// owner.
#ifndef _Rtt_HostVideoPlayback_H__
#define _Rtt_HostVideoPlayback_H__

#include "Rtt_HostVideoDecoder.h"
#include "Audio/Rtt_SoundMixer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Rtt
{

class HostNativePanel;

class HostVideoPlayback
{
	public:
		class Delegate
		{
			public:
				virtual ~Delegate() {}
				virtual void VideoReady() = 0;
				virtual void VideoFailed() = 0;
				virtual void VideoEnded() = 0;
		};
		// The engine's time in milliseconds.
		using Clock = std::function< double() >;

	public:
		// The full-screen player's close, which the script's video "dismiss" line calls;
		// answers whether a player was showing.
		static void SetFullScreenDismiss( std::function< bool() > dismiss );
		static bool DismissFullScreen();

	public:
		// wait: each Update waits for the due frame (headless runs).
		HostVideoPlayback( Delegate& delegate, HostNativePanel& panel, Clock clock, bool wait );
		~HostVideoPlayback();

		HostVideoPlayback( const HostVideoPlayback& ) = delete;
		HostVideoPlayback& operator=( const HostVideoPlayback& ) = delete;

	public:
		// Opens the file or URL, paused at 0; the outcome ("ready" or "failed") is reported
		// at the next Update.
		void Load( const std::string& path, bool remote );
		bool HasMedia() const { return fDecoder.IsOpen(); }

		void Play();
		void Pause();
		void Seek( double seconds );
		bool IsPaused() const { return ! fPlaying; }
		// Seconds; NaN without media.
		double GetCurrentTime() const;
		double GetTotalTime() const;

		// How the picture fills the panel: fit keeping its aspect (black bars), fill keeping
		// it (cropped), or stretched.
		enum FillMode { kLetterbox = 0, kZoomEven, kZoomStretch };
		void SetFillMode( FillMode mode );
		FillMode GetFillMode() const { return fFillMode; }

		void SetMuted( bool muted );
		bool IsMuted() const { return fMuted; }

		void Update();

	private:
		// Hands the current frame to the panel in the fill mode, at the panel's aspect.
		void ShowFrame();
		void StartSound();
		void StopSound();
		bool SoundOutputOpening() const;
		// How long the clock waits for the sound device with the first frame shown.
		static constexpr double kSoundOutputWaitMs = 500.0;
		static void SoundFinished( int channel, unsigned source, SoundMixer::Data* data, int naturally, void* self );

	private:
		Delegate& fDelegate;
		HostNativePanel& fPanel;
		Clock fClock;
		bool fWait;
		HostVideoDecoder fDecoder;
		// Opens the sound device ahead of the first frame (a window's first video); the flag
		// is set once it is open.
		HostStartedThread fSoundOutput;
		std::shared_ptr< std::atomic< bool > > fSoundOutputOpen;
		std::string fPath;
		bool fRemote;
		enum { kNone, kPending, kFailed, kLoaded } fStatus;
		bool fPlaying;
		bool fClockWaits; // playing, but the clock starts with the first decoded frame
		double fBase; // seconds shown when the clock started
		double fStartMs; // the engine time at which it started
		bool fDidEnd; // while "ended" is being reported
		bool fEndReported; // the end of this run through the video was reported
		bool fMuted;
		bool fSoundLate; // asked to start while its device was still opening
		double fFirstFrameMs; // the engine time the first frame was seen (-1 before)
		SoundMixer::Data* fSound;
		int fChannel;
		std::shared_ptr< bool > fAlive; // false once destroyed
		FillMode fFillMode;
};

} // namespace Rtt

#endif // _Rtt_HostVideoPlayback_H__
