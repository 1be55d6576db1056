// Sprite sequences read from Lua tables: which sheet frames their positions show, where
// they turn and loop, how many positions a finite one has, and their timing; tables that
// name no frames make no sequence.
#include "Display/Objects/Rtt_SpriteSequence.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace
{

using Rtt::SpriteSequence;

// The sequence of the table the Lua expression makes (null when none is made).
std::unique_ptr< SpriteSequence >
Parse( const char* expression )
{
	lua_State* L = luaL_newstate();
	std::string chunk = std::string( "return " ) + expression;
	EXPECT_EQ( 0, luaL_dostring( L, chunk.c_str() ) ) << expression;
	std::unique_ptr< SpriteSequence > sequence( SpriteSequence::Create( nullptr, L, -1 ) );
	lua_close( L );
	return sequence;
}

// "frame/phase ..." of the positions 0..count-1 (1-based frames; phases as letters:
// b bounce, l loop, - none).
std::string
Walk( const SpriteSequence& sequence, int count )
{
	std::string out;
	for ( int p = 0; p < count; p++ )
	{
		int phase = SpriteSequence::kNoPhase;
		const int frame = sequence.GetFrameIndex( p, phase ) + 1;
		const char mark = SpriteSequence::kBounced == phase ? 'b' : ( SpriteSequence::kLoop == phase ? 'l' : '-' );
		out += ( out.empty() ? "" : " " ) + std::to_string( frame ) + mark;
	}
	return out;
}

TEST( SpriteSequences, MapPositionsToFramesAndCountTheirPositions )
{
	struct Case
	{
		const char* table;
		long long total; // positions of a finite sequence; the cycle of a forever one
		int walk;
		const char* frames;
	};
	const Case cases[] =
	{
		{ "{ start = 1, count = 4 }", 4, 5, "1l 2- 3- 4- 4-" },
		{ "{ start = 3, count = 2, loopCount = 2 }", 4, 5, "3l 4- 3l 4- 4-" },
		{ "{ start = 1, count = 3, loopCount = -2 }", 6, 6, "1l 2- 3- 1l 2- 3-" },
		{ "{ frames = { 4, 1, 3 } }", 3, 3, "4l 1- 3-" },
		{ "{ start = 1, count = 3, loopDirection = 'bounce', loopCount = 1 }", 5, 6, "1l 2- 3b 2- 1l 1l" },
		{ "{ start = 1, count = 4, loopDirection = 'BOUNCE', loopCount = 1 }", 7, 7, "1l 2- 3- 4b 3- 2- 1l" },
		{ "{ start = 1, count = 3, loopDirection = 'bounce' }", 4, 5, "1l 2- 3b 2- 2-" },
		{ "{ start = 1, count = 3, loopDirection = 'bounce', loopCount = 2 }", 9, 9, "1l 2- 3b 2- 1l 2- 3b 2- 1l" },
		{ "{ start = 2, count = 1, loopDirection = 'bounce', loopCount = 3 }", 3, 2, "2b 2b" },
		{ "{ start = 2, count = 0 }", 1, 2, "2l 2l" },
		{ "{ frames = { 2, 5 }, loopDirection = 'sideways' }", 2, 2, "2l 5-" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.table );
		std::unique_ptr< SpriteSequence > sequence = Parse( c.table );
		ASSERT_TRUE( sequence );
		EXPECT_EQ( c.total, sequence->GetTotalPositions() );
		EXPECT_EQ( c.frames, Walk( *sequence, c.walk ) );
	}
}

TEST( SpriteSequences, TimeTheirFramesWithoutDividingByZero )
{
	struct Case
	{
		const char* table;
		bool timed;
		float timePerFrame;
		float upTo2; // ms from the start to position 2
		float third; // the third position's duration
	};
	const Case cases[] =
	{
		{ "{ start = 1, count = 4, time = 1000 }", true, 250.0f, 500.0f, 250.0f },
		{ "{ start = 1, count = 4, time = 1000.9 }", true, 250.0f, 500.0f, 250.0f },
		{ "{ start = 1, count = 3, time = 2 }", true, 2.0f / 3.0f, 4.0f / 3.0f, 2.0f / 3.0f },
		// Below one millisecond in all: advanced once per update.
		{ "{ start = 1, count = 4, time = 0.5 }", false, 0.0f, 0.0f, 0.0f },
		{ "{ start = 1, count = 4, time = -100 }", false, 0.0f, 0.0f, 0.0f },
		{ "{ start = 1, count = 4 }", false, 0.0f, 0.0f, 0.0f },
		// Per-frame times: a short table repeats its last value; below 2 counts as 1.
		{ "{ start = 1, count = 4, time = { 50, 0 } }", true, 0.0f, 51.0f, 1.0f },
		{ "{ start = 1, count = 3, time = { 30, 40, 50, 60 } }", true, 0.0f, 70.0f, 50.0f },
		// An empty time table leaves nothing to repeat: untimed.
		{ "{ start = 1, count = 4, time = {} }", false, 0.0f, 0.0f, 0.0f },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.table );
		std::unique_ptr< SpriteSequence > sequence = Parse( c.table );
		ASSERT_TRUE( sequence );
		EXPECT_EQ( c.timed, sequence->IsTimed() );
		EXPECT_FLOAT_EQ( c.timePerFrame, sequence->GetTimePerFrame() );
		EXPECT_FLOAT_EQ( c.upTo2, sequence->GetTimeUpTo( 2 ) );
		EXPECT_FLOAT_EQ( c.third, sequence->GetPositionTime( 2 ) );
	}
}

TEST( SpriteSequences, AreNotMadeFromTablesWithoutFrames )
{
	const char* const tables[] = { "{}", "{ start = 0, count = 3 }", "{ frames = {} }", "{ frames = 'abc' }", "42" };
	for ( const char* table : tables )
	{
		SCOPED_TRACE( table );
		EXPECT_FALSE( Parse( table ) );
	}
}

TEST( SpriteSequences, KeepTheirNameAndCutHugeCounts )
{
	std::unique_ptr< SpriteSequence > named = Parse( "{ name = 'run', start = 1, count = 100000, loopCount = 2 }" );
	ASSERT_TRUE( named );
	EXPECT_STREQ( "run", named->GetName() );
	EXPECT_EQ( SpriteSequence::kMaxFrames, named->GetFrameCount() );
	EXPECT_EQ( 2LL * SpriteSequence::kMaxFrames, named->GetTotalPositions() );

	std::unique_ptr< SpriteSequence > unnamed = Parse( "{ name = 7, frames = { 1 } }" );
	ASSERT_TRUE( unnamed );
	EXPECT_STREQ( "", unnamed->GetName() );
}

} // namespace
