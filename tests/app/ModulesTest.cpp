// Parts of the engine that only some games use live in modules opened on first use: through
// the real lumora, a game that uses none of them never maps their libraries (it reads its
// own /proc/self/maps), a game showing a web page or playing sounds maps that module and
// still works, and a lumora whose module folder lacks the module gives the game a clear
// error, not a crash.
#include "ProgramRunner.h"
#include "SoundFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// Prints, at frame 6, which of the modules' libraries the game's process maps.
const std::string kMapsProbe = std::string( kMappedLua ) + R"(
local libraries = { "liblumora_web.so", "libWPEWebKit", "liblumora_notify.so", "libnotify",
	"liblumora_sdl.so", "libSDL2", "liblumora_curl.so", "libcurl", "libpulse",
	"liblumora_sound.so", "libsndfile", "libmpg123" }
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame ~= 6 then return end
	print( "mapped: " .. mapped( libraries ) )
end )
)";

// A web view showing an HTML string that reports its load.
const char kWebGame[] = R"(
local view = native.newWebView( 160, 120, 200, 100 )
view:addEventListener( "urlRequest", function( event )
	print( "urlRequest", event.type, event.errorCode ~= nil )
end )
view:request( "page.html", system.ResourceDirectory )
print( "after request" )
)";

// Plays a short sound of each kind from its folder; says so when every one played to its end.
const char kSoundGame[] = R"(
local names = { "tone.wav", "tone.ogg", "tone.mp3" }
local completed = 0
for _, name in ipairs( names ) do
	local sound = audio.loadSound( name )
	print( "loaded " .. name, sound ~= nil )
	if sound then
		audio.play( sound, { onComplete = function( event )
			if event.completed then completed = completed + 1 end
			if completed == #names then print( "all played" ) end
		end } )
	end
end
print( "after loading" )
)";

class EngineModules : public LumoraProgram
{
	protected:
		// A game of main.lua's text with the maps probe, run headless for 8 frames by the
		// program; its folder also holds a page and the sounds of kSoundGame.
		Result RunGame( const std::string& name, const std::string& main, const std::string& program = LumoraPath() )
		{
			std::string game = MakeDir( name );
			WriteText( game + "/main.lua", main + kMapsProbe );
			WriteText( game + "/page.html", "<html><body style='background:#00ff80'>page</body></html>" );
			std::vector< float > tone = SoundFiles::Tones( { { 440.0, 0.05 } } );
			for ( int format : { SoundFiles::kWav, SoundFiles::kOgg, SoundFiles::kMp3 } )
			{
				const char* extension = SoundFiles::kWav == format ? "wav" : ( SoundFiles::kOgg == format ? "ogg" : "mp3" );
				EXPECT_TRUE( SoundFiles::Write( game + "/tone." + extension, format, tone ) );
			}
			return Finish( Start( { "--headless", "--frames", "8", "--sandbox", Path( name + "-sandbox" ), game }, name, program ), name );
		}
};

// A headless game without web views, notifications, requests, controllers or sounds maps
// none of their libraries (nor SDL's, nor the sound server's client: it mixes on the loopback
// device alone); a game showing a page maps the web module and the web engine, and a game
// playing sounds the sound module and the decoders' libraries (and still nothing of the
// others).
TEST_F( EngineModules, OnlyAGameUsingAModuleMapsItsLibraries )
{
	// worked: what the game printed when the module did its part; null when nothing.
	struct Case { const char* name; const char* main; const char* mapped; const char* worked; };
	const Case cases[] = {
		{ "plain", "display.newRect( 160, 240, 100, 100 )\n", "mapped: none\n", nullptr },
		{ "web", kWebGame, "mapped: liblumora_web.so libWPEWebKit\n", nullptr },
		{ "sound", kSoundGame, "mapped: liblumora_sound.so libsndfile libmpg123\n", "all played\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r = RunGame( c.name, c.main );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( c.mapped ) ) << r.err;
		if ( c.worked ) { EXPECT_THAT( r.out, HasSubstr( c.worked ) ) << r.err; }
	}
	Result web = RunGame( "web-again", kWebGame );
	EXPECT_THAT( web.out, HasSubstr( "urlRequest\tloaded\tfalse" ) ) << web.err;
	EXPECT_EQ( std::string::npos, web.err.find( "cannot start" ) ) << web.err;
}

// Without the sound module every sound fails to load as an undecodable file does (nil and
// the audio library's warning), the reason is given once on standard error, and the game
// goes on without mapping the decoders' libraries.
TEST_F( EngineModules, AMissingSoundModuleFailsEachSoundNotTheGame )
{
	Result r = RunGame( "sound", kSoundGame, LumoraWithoutModules() );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string reason = "lumora: warning: sounds cannot be decoded: cannot load the module 'sound'";
	size_t first = r.err.find( reason );
	EXPECT_NE( std::string::npos, first ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( reason, first + 1 ) ) << r.err;
	for ( const char* name : { "tone.wav", "tone.ogg", "tone.mp3" } )
	{
		EXPECT_THAT( r.out, HasSubstr( std::string( "loaded " ) + name + "\tfalse\n" ) );
		EXPECT_THAT( r.out, HasSubstr( std::string( "lumora: WARNING: main.lua:5: audio.loadSound() failed to create sound '" ) + name + "'" ) );
	}
	EXPECT_THAT( r.out, HasSubstr( "after loading" ) );
	EXPECT_THAT( r.out, HasSubstr( "mapped: none\n" ) ) << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "all played" ) ) );
}

// Without the web module the web view gives the game the engine's error on standard error;
// the game goes on (its next line and its frames run) and nothing of the web engine is mapped.
TEST_F( EngineModules, AMissingWebModuleIsAClearErrorNotACrash )
{
	Result r = RunGame( "web", kWebGame, LumoraWithoutModules() );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.err, HasSubstr( "lumora: the web engine cannot start: cannot load the module 'web'" ) );
	EXPECT_THAT( r.out, HasSubstr( "after request" ) );
	EXPECT_THAT( r.out, HasSubstr( "mapped: none\n" ) ) << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "urlRequest\tloaded" ) ) );
}

// Without the window module a run that asks for a window says why it has none and runs
// headless: the game's frames run and the run ends as usual.
TEST_F( EngineModules, WithoutTheWindowModuleARunGoesHeadless )
{
	std::string game = MakeDir( "window" );
	WriteText( game + "/main.lua", "display.newRect( 160, 240, 100, 100 )\n" + kMapsProbe );
	std::string command = "XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" )
		+ "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" env -u SDL_VIDEODRIVER timeout 60 xvfb-run -a '"
		+ LumoraWithoutModules() + "' --frames 8 --sandbox '" + Path( "window-sandbox" ) + "' '" + game + "' >'" + Path( "w.out" )
		+ "' 2>'" + Path( "w.err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "w.out" ) ), err = ReadText( Path( "w.err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	EXPECT_EQ( 0, WEXITSTATUS( status ) ) << err;
	EXPECT_THAT( err, HasSubstr( "lumora: cannot open a window: cannot load the module 'sdl'" ) );
	EXPECT_THAT( err, HasSubstr( "; running headless" ) );
	EXPECT_THAT( out, HasSubstr( "mapped: none\n" ) ) << err;
}

} // namespace
