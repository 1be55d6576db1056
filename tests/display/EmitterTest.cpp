// Particle emitters made by display.newEmitter in a runtime with a manual clock: emission
// timing, gravity and radial motion, retirement, the frame-time cap, start, stop, pause,
// duration, the absolute-position settings, and what one frame draws. Every frame lasts
// 1/8 s (the display's frame time has whole milliseconds), so the expected positions are
// exact in floating point.
#include "DisplayTestSupport.h"

#include "Display/Objects/Rtt_EmitterObject.h"
#include "Display/Objects/Rtt_EmitterParticles.h"
#include "Lua/Rtt_LuaProxy.h"

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace Rtt;
using namespace DisplayTest;

namespace
{

const double kFrameMilliseconds = 125.0;

class EmitterTest : public DisplayFixture
{
	protected:
		void SetUp() override
		{
			DisplayFixture::SetUp();
			std::ifstream in( std::string( LUMORA_SOURCE_DIR ) + "/tests/app/data/games/emitters/dot.png", std::ios::binary );
			std::ofstream( fResourceDir + "/dot.png", std::ios::binary ) << in.rdbuf();
			std::ofstream( fResourceDir + "/config.lua" ) << "application = { content = { width = 320, height = 480 } }";
			fRuntime.reset( new Runtime( *fPlatform ) );
			ASSERT_NE( nullptr, fRuntime->GetDisplay() );
			fRuntime->SetFlags( Runtime::kIsUsingPlainFiles, true );
			fRuntime->LoadApplication( Runtime::LoadParameters() );
		}

		TestRenderer& Renderer() { return *static_cast< TestRenderer* >( GetDisplay().GetRenderer() ); }

		// The emitter in the global name.
		EmitterObject* Emitter( const char* name )
		{
			lua_getglobal( L(), name );
			EmitterObject* e = dynamic_cast< EmitterObject* >( LuaProxy::ToObject( L(), -1 ) );
			lua_pop( L(), 1 );
			return e;
		}

		// Runs frames of the given length: the update (updatables, enterFrame), then the render.
		void Frames( int count, double milliseconds = kFrameMilliseconds )
		{
			for ( int i = 0; i < count; i++ )
			{
				fPlatform->GetClock().AdvanceTicks( HostClock::MillisecondsToTicks( milliseconds ) );
				GetDisplay().Update();
				GetDisplay().Render();
			}
		}

