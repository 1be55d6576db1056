// Event sounds end to end: games run headless by the lumora program with --audio-out, the
// WAV analysed. The engine clock is virtual (30 frames a second), so a sound started in the
// frame at time t begins at sample t * 44100 and every run repeats exactly.
#include "MediaProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class EventSoundProgram : public MediaProgram
{
	protected:
		// A game folder with main.lua and beep.wav (1 kHz for 0.25 s).
		std::string Game( const std::string& main )
		{
			return MediaProgram::Game( main, { { "beep.wav", SoundFiles::kWav, { { 1000.0, 0.25 } } } } );
		}
};

// The beep is heard from 1.0 s for its length; its completion reaches the listener in the
// first frame after it ends (frame times are multiples of 1000/30 ms); a missing file warns
// and answers nil.
TEST_F( EventSoundProgram, BeepPlaysOnTimeAndCompletesInTheNextFrame )
{
	std::string game = Game( R"LUA(
print("missing", media.newEventSound("missing.wav"))
timer.performWithDelay(1000, function()
	local s = media.playEventSound("beep.wav", function(e) print("completion", e.name, string.format("%.1f", system.getTimer())) end)
	print("played", type(s), system.getTimer())
end)
)LUA" );
	ProgramRunner::Result result;
	SoundFiles::Mix mix = Run( game, 60, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "lumora: WARNING: main.lua:2: failed to create event sound 'missing.wav'\n"
		"missing\tnil\n"
		"played\tuserdata\t1000\n"
		"completion\tcompletion\t1266.7\n", result.out );

	ASSERT_FALSE( mix.Empty() );
	long first = mix.FirstSounding( 100 );
	EXPECT_GE( first, mix.At( 1.0 ) );
	EXPECT_LE( first, mix.At( 1.0 ) + kPeriod );
	long last = mix.LastSounding( 100 );
	EXPECT_NEAR( (double)last, (double)mix.At( 1.25 ), (double)kPeriod );
	EXPECT_NEAR( 1000.0, mix.Frequency( first, last ), 10.0 );
}

// Replaying a sound with a new listener answers the same userdata and calls only the new
// listener; a sound collected while it plays still completes; one collected while idle
// goes at once (the sanitizer build ends the run on any use after free).
TEST_F( EventSoundProgram, ReleasedSoundsLiveUntilTheyComplete )
{
	std::string game = Game( R"LUA(
local idle = media.newEventSound("beep.wav", function() print("idle called") end)
idle = nil
collectgarbage()
local s = media.newEventSound("beep.wav", function() print("old listener") end)
print("same", media.playEventSound(s, function(e) print("new listener", e.name) end) == s)
s = nil
collectgarbage()
collectgarbage()
timer.performWithDelay(500, function()
	media.playEventSound("beep.wav", { completion = function(self, e) print("table listener", e.name) end })
	collectgarbage()
end)
timer.performWithDelay(1000, function() collectgarbage() print("done") end)
)LUA" );
	ProgramRunner::Result result;
	SoundFiles::Mix mix = Run( game, 40, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	EXPECT_EQ( "same\ttrue\nnew listener\tcompletion\ntable listener\tcompletion\ndone\n", result.out );
	EXPECT_NEAR( (double)mix.FirstSounding( 100 ), 0.0, (double)kPeriod );
	EXPECT_NEAR( (double)mix.FirstSounding( 100, mix.At( 0.4 ) ), (double)mix.At( 0.5 ), (double)kPeriod );
}

// A sound collected inside its own completion (by its listener, or by the collection that
// follows a listener error, also when a listener table's lookup lets go of it) lives until
// the completion is over; one played again from there lives until that play completes.
TEST_F( EventSoundProgram, SoundsCollectedInsideTheirOwnCompletion )
{
	std::string game = Game( R"LUA(
Runtime:addEventListener("unhandledError", function(e) print("error", (e.errorMessage:match("listener failed") or e.errorMessage:match("attempt to call[^\n]*"))) return true end)
a = media.playEventSound("beep.wav", function(e) a = nil collectgarbage() print("collected in listener") end)
timer.performWithDelay(300, function()
	b = media.playEventSound("beep.wav", function(e) b = nil error("listener failed") end)
end)
timer.performWithDelay(600, function()
	c = media.playEventSound("beep.wav", setmetatable({}, { __index = function() c = nil end }))
end)
timer.performWithDelay(900, function()
	d = media.playEventSound("beep.wav", function(e)
		print("first")
		media.playEventSound(d, function() print("second") collectgarbage() end)
		d = nil
		collectgarbage()
	end)
end)
timer.performWithDelay(1700, function() collectgarbage() print("done") end)
)LUA" );
	ProgramRunner::Result result;
	Run( game, 60, result );
	ASSERT_EQ( 0, result.status ) << result.err;
	// The game's own lines (the reports of the errors, "lumora: ..." lines, left out).
	std::string printed;
	for ( size_t at = 0, end; at < result.out.size(); at = end + 1 )
	{
		end = result.out.find( '\n', at );
		if ( std::string::npos == end ) { end = result.out.size(); }
		if ( 0 != result.out.compare( at, 8, "lumora: " ) ) { printed += result.out.substr( at, end - at ) + "\n"; }
	}
	EXPECT_EQ( "collected in listener\nerror\tlistener failed\nerror\tattempt to call a nil value\nfirst\nsecond\ndone\n",
		printed ) << result.err;
}

} // namespace
