// Physics debug drawing through the lumora program: in "hybrid" mode the scene and then the
// bodies' shapes as translucent fills in the colour of each body's state (awake, asleep,
// static, kinematic, inactive), joints and chains as opaque lines; in "debug" mode only the
// physics drawing; in "normal" mode none. A body inside a moved group is drawn over its
// display object; particles are drawn as white circles where their system's object places
// them, whatever their own colour.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using FrameProbe::Decode;
using ProgramRunner::kExpected;
using ProgramRunner::kGames;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

class PhysicsDebugDraw : public ProgramRunner::LumoraProgram
{
};

struct Rgb
{
	int r, g, b;
};

// A translucent fill of colour c (alpha 0.5) over the colour under it: the renderer blends
// premultiplied colours, so the fill adds half of c (truncated to bytes) to half of what
// is below.
Rgb
Fill( float r, float g, float b, Rgb under )
{
	auto half = []( float c, int below ) { return (int)( 0.5f * c * 255.0f ) + ( below + 1 ) / 2; };
	return Rgb{ half( r, under.r ), half( g, under.g ), half( b, under.b ) };
}

const Rgb kBlack = { 0, 0, 0 };
const Rgb kBlue = { 0, 0, 255 };
const Rgb kRed = { 255, 0, 0 };
const Rgb kJoint = { 127, 204, 204 };
const Rgb kStaticLine = { 127, 229, 127 };

bool
Near( const Rgb& expected, const std::string& actual )
{
	Rgb a = { -1, -1, -1 };
	if ( 3 != sscanf( actual.c_str(), "%d,%d,%d", &a.r, &a.g, &a.b ) ) { return false; }
	return std::abs( a.r - expected.r ) <= 1 && std::abs( a.g - expected.g ) <= 1 && std::abs( a.b - expected.b ) <= 1;
}

std::string
Text( const Rgb& c )
{
	return std::to_string( c.r ) + "," + std::to_string( c.g ) + "," + std::to_string( c.b );
}

TEST_F( PhysicsDebugDraw, BodiesAndJointsAreDrawnInTheirStateColours )
{
	const std::string hybrid = Path( "hybrid.png" ), debug = Path( "debug.png" ), normal = Path( "normal.png" );
	Result r = Lumora( { "--headless", "--frames", "6", "--size", "320x480", "--capture", "2:" + hybrid, "--capture",
		"4:" + debug, "--capture", "6:" + normal, kGames + "physicsdebug" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "physicsdebug.log" ), r.out );
	EXPECT_EQ( "", r.err );

	const struct
	{
		const char* what;
		unsigned x, y;
		Rgb hybrid, debug, normal;
	}
	probes[] = {
		{ "awake dynamic body", 45, 45, Fill( 0.95f, 0.75f, 0.5f, kBlue ), Fill( 0.95f, 0.75f, 0.5f, kBlack ), kBlue },
		{ "sleeping dynamic body", 145, 45, Fill( 0.55f, 0.55f, 0.55f, kBlue ), Fill( 0.55f, 0.55f, 0.55f, kBlack ), kBlue },
		{ "static body", 245, 45, Fill( 0.5f, 0.9f, 0.5f, kBlue ), Fill( 0.5f, 0.9f, 0.5f, kBlack ), kBlue },
		{ "kinematic circle", 45, 170, Fill( 0.5f, 0.5f, 0.9f, kBlue ), Fill( 0.5f, 0.5f, 0.9f, kBlack ), kBlue },
		{ "inactive body", 145, 165, Fill( 0.5f, 0.5f, 0.3f, kBlue ), Fill( 0.5f, 0.5f, 0.3f, kBlack ), kBlue },
		{ "static polygon", 260, 185, Fill( 0.5f, 0.9f, 0.5f, kBlue ), Fill( 0.5f, 0.9f, 0.5f, kBlack ), kBlue },
		{ "body in a moved group", 150, 410, Fill( 0.95f, 0.75f, 0.5f, kBlue ), Fill( 0.95f, 0.75f, 0.5f, kBlack ), kBlue },
		{ "moved group: the body's own position", 50, 410, kBlack, kBlack, kBlack },
		{ "pivot joint, first body to the anchor", 130, 300, kJoint, kJoint, kBlack },
		{ "pivot joint, second body to the anchor", 190, 300, kJoint, kJoint, kBlack },
		{ "chain, first link", 80, 380, kStaticLine, kStaticLine, kBlack },
		{ "chain, second link", 180, 380, kStaticLine, kStaticLine, kBlack },
		{ "particle, in its circle but off its image", 84, 460, Fill( 1.0f, 1.0f, 1.0f, kBlack ), Fill( 1.0f, 1.0f, 1.0f, kBlack ), kBlack },
		{ "particle, its image", 80, 460, Fill( 1.0f, 1.0f, 1.0f, { 0, 255, 0 } ), Fill( 1.0f, 1.0f, 1.0f, kBlack ), { 0, 255, 0 } },
		{ "particle, its simulated position", 45, 460, kBlack, kBlack, kBlack },
		{ "object without a body", 260, 300, kRed, kBlack, kRed },
		{ "background", 300, 460, kBlack, kBlack, kBlack },
	};
	const FrameProbe::Frame frames[3] = { Decode( hybrid ), Decode( debug ), Decode( normal ) };
	for ( const auto& p : probes )
	{
		SCOPED_TRACE( p.what );
		const Rgb* expected[3] = { &p.hybrid, &p.debug, &p.normal };
		for ( int i = 0; i < 3; ++i )
		{
			const std::string actual = frames[i].At( p.x, p.y );
			EXPECT_TRUE( Near( *expected[i], actual ) ) << "mode " << i << ": expected " << Text( *expected[i] )
				<< ", got " << actual;
		}
	}
}

} // namespace
