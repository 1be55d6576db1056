// Physics games end to end through the lumora program: a dropped body follows the closed
// form of the fixed-step integration, the library's guards and argument checks, the
// velocity threshold and the time to sleep, inputs the rigid-body library cannot take,
// bodies and their properties, collision events, joints, ray casts and region queries,
// sensors flipped inside listeners, outlines of either winding and the warnings of calls
// that cannot do what they ask.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

const std::string kGames = std::string( LUMORA_TEST_DATA ) + "/games/";
const std::string kExpected = std::string( LUMORA_TEST_DATA ) + "/expected/";

class PhysicsGames : public ProgramRunner::LumoraProgram
{
	protected:
		Result Run( const std::string& game, int frames )
		{
			return Lumora( { "--headless", "--frames", std::to_string( frames ), kGames + game } );
		}
};

// After n steps of dt from rest, semi-implicit Euler puts a body at g dt² n(n+1)/2 metres.
TEST_F( PhysicsGames, ADroppedBodyFollowsTheClosedForm )
{
	const int frames = 60;
	Result r = Run( "drop", frames );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	std::istringstream lines( r.out );
	const double g = 9.8, dt = 1.0 / 60.0;
	int n = 0, frame = 0;
	double y = 0.0;
	while ( lines >> frame >> y )
	{
		++n;
		ASSERT_EQ( n, frame );
		// One fixed step per frame: frame n has taken n steps.
		double metres = g * dt * dt * n * ( n + 1 ) / 2.0;
		EXPECT_NEAR( metres * 30.0, y, 1e-4 * metres * 30.0 + 1e-5 ) << "frame " << n;
	}
	EXPECT_EQ( frames, n );
}

// A ball on a pivot swings with the period of the physical pendulum's closed form.
TEST_F( PhysicsGames, APendulumOnAPivotSwingsWithTheClosedFormPeriod )
{
	Result r = Run( "pendulum", 1200 );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	std::istringstream lines( r.out );
	std::string word;
	double t = 0.0, first = -1.0, last = 0.0;
	int crossings = 0;
	while ( lines >> word >> t )
	{
		ASSERT_EQ( "crossing", word );
		if ( first < 0.0 ) { first = t; }
		last = t;
		++crossings;
	}
	ASSERT_GE( crossings, 3 );
	// Arm d = 5 m, ball radius 1/6 m: T = 2 pi sqrt( ( d² + r²/2 ) / ( g d ) ), with the
	// 5-degree amplitude's lengthening (1 + θ²/16).
	const double pi = 3.141592653589793, d = 5.0, radius = 1.0 / 6.0, g = 9.8;
	const double amplitude = 5.0 * pi / 180.0;
	const double expected = 2.0 * pi * std::sqrt( ( d * d + radius * radius / 2.0 ) / ( g * d ) )
		* ( 1.0 + amplitude * amplitude / 16.0 );
	const double period = ( last - first ) / ( crossings - 1 );
	EXPECT_NEAR( expected, period, 0.02 * expected );
}

