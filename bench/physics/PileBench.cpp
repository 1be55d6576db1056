// A pile of boxes, stepped through the physics kit adapter and, beside it, by a bare
// program over the rigid-body library with the library's own sleeping: CPU milliseconds per
// step in windows of 100 steps, the ratio of the two, and how many boxes are still awake
// at the end of each window.
//
// The scene is a game's: 1000 dynamic boxes of 8 x 8 content units (friction 0.3, density
// 1, the engine's bounce of 0.5) in rows of 30, stacked above a 320 x 480 box of three
// static walls, fall into it and pile up; 60 steps per second, 30 content units per metre,
// 8 velocity and 3 position iterations, continuous physics on (the defaults of both).
//
//   bench_pile [steps=1200] [runs=3]
//
// Each run times both programs once, alternately; the figure of a window is the smallest
// of the runs (the machine is shared: the least disturbed run is the closest to the cost).
#include "Physics/Rtt_PhysicsKit.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

using Rtt::PhysicsKit;

const float kPixelsPerMeter = 30.0f;
const int kBoxes = 1000;
const int kRow = 30;
const float kBoxSize = 8.0f; // content units
const float kDt = 1.0f / 60.0f;
const int kWindow = 100;

// Where box i starts, in content units: rows of 30 with 2 units between boxes, every
// other row shifted by 3, the rows 12 units apart going up from just above the box.
void
BoxPosition( int i, float& x, float& y )
{
	const int row = i / kRow, column = i % kRow;
	x = 15.0f + column * ( kBoxSize + 2.0f ) + ( row % 2 ) * 3.0f;
	y = -20.0f - row * 12.0f;
}

// The walls: centre and half sizes in content units (the side walls rise well above the
// box so that no box falls out of it).
struct Wall
{
	float x, y, hw, hh;
};
const Wall kWalls[] =
{
	{ 160.0f, 485.0f, 170.0f, 5.0f }, // floor
	{ -5.0f, -200.0f, 5.0f, 685.0f }, // left
	{ 325.0f, -200.0f, 5.0f, 685.0f }, // right
};

