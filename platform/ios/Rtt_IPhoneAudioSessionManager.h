// The engine-side audio-session manager: the platform's AudioSessionInterface, forwarding
// every operation to the shared platform-side session (HostAudioSession on this machine),
// and the typed property accessors the sound player and the audio library use. One
// instance at a time, made by GetInstance (also the factory the host registers).
#ifndef _Rtt_IPhoneAudioSessionManager_H__
#define _Rtt_IPhoneAudioSessionManager_H__

#include "Audio/Rtt_AudioSessionProperties.h"
#include "Platform/Rtt_AudioSessionInterface.h"

namespace Rtt
{

class IPhoneAudioSessionManager : public AudioSessionInterface, public AudioSessionProperties
{
	public:
		static IPhoneAudioSessionManager* GetInstance();
		static void ReleaseInstance();
		// Makes AudioSessionInterface::GetInstance answer this manager.
		static void InstallAsSessionFactory();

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

	protected:
		// AudioSessionProperties
		char PropertyType( U32 id ) override { return GetPropertyType( id ); }
		U32 PropertyUInt32( U32 id ) override { return GetPropertyUInt32( id ); }
		float PropertyFloat32( U32 id ) override { return GetPropertyFloat32( id ); }
		double PropertyFloat64( U32 id ) override { return GetPropertyFloat64( id ); }
		bool PropertyBool( U32 id ) override { return GetPropertyBool( id ); }
		void SetPropertyUInt32( U32 id, U32 value ) override { SetPropertyUInt32Value( id, value ); }
		void SetPropertyFloat32( U32 id, float value ) override { SetPropertyFloat32Value( id, value ); }
		void SetPropertyFloat64( U32 id, double value ) override { SetPropertyFloat64Value( id, value ); }
		void SetPropertyBool( U32 id, bool value ) override { SetPropertyBoolValue( id, value ); }
};

} // namespace Rtt

#endif // _Rtt_IPhoneAudioSessionManager_H__