		// Stage position of particle i (the centre of its quad).
		static Vertex2 At( const EmitterObject& e, S32 i )
		{
			const Geometry::CompactVertex* v = e.GetRenderData().fGeometry->GetCompactVertexData()
				+ EmitterParticles::kVerticesPerParticle * i;
			// Vertices 0 and 1 are opposite corners (bottom-left, top-right).
			return Vertex2{ 0.5f * ( v[0].x + v[1].x ), 0.5f * ( v[0].y + v[1].y ) };
		}
};

// maxParticles 4 over a 4 s life: one particle a second, emitted once the counter exceeds
// that (in the 9th frame, the 17th, ...); speed 64 along x, gravity 32 down.
const char* const kGravity =
	"{ textureFileName = 'dot.png', maxParticles = 4, particleLifespan = 4, speed = 64, angle = 0,"
	" gravityy = 32, startParticleSize = 8, finishParticleSize = 8, duration = -1,"
	" startColorRed = 1, startColorGreen = 0.5, startColorAlpha = 1, finishColorRed = 1, finishColorGreen = 0.5,"
	" finishColorAlpha = 1, blendFuncSource = 1, blendFuncDestination = 771 }";

TEST_F( EmitterTest, GravityModeEmitsAtItsRateAndMovesByTheUpdateRules )
{
	Run( std::string( "e = display.newEmitter( " ) + kGravity + " ); e.x, e.y = 100, 100" );
	EmitterObject* e = Emitter( "e" );
	ASSERT_NE( nullptr, e );

	// After n updates: velocity (64, 32 n dt) = (64, 4n); x = 8n, y = n(n + 1) / 4.
	auto expect = [&]( S32 i, int n )
	{
		SCOPED_TRACE( "particle " + std::to_string( i ) + " after " + std::to_string( n ) + " updates" );
		const Vertex2 p = At( *e, i );
		EXPECT_FLOAT_EQ( 100.0f + 8.0f * n, p.x );
		EXPECT_FLOAT_EQ( 100.0f + n * ( n + 1 ) / 4.0f, p.y );
	};
	Frames( 8 );
	EXPECT_EQ( 0, e->GetParticleCount() ) << "the counter reached 1 s but did not exceed it";
	Frames( 1 );
	ASSERT_EQ( 1, e->GetParticleCount() );
	expect( 0, 1 );
	Frames( 11 ); // frame 20
	ASSERT_EQ( 2, e->GetParticleCount() );
	expect( 0, 12 );
	expect( 1, 4 );
	Frames( 20 ); // frame 40: the first particle's 32nd update ends its 4 s life
	ASSERT_EQ( 3, e->GetParticleCount() );
	// The last particle took the dead one's place.
	expect( 0, 8 );
	expect( 1, 24 );
	expect( 2, 16 );

	// One indexed draw of every live particle's two triangles, with the table's blend factors.
	const std::vector< RenderTest::RecordedCall >& calls = Renderer().lastFrame;
	std::vector< int64_t > draws, blends;
	for ( const RenderTest::RecordedCall& c : calls )
	{
		if ( RenderTest::RecordedCall::kDraw == c.op || RenderTest::RecordedCall::kDrawIndexed == c.op )
		{
			draws.insert( draws.end(), { c.op, c.b, c.c } );
		}
		if ( RenderTest::RecordedCall::kSetBlendFunction == c.op ) { blends = { c.a, c.b, c.c, c.d }; }
	}
	EXPECT_EQ( ( std::vector< int64_t >{ RenderTest::RecordedCall::kDrawIndexed, 18, Geometry::kIndexedTriangles } ), draws );
	EXPECT_EQ( 12u, e->GetRenderData().fGeometry->GetVerticesUsed() );
	EXPECT_EQ( ( std::vector< int64_t >{ BlendMode::kOne, BlendMode::kOneMinusSrcAlpha, BlendMode::kOne,
		BlendMode::kOneMinusSrcAlpha } ), blends );
	// A legacy square of side 8 in the start colour, premultiplied by the object's alpha.
	const Geometry::CompactVertex* v = e->GetRenderData().fGeometry->GetCompactVertexData();
	EXPECT_FLOAT_EQ( 8.0f, v[1].x - v[0].x );
	EXPECT_FLOAT_EQ( -8.0f, v[1].y - v[0].y );
	EXPECT_EQ( ( std::vector< int >{ 255, 127, 0, 255 } ), ( std::vector< int >{ v[0].rs, v[0].gs, v[0].bs, v[0].as } ) );
	// Bottom-left, top-right, top-left, bottom-right, as two triangles over the first three
	// and over bottom-left, bottom-right, top-right.
	EXPECT_EQ( ( std::vector< int >{ 0, 65535, 65535, 0, 0, 0, 65535, 65535 } ),
		( std::vector< int >{ v[0].u, v[0].v, v[1].u, v[1].v, v[2].u, v[2].v, v[3].u, v[3].v } ) );
	EXPECT_FLOAT_EQ( v[0].x, v[2].x );
	EXPECT_FLOAT_EQ( v[1].x, v[3].x );
	const Geometry::Index* index = e->GetRenderData().fGeometry->GetIndexData();
	EXPECT_EQ( ( std::vector< int >{ 0, 1, 2, 0, 3, 1, 4, 5, 6, 4, 7, 5 } ),
		( std::vector< int >( index, index + 12 ) ) );
}

TEST_F( EmitterTest, RadialModeSpiralsFromTheMaximumToTheMinimumRadius )
{
	// One particle a second (in the 9th frame); it turns 90 degrees a second while its radius
	// shrinks from 64 to 0 over its 2 s life.
	Run( "e = display.newEmitter( { textureFileName = 'dot.png', emitterType = 1, maxParticles = 2,"
		" particleLifespan = 2, maxRadius = 64, minRadius = 0, rotatePerSecond = 90, angle = 0,"
		" startParticleSize = 4, startColorAlpha = 1, duration = -1 } ); e.x, e.y = 160, 240" );
	EmitterObject* e = Emitter( "e" );
	ASSERT_NE( nullptr, e );
	Frames( 8 );
	EXPECT_EQ( 0, e->GetParticleCount() );
	Frames( 1 + 3 );
	ASSERT_EQ( 1, e->GetParticleCount() );
	// 4 updates (0.5 s): angle 45 degrees, radius 64 - 16.
	const float angle = 0.25f * 3.14159265f, radius = 48.0f;
	const Vertex2 p = At( *e, 0 );
	EXPECT_NEAR( 160.0f - std::cos( angle ) * radius, p.x, 1e-3 );
	EXPECT_NEAR( 240.0f - std::sin( angle ) * radius, p.y, 1e-3 );
}

TEST_F( EmitterTest, AFrameLongerThanASecondCountsAsAThirtiethOfASecond )
{
	// One particle every 0.25 s, living 4 s: a frame of t seconds emits the particles whose
	// times the counter passes (strictly).
	const struct { const char* name; double milliseconds; S32 count; } cases[] =
	{
		{ "two seconds count as 1/30 s", 2000.0, 0 },
		{ "one second exactly is kept", 1000.0, 3 },
		{ "a second and a bit is cut", 1001.0, 0 },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		Run( "e = display.newEmitter( { textureFileName = 'dot.png', maxParticles = 16, particleLifespan = 4,"
			" startParticleSize = 4, duration = -1 } )" );
		EmitterObject* e = Emitter( "e" );
		ASSERT_NE( nullptr, e );
		Frames( 1, c.milliseconds );
		EXPECT_EQ( c.count, e->GetParticleCount() );
		Run( "e:removeSelf()" );
	}
}

TEST_F( EmitterTest, StartStopPauseAndDurationChangeTheEmission )
{
	Run( std::string( "e = display.newEmitter( " ) + kGravity + " )" );
	EmitterObject* e = Emitter( "e" );
	ASSERT_NE( nullptr, e );
	Frames( 9 );
	ASSERT_EQ( 1, e->GetParticleCount() );

	// Paused: nothing moves and nothing is emitted, however long.
	Run( "e:pause()" );
	EXPECT_EQ( "paused", Eval( "e.state" ) );
	const Vertex2 before = At( *e, 0 );
	Frames( 20 );
	EXPECT_EQ( 1, e->GetParticleCount() );
	EXPECT_FLOAT_EQ( before.x, At( *e, 0 ).x );
	// Started from paused: the particle carries on where it was.
	Run( "e:start()" );
	EXPECT_EQ( "playing", Eval( "e.state" ) );
	Frames( 8 );
	EXPECT_EQ( 2, e->GetParticleCount() );
	EXPECT_FLOAT_EQ( before.x + 64.0f, At( *e, 0 ).x );

	// Stopped: no emission, but the live particles move on until they die.
	Run( "e:stop()" );
	EXPECT_EQ( "stopped", Eval( "e.state" ) );
	Frames( 10 );
	EXPECT_EQ( 2, e->GetParticleCount() );
	EXPECT_FLOAT_EQ( before.x + 144.0f, At( *e, 0 ).x );
	// Started from stopped: every particle is gone at the next update and emission begins
	// again from an empty counter.
	Run( "e:start()" );
	Frames( 1 );
	EXPECT_EQ( 0, e->GetParticleCount() );
	Frames( 7 );
	EXPECT_EQ( 0, e->GetParticleCount() );
	Frames( 1 );
	EXPECT_EQ( 1, e->GetParticleCount() );

	// A duration of 0.5 s stops the emitter once more than that has passed (the 5th frame).
	Run( std::string( "d = display.newEmitter( " ) + kGravity + " ); d.duration = 0.5" );
	Frames( 4 );
	EXPECT_EQ( "playing", Eval( "d.state" ) );
	Frames( 1 );
	EXPECT_EQ( "stopped", Eval( "d.state" ) );
	// Assigning the state changes nothing.
	Run( "d.state = 'playing'" );
	EXPECT_EQ( "stopped", Eval( "d.state" ) );
}

TEST_F( EmitterTest, AbsolutePositionDecidesWhatLiveParticlesFollow )
{
	// Each emitter sits in its own group; after the first particle is born, the emitter moves
	// by (30, 0) inside its group and the group by (0, 50).
	const struct { const char* name; const char* setting; float dx, dy; const char* read; } cases[] =
	{
		{ "false: where they were born", "false", 0.0f, 0.0f, "false" },
		{ "true: with the emitter", "true", 30.0f, 50.0f, "false" },
		{ "a parent group: with the group", "g", 0.0f, 50.0f, "true" },
		{ "a group that is no parent: as false", "other", 0.0f, 0.0f, "false" },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		Run( std::string( "g = display.newGroup(); other = display.newGroup(); e = display.newEmitter( " ) + kGravity
			+ " ); g:insert( e ); e.absolutePosition = " + c.setting );
		EXPECT_EQ( c.read, Eval( "e.absolutePosition == g" ) );
		EmitterObject* e = Emitter( "e" );
		ASSERT_NE( nullptr, e );
		Frames( 9 );
		ASSERT_EQ( 1, e->GetParticleCount() );
		const Vertex2 born = At( *e, 0 );
		Run( "e.x = e.x + 30; g.y = g.y + 50" );
		Frames( 1 );
		// The second update moves the particle by (8, 6/4 - 2/4) in its own space.
		const Vertex2 now = At( *e, 0 );
		EXPECT_FLOAT_EQ( born.x + 8.0f + c.dx, now.x );
		EXPECT_FLOAT_EQ( born.y + 1.0f + c.dy, now.y );
		Run( "g:removeSelf(); other:removeSelf()" );
	}
}

TEST_F( EmitterTest, MappingsFollowTheEmittersScaleByTheirRules )
{
	// An emitter scaled (2, 1) whose particles are 8 wide: the width and height of the quad.
	const struct { const char* mapping; float width, height; } cases[] =
	{
		{ "'legacy'", 8.0f, 8.0f },
		{ "'rescale'", 16.0f, 8.0f },
		{ "'rescaleX'", 16.0f, 16.0f },
		{ "'rescaleY'", 8.0f, 8.0f },
		{ "'rescaleMin'", 8.0f, 8.0f },
		{ "'rescaleMax'", 16.0f, 16.0f },
		{ "'rescaleMean'", 18.0f, 8.0f }, // x scaled by 1.5² / 2
		{ "'no such name'", 16.0f, 8.0f },
		{ "true", 16.0f, 8.0f },
		{ "nil", 8.0f, 8.0f }, // the display default
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.mapping );
		Run( std::string( "e = display.newEmitter( { textureFileName = 'dot.png', maxParticles = 1, particleLifespan = 1,"
			" startParticleSize = 8, finishParticleSize = 8, duration = -1, emitterMapping = " ) + c.mapping
			+ " } ); e.x, e.y = 100, 100; e.xScale = 2" );
		EmitterObject* e = Emitter( "e" );
		ASSERT_NE( nullptr, e );
		Frames( 9 );
		ASSERT_EQ( 1, e->GetParticleCount() );
		// Vertex 0 is the bottom-left corner, vertex 1 the top-right one.
		const Geometry::CompactVertex* v = e->GetRenderData().fGeometry->GetCompactVertexData();
		EXPECT_FLOAT_EQ( c.width, v[1].x - v[0].x );
		EXPECT_FLOAT_EQ( c.height, v[0].y - v[1].y );
		Run( "e:removeSelf()" );
	}
}

