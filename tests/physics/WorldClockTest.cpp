// The world's clock on its own (no runtime): fixed steps per frame, real-time steps with the
// carried remainder, the bound after a hitch, time steps that are not positive, and the
// pause, resume and stop states.
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsWorld.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using Rtt::PhysicsKit;
using Rtt::PhysicsWorld;

const float kInterval = 1.0f / 60.0f;
const double kIntervalMs = 1000.0 / 60.0;

U32
Steps( const PhysicsWorld& world )
{
	return world.GetKit() ? world.GetKit()->GetStepCount() : 0;
}

TEST( WorldClock, RealTimeSteppingCarriesTheRemainder )
{
	PhysicsWorld world( nullptr );
	world.SetFrameInterval( kInterval );
	world.StartWorld( nullptr, false );
	world.SetTimeStep( 0.0f );

	// The first frame after the switch counts as one interval.
	double now = 1000.0;
	world.StepWorld( now );
	EXPECT_EQ( 1u, Steps( world ) );
	EXPECT_NEAR( 0.0f, world.GetTimeRemainder(), 1e-6f );

	// 2.5 intervals of real time: two steps, half an interval carried.
	now += 2.5 * kIntervalMs;
	world.StepWorld( now );
	EXPECT_EQ( 3u, Steps( world ) );
	EXPECT_NEAR( 0.5f * kInterval, world.GetTimeRemainder(), 1e-4f * kInterval );

	// A little more than another half interval completes the carried one.
	now += 0.6 * kIntervalMs;
	world.StepWorld( now );
	EXPECT_EQ( 4u, Steps( world ) );

	// A hitch of ten seconds runs a bounded number of steps.
	now += 10000.0;
	world.StepWorld( now );
	EXPECT_EQ( 4u + PhysicsWorld::kMaxStepsPerFrame, Steps( world ) );
	EXPECT_LT( world.GetTimeRemainder(), kInterval );
	now += kIntervalMs;
	world.StepWorld( now );
	EXPECT_LE( Steps( world ), 4u + PhysicsWorld::kMaxStepsPerFrame + 2u ) << "the hitch is not made up later";
}

TEST( WorldClock, FixedStepsRunOncePerFrameWhateverTheTime )
{
	struct Case
	{
		const char* what;
		float frameInterval;
		bool set; // SetTimeStep called
		float timeStep;
		float expected; // the step length
	};
	const float nan = std::numeric_limits< float >::quiet_NaN();
	const Case cases[] =
	{
		{ "default: one frame interval", kInterval, false, 0.0f, kInterval },
		{ "a given positive step", kInterval, true, 0.01f, 0.01f },
		{ "a negative step: one frame interval", kInterval, true, -1.0f, kInterval },
		{ "NaN: one frame interval", kInterval, true, nan, kInterval },
		{ "infinite: one frame interval", kInterval, true, std::numeric_limits< float >::infinity(), kInterval },
		{ "no frame interval known: the default", -1.0f, false, 0.0f, PhysicsWorld::kDefaultFrameInterval },
		{ "zero frame interval and negative step: the default", 0.0f, true, -1.0f, PhysicsWorld::kDefaultFrameInterval },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		PhysicsWorld world( nullptr );
		world.SetFrameInterval( c.frameInterval );
		world.StartWorld( nullptr, false );
		if ( c.set ) { world.SetTimeStep( c.timeStep ); }
		EXPECT_FLOAT_EQ( c.expected, world.GetTimeStep() );
		world.StepWorld( 0.0 );
		world.StepWorld( 0.0 );
		world.StepWorld( 5000.0 );
		EXPECT_EQ( 3u, Steps( world ) );
	}
}

TEST( WorldClock, RealTimeSteppingWithoutAFrameIntervalEnds )
{
	// Before the run loop there is no frame interval: real-time stepping must still end.
	PhysicsWorld world( nullptr );
	world.StartWorld( nullptr, false );
	world.SetTimeStep( 0.0f );
	world.StepWorld( 100.0 );
	world.StepWorld( 250.0 );
	EXPECT_EQ( 5u, Steps( world ) ) << "one, then 150 ms at the default interval of 1/30 s";
}

TEST( WorldClock, PauseKeepsTheWorldAndStopEndsIt )
{
	PhysicsWorld world( nullptr );
	world.SetFrameInterval( kInterval );
	world.SetVelocityIterations( 20 );
	world.StartWorld( nullptr, false );
	EXPECT_EQ( 8, world.GetVelocityIterations() ) << "a start resets the iterations";
	world.SetVelocityIterations( 20 );
	world.StepWorld( 0.0 );
	world.PauseWorld();
	EXPECT_FALSE( world.IsRunning() );
	world.StepWorld( 100.0 );
	EXPECT_EQ( 1u, Steps( world ) );
	world.StartWorld( nullptr, false );
	EXPECT_EQ( 20, world.GetVelocityIterations() ) << "resuming keeps them";
	world.StepWorld( 200.0 );
	EXPECT_EQ( 2u, Steps( world ) );
	world.StopWorld();
	EXPECT_EQ( nullptr, world.GetKit() );
	world.StepWorld( 300.0 );

	// Iterations and scale refuse what the kit cannot use.
	world.SetVelocityIterations( -3 );
	EXPECT_EQ( 1, world.GetVelocityIterations() );
	world.SetPositionIterations( 1 << 30 );
	EXPECT_EQ( PhysicsKit::kMaxIterations, world.GetPositionIterations() );
	EXPECT_FALSE( world.SetPixelsPerMeter( 0.0f ) );
	EXPECT_FALSE( world.SetPixelsPerMeter( -30.0f ) );
	EXPECT_FALSE( world.SetPixelsPerMeter( std::numeric_limits< float >::quiet_NaN() ) );
	EXPECT_FLOAT_EQ( 30.0f, world.GetPixelsPerMeter() );
	EXPECT_TRUE( world.SetPixelsPerMeter( 60.0f ) );
}

} // namespace
