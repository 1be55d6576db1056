// 5000 water particles settling in a box, stepped at 60 steps per second through the
// physics kit: the time of one step (reported per iteration, in milliseconds). The water
// starts as one block above the floor of an open box a little wider than the block; the
// measured steps are those of its first seconds, while it falls, splashes and settles.
#include "Physics/Rtt_ParticleSystem.h"
#include "Physics/Rtt_PhysicsKit.h"

#include <benchmark/benchmark.h>

namespace
{

using Rtt::ParticleSystem;
using Rtt::ParticleSystemDef;
using Rtt::PhysicsKit;

void
WaterSettlingInABox( benchmark::State& state )
{
	const int wanted = (int)state.range( 0 );
	PhysicsKit kit( 0.0f, 9.8f, true );
	char owner = 0;
	b2Body* box = kit.CreateBody( PhysicsKit::kStaticBody, 0.0f, 0.0f, 0.0f, &owner );
	// Floor and walls of a box 12 m wide and 10 m high.
	kit.AddBox( box, PhysicsKit::DefaultFixture(), 6.5f, 0.5f, { 0.0f, 10.5f }, 0.0f );
	kit.AddBox( box, PhysicsKit::DefaultFixture(), 0.5f, 6.0f, { -6.5f, 5.0f }, 0.0f );
	kit.AddBox( box, PhysicsKit::DefaultFixture(), 0.5f, 6.0f, { 6.5f, 5.0f }, 0.0f );

	ParticleSystemDef def;
	def.radius = 0.05f;
	ParticleSystem* system = ParticleSystem::Create( kit, def );
	// A square block of the requested count at the default spacing (0.75 diameter).
	const float stride = 0.75f * 2.0f * def.radius;
	int side = 1;
	while ( side * side < wanted ) { ++side; }
	ParticleSystem::GroupDef group;
	group.transform.position = { 0.0f, 9.0f - 0.5f * side * stride };
	const ParticleSystem::Shape block = ParticleSystem::Shape::Box( 0.5f * side * stride, 0.5f * side * stride );
	system->CreateGroup( group, &block, 1 );

	int steps = 0;
	for ( auto _ : state )
	{
		kit.Step( 1.0f / 60.0f, 8, 3 );
		++steps;
	}
	state.counters["particles"] = system->GetCount();
	state.counters["steps"] = steps;
}

} // namespace

BENCHMARK( WaterSettlingInABox )->Arg( 5000 )->Iterations( 600 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
