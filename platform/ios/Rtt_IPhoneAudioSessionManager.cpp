/*
 * Connects the engine's audio-session interface and its typed property table to the one shared
 * host session. Installing hands over two functions that make and release the manager, and
 * registers a static property object. Calls on the manager and on the property object both end at
 * the same session, so the two routes see the same state. The manager keeps no state of its own,
 * and the property functions are static, so they work whether or not a manager exists.
 */
#include "platform/ios/Rtt_IPhoneAudioSessionManager.h"

#include "Audio/Rtt_AudioSessionProperties.h"
#include "platform/host/audio/Rtt_HostAudioSession.h"

namespace Rtt
{

namespace
{

// The single instance, or null before the first GetInstance and after ReleaseInstance.
IPhoneAudioSessionManager* sManager = nullptr;

// These two give the static functions the plain signatures that SetFactory takes.
AudioSessionInterface* MakeManager() { return IPhoneAudioSessionManager::GetInstance(); }
// The argument is ignored, since the one instance is held in sManager.
void ReleaseManager( AudioSessionInterface* ) { IPhoneAudioSessionManager::ReleaseInstance(); }

// Looked up at each call and not stored, so nothing here depends on when the session is first
// made.
HostAudioSession& Session() { return HostAudioSession::Shared(); }

// The session's typed properties, for as long as the factory is installed.
class SessionProperties : public AudioSessionProperties
{
	protected:
		// The overrides go through the manager's static functions, so engine properties and direct
		// callers share one path to the session.
		char PropertyType( U32 id ) override { return IPhoneAudioSessionManager::GetPropertyType( id ); }
		U32 PropertyUInt32( U32 id ) override { return IPhoneAudioSessionManager::GetPropertyUInt32( id ); }
		float PropertyFloat32( U32 id ) override { return IPhoneAudioSessionManager::GetPropertyFloat32( id ); }
		double PropertyFloat64( U32 id ) override { return IPhoneAudioSessionManager::GetPropertyFloat64( id ); }
		bool PropertyBool( U32 id ) override { return IPhoneAudioSessionManager::GetPropertyBool( id ); }
		void SetPropertyUInt32( U32 id, U32 value ) override { IPhoneAudioSessionManager::SetPropertyUInt32Value( id, value ); }
		void SetPropertyFloat32( U32 id, float value ) override { IPhoneAudioSessionManager::SetPropertyFloat32Value( id, value ); }
		void SetPropertyFloat64( U32 id, double value ) override { IPhoneAudioSessionManager::SetPropertyFloat64Value( id, value ); }
		void SetPropertyBool( U32 id, bool value ) override { IPhoneAudioSessionManager::SetPropertyBoolValue( id, value ); }
};

// Static, so the address given to Register stays valid after InstallAsSessionFactory returns, and
// Unregister can name the same object.
SessionProperties sProperties;

} // namespace

IPhoneAudioSessionManager*
IPhoneAudioSessionManager::GetInstance()
{
	// Made on first use; later calls return the same pointer until ReleaseInstance.
	if ( ! sManager ) { sManager = new IPhoneAudioSessionManager; }
	return sManager;
}

void
IPhoneAudioSessionManager::ReleaseInstance()
{
	// Deleting null does nothing, so a second release is harmless. Pointers from GetInstance are
	// dead afterwards, and clearing sManager lets the next GetInstance make a new one.
	delete sManager;
	sManager = nullptr;
}

void
IPhoneAudioSessionManager::InstallAsSessionFactory()
{
	// No manager is made here; the interface only receives the means to make one. The properties
	// are registered separately because they must answer before that happens.
	AudioSessionInterface::SetFactory( &MakeManager, &ReleaseManager );
	AudioSessionProperties::Register( &sProperties );
}

void
IPhoneAudioSessionManager::UninstallSessionFactory()
{
	AudioSessionInterface::SetFactory( nullptr, nullptr );
	AudioSessionProperties::Unregister( &sProperties );
}

// Construction and destruction leave the session as it is, so releasing the manager does not reset
// activity, category or properties.
IPhoneAudioSessionManager::IPhoneAudioSessionManager() {}

IPhoneAudioSessionManager::~IPhoneAudioSessionManager() {}

// Arguments and results pass through unchanged; the rules for categories, interruptions and movie
// playback lie in the session.
bool IPhoneAudioSessionManager::SetAudioSessionActive( bool active ) { return Session().SetActive( active ); }
bool IPhoneAudioSessionManager::IsAudioSessionActive() { return Session().IsActive(); }
void IPhoneAudioSessionManager::SetImplicitRecordingModeIfNecessary() { Session().SetImplicitRecordingModeIfNecessary(); }
void IPhoneAudioSessionManager::RestoreAudioSessionCategoryIfNecessary() { Session().RestoreCategoryIfNecessary(); }
void IPhoneAudioSessionManager::PrepareAudioSystemForMoviePlayback() { Session().PrepareForMoviePlayback(); }
void IPhoneAudioSessionManager::RestoreAudioSystemFromMoviePlayback() { Session().RestoreFromMoviePlayback(); }
bool IPhoneAudioSessionManager::SupportsBackgroundAudio() { return Session().SupportsBackgroundAudio(); }
bool IPhoneAudioSessionManager::AllowsAudioDuringScreenLock() { return Session().AllowsAudioDuringScreenLock(); }
bool IPhoneAudioSessionManager::InInterruption() { return Session().InInterruption(); }

// From here on the functions are static and use no instance, so a property can be set or read
// before the first GetInstance.
char IPhoneAudioSessionManager::GetPropertyType( U32 id ) { return Session().PropertyType( id ); }
U32 IPhoneAudioSessionManager::GetPropertyUInt32( U32 id ) { return Session().PropertyUInt32( id ); }
float IPhoneAudioSessionManager::GetPropertyFloat32( U32 id ) { return Session().PropertyFloat32( id ); }
double IPhoneAudioSessionManager::GetPropertyFloat64( U32 id ) { return Session().PropertyFloat64( id ); }
bool IPhoneAudioSessionManager::GetPropertyBool( U32 id ) { return Session().PropertyBool( id ); }
void IPhoneAudioSessionManager::SetPropertyUInt32Value( U32 id, U32 value ) { Session().SetPropertyUInt32( id, value ); }
void IPhoneAudioSessionManager::SetPropertyFloat32Value( U32 id, float value ) { Session().SetPropertyFloat32( id, value ); }
void IPhoneAudioSessionManager::SetPropertyFloat64Value( U32 id, double value ) { Session().SetPropertyFloat64( id, value ); }
void IPhoneAudioSessionManager::SetPropertyBoolValue( U32 id, bool value ) { Session().SetPropertyBool( id, value ); }

} // namespace Rtt
