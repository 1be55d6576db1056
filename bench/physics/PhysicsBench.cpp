// 1000 boxes falling onto a floor, stepped at 60 steps per second through the physics kit
// adapter: the time of one step (reported per iteration, in milliseconds). The boxes start
// in a loose grid above the floor; the measured steps are those of the first seconds, while
// they fall, land and pile up.
#include "Physics/Rtt_PhysicsKit.h"

#include <benchmark/benchmark.h>

namespace
{

using Rtt::PhysicsKit;

void
FallingBoxes( benchmark::State& state )
{
	const int count = (int)state.range( 0 );
	const int columns = 40;
	PhysicsKit kit( 0.0f, 9.8f, true );
	char owner = 0;
	b2Body* floor = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 20.0f, 0.0f, &owner );
	kit.AddBox( floor, PhysicsKit::DefaultFixture(), 30.0f, 0.5f, { 0.0f, 0.0f }, 0.0f );
	for ( int i = 0; i < count; ++i )
	{
		float x = -20.0f + ( i % columns ) * 1.0f + ( ( i / columns ) % 2 ) * 0.3f;
		float y = 18.0f - ( i / columns ) * 1.1f;
		b2Body* box = kit.CreateBody( PhysicsKit::kDynamicBody, x, y, 0.0f, &owner );
		kit.AddBox( box, PhysicsKit::DefaultFixture(), 0.35f, 0.35f, { 0.0f, 0.0f }, 0.0f );
	}

	int steps = 0;
	for ( auto _ : state )
	{
		kit.Step( 1.0f / 60.0f, 8, 3 );
		++steps;
	}
	state.counters["bodies"] = kit.GetBodyCount();
	state.counters["steps"] = steps;
}

} // namespace

BENCHMARK( FallingBoxes )->Arg( 1000 )->Iterations( 600 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