TEST_F( EmitterTest, BadTablesAreRefusedOrCorrected )
{
	const struct { const char* name; const char* table; const char* result; } cases[] =
	{
		{ "no texture name", "{ maxParticles = 2 }", "false ERROR: invalid EmitterObject" },
		{ "a missing texture", "{ textureFileName = 'none.png' }", "nil" },
		{ "not a table", "5", "false ERROR: invalid EmitterObject" },
		{ "a cycle", "( function() local t = { textureFileName = 'dot.png' } t.t = t return t end )()",
			"false ERROR: invalid EmitterObject" },
		{ "zero maxParticles becomes 1", "{ textureFileName = 'dot.png' }", "true 1 0.05" },
		{ "negative maxParticles becomes 1", "{ textureFileName = 'dot.png', maxParticles = -5 }", "true 1 0.05" },
		{ "huge maxParticles is limited", "{ textureFileName = 'dot.png', maxParticles = 1e300, particleLifespan = 1 }",
			"true 65536 1" },
		{ "NaN maxParticles becomes 1", "{ textureFileName = 'dot.png', maxParticles = 0/0, particleLifespan = 1 }",
			"true 1 1" },
		{ "wrong types read as 0", "{ textureFileName = 'dot.png', maxParticles = '7', particleLifespan = {} }",
			"true 1 0.05" },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.name );
		Run( std::string( "ok, x = pcall( display.newEmitter, " ) + c.table + " )\n"
			"result = ok and x == nil and 'nil'"
			" or ok and ( 'true ' .. x.maxParticles .. ' ' .. string.format( '%g', x.particleLifespan ) )"
			" or ( 'false ' .. tostring( x ) )\n"
			"if ok and x then x:removeSelf() end" );
		EXPECT_EQ( c.result, Eval( "result" ) );
	}
}

} // namespace