double
CpuMs()
{
	timespec t;
	clock_gettime( CLOCK_THREAD_CPUTIME_ID, &t );
	return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// The engine's contact observer when the game has no collision listener: every callback
// only looks at the listener bits.
class QuietObserver : public PhysicsKit::ContactObserver
{
	public:
		void BeginContact( b2Contact* ) override { fCalls += fListening; }
		void EndContact( b2Contact* ) override { fCalls += fListening; }
		void PreSolve( b2Contact* ) override { fCalls += fListening; }
		void PostSolve( b2Contact*, float, float ) override { fCalls += fListening; }

		volatile int fListening = 0;
		int fCalls = 0;
};

struct Sample
{
	std::vector< double > ms; // per window
	std::vector< int > awake; // at the end of each window
};

// Times the steps by window and counts the boxes awake at the end of each window.
template < typename Step >
Sample
Measure( int steps, Step step, const std::vector< b2Body* >& bodies )
{
	Sample sample;
	double start = CpuMs();
	for ( int i = 1; i <= steps; ++i )
	{
		step();
		if ( 0 == i % kWindow )
		{
			const double now = CpuMs();
			sample.ms.push_back( ( now - start ) / kWindow );
			int awake = 0;
			for ( b2Body* b : bodies ) { awake += b->IsAwake() ? 1 : 0; }
			sample.awake.push_back( awake );
			start = CpuMs();
		}
	}
	return sample;
}

Sample
RunKit( int steps )
{
	PhysicsKit kit( 0.0f, 9.8f, true );
	QuietObserver observer;
	kit.SetContactObserver( &observer );
	static char owner = 0;
	PhysicsKit::FixtureSettings wall = PhysicsKit::DefaultFixture();
	for ( const Wall& w : kWalls )
	{
		b2Body* body = kit.CreateBody( PhysicsKit::kStaticBody, w.x / kPixelsPerMeter, w.y / kPixelsPerMeter, 0.0f, &owner );
		kit.AddBox( body, wall, w.hw / kPixelsPerMeter, w.hh / kPixelsPerMeter, { 0.0f, 0.0f }, 0.0f );
	}
	PhysicsKit::FixtureSettings box = PhysicsKit::DefaultFixture();
	box.friction = 0.3f;
	box.density = 1.0f;
	std::vector< b2Body* > bodies;
	for ( int i = 0; i < kBoxes; ++i )
	{
		float x, y;
		BoxPosition( i, x, y );
		b2Body* body = kit.CreateBody( PhysicsKit::kDynamicBody, x / kPixelsPerMeter, y / kPixelsPerMeter, 0.0f, &owner );
		const float h = 0.5f * kBoxSize / kPixelsPerMeter;
		kit.AddBox( body, box, h, h, { 0.0f, 0.0f }, 0.0f );
		bodies.push_back( body );
	}

	return Measure( steps, [&kit]() { kit.Step( kDt, 8, 3 ); }, bodies );
}

// A body of the bare program: one box of half sizes hx, hy (content units) at (x, y),
// friction 0.3 and bounce 0.5 as in the engine.
b2Body*
BareBox( b2World& world, b2BodyType type, float x, float y, float hx, float hy, float density )
{
	b2BodyDef def;
	def.type = type;
	def.position.Set( x / kPixelsPerMeter, y / kPixelsPerMeter );
	b2Body* body = world.CreateBody( &def );
	b2PolygonShape shape;
	shape.SetAsBox( hx / kPixelsPerMeter, hy / kPixelsPerMeter );
	b2FixtureDef fixture;
	fixture.shape = &shape;
	fixture.friction = 0.3f;
	fixture.restitution = 0.5f;
	fixture.density = density;
	body->CreateFixture( &fixture );
	return body;
}

Sample
RunBare( int steps )
{
	b2World world( b2Vec2( 0.0f, 9.8f ) );
	for ( const Wall& w : kWalls ) { BareBox( world, b2_staticBody, w.x, w.y, w.hw, w.hh, 0.01f ); }
	std::vector< b2Body* > bodies;
	for ( int i = 0; i < kBoxes; ++i )
	{
		float x, y;
		BoxPosition( i, x, y );
		bodies.push_back( BareBox( world, b2_dynamicBody, x, y, 0.5f * kBoxSize, 0.5f * kBoxSize, 1.0f ) );
	}
	return Measure( steps, [&world]() { world.Step( kDt, 8, 3 ); }, bodies );
}

void
KeepBest( Sample& best, const Sample& run )
{
	if ( best.ms.empty() )
	{
		best = run;
		return;
	}
	for ( size_t i = 0; i < best.ms.size(); ++i ) { best.ms[i] = std::min( best.ms[i], run.ms[i] ); }
	best.awake = run.awake;
}

} // namespace

int
main( int argc, char** argv )
{
	const int steps = argc > 1 ? std::max( kWindow, atoi( argv[1] ) ) : 1200;
	const int runs = argc > 2 ? std::max( 1, atoi( argv[2] ) ) : 3;
	Sample kit, bare;
	for ( int r = 0; r < runs; ++r )
	{
		KeepBest( bare, RunBare( steps ) );
		KeepBest( kit, RunKit( steps ) );
	}
	printf( "pile of %d boxes, %d steps of 1/60 s, best of %d runs: CPU ms per step by window of %d steps\n",
		kBoxes, steps, runs, kWindow );
	printf( "%8s %10s %10s %7s %10s %10s\n", "steps", "kit ms", "bare ms", "ratio", "kit awake", "bare awake" );
	double worst = 0.0;
	for ( size_t i = 0; i < kit.ms.size(); ++i )
	{
		const double ratio = bare.ms[i] > 0.0 ? kit.ms[i] / bare.ms[i] : 0.0;
		worst = std::max( worst, ratio );
		printf( "%4d-%-4d %10.3f %10.3f %7.2f %10d %10d\n", (int)( i * kWindow + 1 ), (int)( ( i + 1 ) * kWindow ),
			kit.ms[i], bare.ms[i], ratio, kit.awake[i], bare.awake[i] );
	}
	printf( "worst ratio %.2f\n", worst );
	return 0;
}
