// Time transforms: evaluation, parsing from Lua tables with their warnings, and pushing back.
#include "RenderTestSupport.h"

#include "renderer/Rtt_TimeTransform.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <string>

using namespace Rtt;

namespace
{

// The warnings carry this text right after "WARNING: ", so the expected messages below depend on
// it.
const char kPrefix[] = "graphics.defineEffect()";

// Each test gets a new Lua state with no standard libraries opened, so the table constructors can
// use literals and operators but no library functions.
class TimeTransformTest : public ::testing::Test
{
	protected:
		void SetUp() override { L = luaL_newstate(); }
		void TearDown() override { lua_close( L ); }

		// Evaluates a Lua table constructor and leaves the table on the stack.
		void PushTable( const char* constructor )
		{
			const std::string chunk = std::string( "return " ) + constructor;
			// A failed ASSERT leaves this helper but not the test that called it. On success the
			// stack has grown by exactly one, the table, which the caller must pop.
			ASSERT_EQ( 0, luaL_loadstring( L, chunk.c_str() ) );
			ASSERT_EQ( 0, lua_pcall( L, 0, 1, 0 ) );
			ASSERT_TRUE( lua_istable( L, -1 ) );
		}

		// Parses the table as an effect definition would.
		TimeTransform Parse( const char* constructor )
		{
			TimeTransform transform;
			PushTable( constructor );
			// Both calls find the table at index -1, so FindFunc has to leave the stack as it was.
			// The table is popped only after SetFunction, as func may point at a string it holds.
			const char* func = TimeTransform::FindFunc( L, -1, kPrefix );
			transform.SetFunction( L, -1, kPrefix, func );
			lua_pop( L, 1 );
			return transform;
		}

		// Expects the table on top of the stack and leaves it there. A missing key reads as 0,
		// because lua_tonumber turns nil into 0.
		double Field( const char* key )
		{
			lua_getfield( L, -1, key );
			const double value = lua_tonumber( L, -1 );
			lua_pop( L, 1 );
			return value;
		}

		std::string StringField( const char* key )
		{
			lua_getfield( L, -1, key );
			const char* value = lua_tostring( L, -1 );
			std::string result = value ? value : "(nil)";
			lua_pop( L, 1 );
			return result;
		}

		lua_State* L = nullptr;
};

} // anonymous namespace

TEST_F( TimeTransformTest, FunctionsGiveTheirValues )
{
	const float pi = 3.14159265f;
	// Ping-pong with range 2 climbs to 2 and falls back to 0 at time 4, so time 3 gives 4 - 3 = 1.
	// Modulo 3 of 7 leaves 1. A sine without a period takes time as radians, while period 4
	// reaches its peak at time 1; phase is added in radians.
	const struct { const char* table; float t; float expected; } cases[] =
	{
		{ "{ func = 'pingpong', range = 2 }", 3.f, 1.f },
		{ "{ func = 'pingpong', range = 2 }", 4.f, 0.f },
		{ "{ func = 'pingpong', range = 2 }", 2.f, 2.f },
		{ "{ func = 'pingpong', range = 2 }", 0.5f, 0.5f },
		{ "{ func = 'modulo', range = 0.75 }", 1.f, 0.25f },
		{ "{ func = 'modulo', range = 3 }", 7.f, 1.f },
		{ "{ func = 'sine', amplitude = 2, phase = 0 }", pi / 2.f, 2.f },
		{ "{ func = 'sine', period = 4 }", 1.f, 1.f },         // default amplitude 1, quarter period
		{ "{ func = 'sine', period = 4, phase = 1.5707963 }", 0.f, 1.f },
		{ "{ func = 'modulo' }", 2.5f, 0.5f },                 // default range 1
	};
	for ( const auto& c : cases )
	{
		RenderTest::LogCapture log;
		const TimeTransform transform = Parse( c.table );
		EXPECT_NEAR( c.expected, transform.Apply( c.t ), 1e-5f ) << c.table << " at " << c.t;
		// Valid tables, including those that rely on defaults, must not log anything.
		EXPECT_TRUE( log.Text().empty() ) << log.Text();
	}
}

