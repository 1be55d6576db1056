// The host audio session behind the session manager: status texts for log lines, the
// category changes around recording (automatic and manual), the typed properties and their
// types, and the manager's property accessors that the audio library reaches.
#include "Audio/Rtt_AudioSessionProperties.h"
#include "platform/host/audio/Rtt_HostAudioSession.h"
#include "platform/ios/Rtt_IPhoneAudioSessionManager.h"

#include <gtest/gtest.h>

using namespace Rtt;

namespace
{

TEST( HostAudioSession, StatusTexts )
{
	struct Case
	{
		S32 status;
		const char* text;
	};
	const Case cases[] = {
		{ 0x21636174, "'!cat'" },
		{ (S32)0x77686174, "'what'" },
		{ -50, "-50" },
		{ 0, "0" },
		{ 199999, "199999" },
		{ -199999, "-199999" },
		{ 200000, "0x30d40" },
		{ -200000, "0xfffcf2c0" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.text, HostAudioSession::FormatStatus( c.status ) ) << c.status;
	}
}

TEST( HostAudioSession, PropertyTypes )
{
	HostAudioSession& session = HostAudioSession::Shared();
	struct Case
	{
		U32 id;
		char type;
	};
	const Case cases[] = {
		{ 0x63687372, 'd' }, { 0x68777372, 'd' }, { 0x63686264, 'f' }, { 0x636F6C74, 'f' },
		{ 0x7778797A, 'B' }, { 0x61636174, 'I' }, { 0x12345678, 'I' },
	};
	for ( const Case& c : cases ) { EXPECT_EQ( c.type, session.PropertyType( c.id ) ) << std::hex << c.id; }
}

// Recording switches to play-and-record and back; a category the game set itself is
// complained about once, replaced while recording and restored afterwards.
TEST( HostAudioSession, RecordingCategoryComesAndGoes )
{
	HostAudioSession& session = HostAudioSession::Shared();
	session.SetCategory( HostAudioSession::kSoloAmbient );
	session.SetImplicitRecordingModeIfNecessary();
	EXPECT_EQ( (U32)HostAudioSession::kPlayAndRecord, session.Category() );
	session.RestoreCategoryIfNecessary();
	EXPECT_EQ( (U32)HostAudioSession::kSoloAmbient, session.Category() );

	session.SetPropertyUInt32( HostAudioSession::kCategory, HostAudioSession::kMediaPlayback ); // the game's own
	EXPECT_TRUE( session.IsManual() );
	session.SetImplicitRecordingModeIfNecessary();
	EXPECT_FALSE( session.IsManual() );
	EXPECT_EQ( (U32)HostAudioSession::kPlayAndRecord, session.Category() );
	EXPECT_TRUE( session.AllowsAudioDuringScreenLock() );
	session.RestoreCategoryIfNecessary();
	EXPECT_EQ( (U32)HostAudioSession::kMediaPlayback, session.Category() );
}

// The session's typed properties are registered with the session factory: before the
// manager is made (the first sound) and after it is gone they are the session's, and a
// value set before the manager is what it reads.
TEST( HostAudioSession, ThePropertiesAreTheSessionsWhileTheFactoryIsInstalled )
{
	EXPECT_EQ( 'I', AudioSessionProperties::GetType( 0x63687372 ) ); // nothing installed: nothing typed
	IPhoneAudioSessionManager::InstallAsSessionFactory();
	EXPECT_EQ( 'd', AudioSessionProperties::GetType( 0x63687372 ) );
	AudioSessionProperties::SetFloat32( 0x696F6264, 0.25f );
	IPhoneAudioSessionManager* manager = IPhoneAudioSessionManager::GetInstance();
	EXPECT_EQ( 0.25f, AudioSessionProperties::GetFloat32( 0x696F6264 ) );
	AudioSessionProperties::SetFloat64( 0x68777372, 22050.0 );
	EXPECT_EQ( 22050.0, AudioSessionProperties::GetFloat64( 0x63687372 ) );
	EXPECT_TRUE( manager->SetAudioSessionActive( false ) );
	EXPECT_FALSE( AudioSessionProperties::GetBool( 0x7778797A ) );
	AudioSessionProperties::SetBool( 0x7778797A, true );
	EXPECT_TRUE( manager->IsAudioSessionActive() );
	IPhoneAudioSessionManager::ReleaseInstance();
	EXPECT_EQ( 22050.0, AudioSessionProperties::GetFloat64( 0x63687372 ) );
	IPhoneAudioSessionManager::UninstallSessionFactory();
	EXPECT_EQ( 0u, AudioSessionProperties::GetUInt32( 0x61636174 ) );
	EXPECT_EQ( 0.0, AudioSessionProperties::GetFloat64( 0x63687372 ) );
}

} // namespace
