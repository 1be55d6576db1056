// The sound kit and the end of the process: a Lua panic while a sound plays ends the
// process with a failure status, whatever the kit's update thread waits on.
#include "Audio/Rtt_SoundMixer.h"
#include "Lua/Rtt_Lua.h"
#include "SoundFiles.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>
#include <vector>

using namespace Rtt;

namespace
{

TEST( SoundKitDeathTest, LuaPanicWithSoundPlayingEndsTheProcess )
{
	char dir[] = "/tmp/lumora-panic-XXXXXX";
	ASSERT_NE( nullptr, mkdtemp( dir ) );
	std::string path = std::string( dir ) + "/sine.wav";
	ASSERT_TRUE( SoundFiles::Write( path, SoundFiles::kWav, SoundFiles::Tones( { { 440.0, 0.5 } } ) ) );
	EXPECT_EXIT(
		{
			alarm( 30 ); // a hang ends by SIGALRM instead of blocking the test
			HostSoundCodecs::Install(); // the sound module decodes, as in a lumora run
			SoundMixer::SetOutputMode( SoundMixer::kLoopbackOutput );
			if ( ! SoundMixer::Initialize( 44100, 32, 0 ) ) { _exit( 90 ); }
			SoundMixer::Data* data = SoundMixer::LoadSample( path.c_str(), 0x8000, true, 0, 0, 0, false );
			if ( ! data || SoundMixer::PlayChannelTimed( -1, data, -1, -1 ) < 0 ) { _exit( 91 ); }
			std::vector< float > out( 4410 * 2 );
			SoundMixer::Render( out.data(), 4410 );
			lua_State* L = Lua::New( 1 );
			lua_pushliteral( L, "raised outside any protected call" );
			lua_error( L ); // no handler: the panic function, then exit
		},
		::testing::ExitedWithCode( EXIT_FAILURE ), "PANIC: fatal Lua error: raised outside any protected call" );
	unlink( path.c_str() );
	rmdir( dir );
}

} // namespace
