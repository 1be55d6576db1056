// The engine-side audio-session manager: the platform's AudioSessionInterface, forwarding
// every operation to the shared platform-side session (HostAudioSession on this machine),
// and the typed property accessors the sound player and the audio library use. One
// instance at a time, made by GetInstance (also the factory the host registers). The
// session outlives the manager (made with the first sound), so its properties are
// registered with the factory: a property set before the first sound is kept.
#ifndef _Rtt_IPhoneAudioSessionManager_H__
#define _Rtt_IPhoneAudioSessionManager_H__

#include "Core/Rtt_Types.h"
#include "Platform/Rtt_AudioSessionInterface.h"

namespace Rtt
{

class IPhoneAudioSessionManager : public AudioSessionInterface
{
	public:
		static IPhoneAudioSessionManager* GetInstance();
		static void ReleaseInstance();
		// Makes AudioSessionInterface::GetInstance answer this manager, and the typed
		// properties (AudioSessionProperties) the session's, from now on.
		static void InstallAsSessionFactory();
		// Undoes InstallAsSessionFactory.
		static void UninstallSessionFactory();

	public:
		IPhoneAudioSessionManager();
		~IPhoneAudioSessionManager() override;

		bool SetAudioSessionActive( bool active ) override;
		bool IsAudioSessionActive() override;
		void SetImplicitRecordingModeIfNecessary() override;
		void RestoreAudioSessionCategoryIfNecessary() override;
		void PrepareAudioSystemForMoviePlayback() override;
		void RestoreAudioSystemFromMoviePlayback() override;
		bool SupportsBackgroundAudio() override;
		bool AllowsAudioDuringScreenLock() override;
		bool InInterruption() override;

	public:
		static char GetPropertyType( U32 id );
		static U32 GetPropertyUInt32( U32 id );
		static float GetPropertyFloat32( U32 id );
		static double GetPropertyFloat64( U32 id );
		static bool GetPropertyBool( U32 id );
		static void SetPropertyUInt32Value( U32 id, U32 value );
		static void SetPropertyFloat32Value( U32 id, float value );
		static void SetPropertyFloat64Value( U32 id, double value );
		static void SetPropertyBoolValue( U32 id, bool value );
};

} // namespace Rtt

#endif // _Rtt_IPhoneAudioSessionManager_H__