// Joints made and read in coroutines: each answer is the joint itself, on the coroutine's
// stack (every kind, the gear joint's getters, two thousand in one coroutine), with nothing
// leaked or overwritten.
TEST_F( PhysicsGames, JointsMadeInCoroutinesAreAnsweredToTheCoroutine )
{
	Result r = Run( "coroutines", 3 );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "coroutines.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( PhysicsGames, LogsMatchTheExpectedRuns )
{
	struct Case
	{
		const char* game;
		int frames;
	};
	const Case cases[] =
	{
		// Guard and argument messages, in the order of the calls.
		{ "guards", 2 },
		// Bounces with the default velocity threshold, none with 100 m/s.
		{ "bounce", 200 },
		// Asleep at frame 30 with 0.5 s, 121 with 2 s, never without sleeping.
		{ "sleep", 500 },
		// Refused inputs: messages, no abort.
		{ "degenerate", 4 },
		// Every element kind by its mass, body types, property round trips, methods and
		// collision filters.
		{ "bodies", 61 },
		// A ball landing on a floor: "began" to the floor, the ball, then the Runtime; the
		// locked guards inside the listener; pre- and post-collision with positive
		// impulses; "ended" handled by the floor and seen by no one else; a kept contact
		// object answering nil.
		{ "collision", 64 },
		// Default friction 0.3 and bounce 0.5 mixed in a contact; a contact disabled in
		// preCollision and a shared negative group let objects pass; positions averaged
		// in content coordinates (the middle of a box's bottom edge).
		{ "contacts", 90 },
		// A line's own body: a static chain that holds balls on both of its sides.
		{ "lines", 121 },
		// Elements shifted by the object's anchor, except a circle or box with its own
		// centre; the shift is the same for every element of one call.
		{ "anchors", 2 },
		// Every joint kind with its keys in content units and degrees, writes of the wrong
		// kind ignored, refused arguments, a rope held at its length, joints gone with
		// removeSelf, with their bodies and with the world.
		{ "joints", 61 },
		// Motors at 90: a pivot and a wheel turn 90 degrees a second, which jointSpeed reads;
		// a piston slides 90 content units a second.
		{ "motors", 70 },
		// Ray casts of each behaviour in order, category masks, rays that hit nothing,
		// reflections and region queries.
		{ "rays", 2 },
		// Particle systems: refused definitions (no world, radius or density 0, no image),
		// the property table and its refused writes, group shapes (an outline's convex
		// pieces filled once), destruction in a box answering the count, region queries
		// that move particles, ray casts of each behaviour, an impulse and a force moving a
		// particle by the closed form, lifetimes gone after 15 and 30 frames, one draw of two triangles a
		// particle, particle collisions began and ended delivered to the floor, the system
		// and the Runtime (only for listening particles; a system removed by its own
		// listener), and a system whose world has stopped answering nil and errors.
		{ "particles", 62 },
		// Sensor flags flipped inside "began", "ended", pre- and post-collision listeners,
		// both ways at once: a trigger made solid holds the ball, a floor made a sensor
		// lets it through, and a sensor already touched turning solid ends nothing.
		{ "sensorflip", 151 },
		// Huge finite values for every shape kind, the scale, the time step and scale,
		// joints, forces and velocities: refused with messages, and the world goes on.
		{ "extremes", 61 },
		// Stars, cogs and an L traced either way round: bodies of the same mass.
		{ "windings", 1 },
		// Time scales refused with a warning, a particle group too large, a body without
		// fixtures refused, a body moved inside its collision listener (one warning).
		{ "silent", 121 },
		// A failed addBody leaves no body: its object stays put and can take a body
		// later; code run by the element tables cannot stop the world under the builder.
		{ "failedbody", 91 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.game );
		Result r = Run( c.game, c.frames );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + c.game + ".log" ), r.out );
		EXPECT_EQ( "", r.err );
	}
}

// Round outlines as graphics.newOutline answers them (image pixels, 0 .. 2R) with as many
// points as addBody takes: each gives a round body, which rays from eight directions meet
// at its radius (within a pixel: the kit merges points it cannot tell apart, and its
// polygons carry a skin). An outline that makes no fixture makes addBody answer false with
// an error, and the object gets no body.
TEST_F( PhysicsGames, DenseRoundOutlinesGetTheirShape )
{
	const std::string game = MakeDir( "outlines" );
	ProgramRunner::WriteText( game + "/main.lua", R"LUA(
		local physics = require( "physics" )
		physics.start()
		physics.setGravity( 0, 0 )
		local R = 100
		for _, count in ipairs( { 64, 1024, 2048 } ) do
			local points = {}
			for i = 0, count - 1 do
				local a = 2 * math.pi * i / count
				points[#points + 1] = R + R * math.cos( a )
				points[#points + 1] = R + R * math.sin( a )
			end
			local o = display.newRect( 160, 240, 2 * R, 2 * R )
			local made = physics.addBody( o, "static", { outline = points } )
			local reached = {}
			for k = 0, 7 do
				local a = math.pi * k / 4
				local hits = physics.rayCast( 160 + 150 * math.cos( a ), 240 + 150 * math.sin( a ), 160, 240, "closest" )
				local h = hits and hits[1]
				reached[#reached + 1] = h and string.format( "%.0f", math.sqrt( ( h.position.x - 160 ) ^ 2
					+ ( h.position.y - 240 ) ^ 2 ) ) or "missed"
			end
			print( count, made, table.concat( reached, " " ) )
			display.remove( o )
		end
		local flat = display.newRect( 160, 240, 100, 100 )
		print( "collinear", physics.addBody( flat, "static", { outline = { 0, 0, 50, 50, 100, 100, 50, 50 } } ),
			flat.bodyType )
	)LUA" );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );
	EXPECT_EQ(
		"64\ttrue\t100 100 100 100 100 100 100 100\n"
		"1024\ttrue\t100 100 100 100 100 100 100 100\n"
		"2048\ttrue\t100 100 100 100 100 100 100 100\n"
		"lumora: ERROR: main.lua:27: physics.addBody() : invalid \"outline\"\n"
		"lumora: ERROR: main.lua:27: physics.addBody() made no fixture: the object gets no body\n"
		"collinear\tfalse\tnil\n", r.out );
}

} // namespace