TEST_F( TimeTransformTest, DefaultIsPingPongOverFifty )
{
	const TimeTransform transform;
	EXPECT_EQ( &TimeTransform::PingPong, transform.func );
	EXPECT_EQ( 50.f, transform.arg1 );
	// Past the range of 50 the value comes back down: 2 x 50 - 70 = 30.
	EXPECT_EQ( 30.f, transform.Apply( 70.f ) );

	ASSERT_TRUE( transform.Push( L ) );
	ASSERT_TRUE( lua_istable( L, -1 ) );
	EXPECT_EQ( "pingpong", StringField( "func" ) );
	EXPECT_EQ( 50.0, Field( "range" ) );
	lua_pop( L, 1 );
}

TEST_F( TimeTransformTest, InvalidParametersWarnAndFallBack )
{
	// A bad value is replaced by its default and the others are kept: with period 0 the amplitude
	// of 2 still applies, so the result at pi/2 is 2. A bad range becomes 1, giving 0.5 at time
	// 2.5. The string '5' is refused although Lua could convert it; a range of 5 would have given
	// 2.5.
	const struct
	{
		const char* table;
		const char* warning;
		float t, expected;
	}
	cases[] =
	{
		{ "{ func = 'sine', period = 0, amplitude = 2 }",
			"WARNING: graphics.defineEffect() ignoring invalid 'period' parameter for sine time transform (must be positive number)",
			3.14159265f / 2.f, 2.f },
		{ "{ func = 'modulo', range = -3 }",
			"WARNING: graphics.defineEffect() ignoring invalid 'range' parameter for modulo time transform (must be positive number)",
			2.5f, 0.5f },
		{ "{ func = 'pingpong', range = 0/0 }",
			"ignoring invalid 'range' parameter for pingpong time transform (must be positive number)",
			1.5f, 0.5f },
		{ "{ func = 'modulo', range = '5' }",
			"WARNING: graphics.defineEffect() ignoring invalid 'range' parameter for modulo time transform (expected number but got string)",
			2.5f, 0.5f },
		{ "{ func = 'sine', amplitude = {} }",
			"ignoring invalid 'amplitude' parameter for sine time transform (expected number but got table)",
			3.14159265f / 2.f, 1.f },
	};
	for ( const auto& c : cases )
	{
		RenderTest::LogCapture log;
		const TimeTransform transform = Parse( c.table );
		EXPECT_TRUE( log.Contains( c.warning ) ) << c.table << "\n" << log.Text();
		EXPECT_NEAR( c.expected, transform.Apply( c.t ), 1e-5f ) << c.table;
	}
}

TEST_F( TimeTransformTest, UnknownFunctionsChangeNothing )
{
	// Names are case-sensitive, so 'Sine' is unknown and warned about. A func that is absent or is
	// not a string gives null silently.
	const struct { const char* table; bool warns; } cases[] =
	{
		{ "{ func = 'Sine' }", true },
		{ "{ func = 'triangle' }", true },
		{ "{ func = 42 }", false },
		{ "{ range = 2 }", false },
	};
	for ( const auto& c : cases )
	{
		RenderTest::LogCapture log;
		PushTable( c.table );
		EXPECT_EQ( nullptr, TimeTransform::FindFunc( L, -1, kPrefix ) ) << c.table;
		lua_pop( L, 1 );
		EXPECT_EQ( c.warns, log.Contains( "ignoring unknown" ) ) << c.table;
	}

	RenderTest::LogCapture log;
	PushTable( "{ func = 'Sine' }" );
	TimeTransform::FindFunc( L, -1, kPrefix );
	lua_pop( L, 1 );
	EXPECT_TRUE( log.Contains( "WARNING: graphics.defineEffect() ignoring unknown Sine time transform" ) ) << log.Text();

	// Neither an unknown name nor null may touch the transform, not even to take over the valid
	// range of 2 in the table.
	TimeTransform transform;
	PushTable( "{ range = 2 }" );
	transform.SetFunction( L, -1, kPrefix, "other" );
	transform.SetFunction( L, -1, kPrefix, nullptr );
	lua_pop( L, 1 );
	EXPECT_EQ( TimeTransform(), transform );
}