// The particles' colour bytes are the geometry's own colour rule (channel x 255, truncated)
// for every colour and object alpha, at the steps where rounding could part them.
TEST( EmitterParticlesColour, BytesMatchTheGeometrysColourRule )
{
	float k[EmitterObject::kNumParameters] = {};
	k[EmitterObject::kParticleLifespan] = 1.0f;
	EmitterParticles particles;
	ASSERT_TRUE( particles.Allocate( 1 ) );
	Geometry::CompactVertex quad[EmitterParticles::kVerticesPerParticle] = {};
	Geometry::CompactVertex* const blocks[1] = { quad };
	int mismatches = 0;
	for ( float scale : { 1.0f, 0.5f, 1.0f / 3.0f, 0.7f, 0.999f } )
	{
		EmitterParticles::Placement placement;
		placement.colourScale = scale;
		for ( int i = 0; i <= 2550; ++i )
		{
			const float channel = float( i ) / 2550.0f;
			for ( int c = 0; c < 4; ++c )
			{
				// Each channel a little apart, so a swapped byte shows.
				const float value = std::min( 1.0f, channel + 0.01f * float( c ) );
				k[EmitterObject::kStartColorRed + c] = value;
				k[EmitterObject::kFinishColorRed + c] = value;
			}
			particles.ExpireAll();
			particles.Step( k, EmitterObject::kGravity, 0.0f, placement, blocks );
			particles.Emit( k, Matrix() );
			particles.Step( k, EmitterObject::kGravity, 0.0f, placement, blocks );
			ASSERT_EQ( 1, particles.GetCount() );
			Geometry::Vertex expected[1] = {};
			const float* colour = particles.Get( 0 ).color;
			Geometry::Vertex::SetColor( 1, expected, colour[0] * scale, colour[1] * scale, colour[2] * scale,
				colour[3] * scale );
			for ( const Geometry::CompactVertex& v : quad )
			{
				const bool same = v.rs == expected[0].rs && v.gs == expected[0].gs && v.bs == expected[0].bs
					&& v.as == expected[0].as;
				if ( ! same && mismatches++ < 5 )
				{
					ADD_FAILURE() << "channel " << channel << " scale " << scale << ": " << int( v.rs ) << ","
						<< int( v.gs ) << "," << int( v.bs ) << "," << int( v.as ) << " expected "
						<< int( expected[0].rs ) << "," << int( expected[0].gs ) << "," << int( expected[0].bs )
						<< "," << int( expected[0].as );
				}
			}
		}
	}
	EXPECT_EQ( 0, mismatches );
}
