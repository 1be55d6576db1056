// The platform-neutral face of the system audio session: activation, the category changes
// around recording and movie playback, background and screen-lock capabilities and the
// interruption state. One process-wide instance, made by the platform on first use; a
// platform without audio sessions answers an object of this class, whose defaults say the
// session is always active and never interrupted.
#ifndef _Rtt_AudioSessionInterface_H__
#define _Rtt_AudioSessionInterface_H__

namespace Rtt
{

class AudioSessionInterface
{
	public:
		// Makes and destroys the platform's instance.
		typedef AudioSessionInterface* ( *Factory )();
		typedef void ( *Releaser )( AudioSessionInterface* instance );

	public:
		AudioSessionInterface() {}
		virtual ~AudioSessionInterface() {}

		virtual bool SetAudioSessionActive( bool active ) { return true; }
		virtual bool IsAudioSessionActive() { return true; }
		virtual void SetImplicitRecordingModeIfNecessary() {}
		virtual void RestoreAudioSessionCategoryIfNecessary() {}
		virtual void PrepareAudioSystemForMoviePlayback() {}
		virtual void RestoreAudioSystemFromMoviePlayback() {}
		virtual bool SupportsBackgroundAudio() { return false; }
		virtual bool AllowsAudioDuringScreenLock() { return false; }
		virtual bool InInterruption() { return false; }

	public:
		// The instance, made on first use.
		static AudioSessionInterface* GetInstance();
		// Has the platform destroy the instance; the next GetInstance makes a new one.
		static void ReleaseInstance();

		// The platform's factory (null: objects of this class). Main thread, before use.
		static void SetFactory( Factory factory, Releaser releaser );
};

} // namespace Rtt

#endif // _Rtt_AudioSessionInterface_H__