TEST_F( TimeTransformTest, ModuloAndPingPongKeepTheOtherParameters )
{
	// A sine keeps its period as angular frequency in arg2: 2 pi / 2 is pi. Switching to modulo
	// overwrites arg1, the former amplitude, with the range and leaves arg2 and arg3 alone.
	TimeTransform transform = Parse( "{ func = 'sine', period = 2, phase = 0.25 }" );
	PushTable( "{ range = 4 }" );
	transform.SetFunction( L, -1, kPrefix, "modulo" );
	lua_pop( L, 1 );
	EXPECT_EQ( &TimeTransform::Modulo, transform.func );
	EXPECT_EQ( 4.f, transform.arg1 );
	EXPECT_NEAR( 3.14159265f, transform.arg2, 1e-5f );
	EXPECT_EQ( 0.25f, transform.arg3 );
}

TEST_F( TimeTransformTest, PushRoundTrips )
{
	// The sine's period goes through a division both ways, 8 to about 0.785 and back, so the
	// arguments are compared with a tolerance.
	const char* const tables[] =
	{
		"{ func = 'modulo', range = 3 }",
		"{ func = 'pingpong', range = 0.5 }",
		"{ func = 'sine', amplitude = 3, period = 8, phase = 0.5 }",
	};
	for ( const char* table : tables )
	{
		const TimeTransform original = Parse( table );
		ASSERT_TRUE( original.Push( L ) ) << table;
		const char* func = TimeTransform::FindFunc( L, -1, kPrefix );
		TimeTransform copy;
		copy.SetFunction( L, -1, kPrefix, func );
		lua_pop( L, 1 );
		EXPECT_EQ( original.func, copy.func ) << table;
		EXPECT_NEAR( original.arg1, copy.arg1, 1e-6f ) << table;
		EXPECT_NEAR( original.arg2, copy.arg2, 1e-6f ) << table;
		EXPECT_NEAR( original.arg3, copy.arg3, 1e-6f ) << table;
	}

	// Values that were left out of the table come back as explicit defaults, amplitude 1 and phase
	// 0.
	const TimeTransform sine = Parse( "{ func = 'sine', period = 8 }" );
	ASSERT_TRUE( sine.Push( L ) );
	EXPECT_EQ( "sine", StringField( "func" ) );
	EXPECT_NEAR( 8.0, Field( "period" ), 1e-5 );
	EXPECT_EQ( 1.0, Field( "amplitude" ) );
	EXPECT_EQ( 0.0, Field( "phase" ) );
	lua_pop( L, 1 );
}

TEST_F( TimeTransformTest, PushWithoutOrWithAForeignFunction )
{
	// Without a function, Apply returns the time unchanged and Push succeeds by pushing nil, which
	// the caller still has to pop.
	TimeTransform none;
	none.func = nullptr;
	EXPECT_EQ( 12.5f, none.Apply( 12.5f ) );
	const int top = lua_gettop( L );
	ASSERT_TRUE( none.Push( L ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_pop( L, 1 );

	// A function that is not one of the built-in ones has no name to write into a table. Push then
	// returns false with the stack untouched, so a caller must not pop anything.
	TimeTransform foreign;
	foreign.func = []( float t, float, float, float ) { return t * 2.f; };
	EXPECT_FALSE( foreign.Push( L ) );
	EXPECT_EQ( top, lua_gettop( L ) ) << "nothing pushed";
}
