// An emitter's particles at 60 frames a second: 10 000 and 65 536 live particles (2 s life,
// 3 -> 1 pixel, colour fading, gravity, additive), moved and written as quads each frame,
// beside a plain loop that updates the same particle state and writes the same vertices
// (the bound for this work: what a hand-written loop over the same data costs).
#include "Display/Objects/Rtt_EmitterObject.h"
#include "Display/Objects/Rtt_EmitterParticles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Rtt;

namespace
{

const float kDt = 1.0f / 60.0f;

// The blocks of the emitter's vertices, laid end to end in vertices.
std::vector< Geometry::CompactVertex* >
Blocks( std::vector< Geometry::CompactVertex >& vertices )
{
	std::vector< Geometry::CompactVertex* > blocks;
	const size_t perBlock = size_t( EmitterParticles::kParticlesPerBlock ) * EmitterParticles::kVerticesPerParticle;
	for ( size_t at = 0; at < vertices.size(); at += perBlock ) { blocks.push_back( vertices.data() + at ); }
	return blocks;
}

void
Parameters( float* k, int count )
{
	for ( int i = 0; i < EmitterObject::kNumParameters; ++i ) { k[i] = 0.0f; }
	k[EmitterObject::kGravityY] = 50.0f;
	k[EmitterObject::kStartColorRed] = 1.0f;
	k[EmitterObject::kStartColorGreen] = 0.8f;
	k[EmitterObject::kStartColorAlpha] = 1.0f;
	k[EmitterObject::kFinishColorRed] = 1.0f;
	k[EmitterObject::kStartParticleSize] = 3.0f;
	k[EmitterObject::kFinishParticleSize] = 1.0f;
	k[EmitterObject::kSpeed] = 100.0f;
	k[EmitterObject::kSpeedVariance] = 30.0f;
	k[EmitterObject::kAngle] = 90.0f;
	k[EmitterObject::kAngleVariance] = 180.0f;
	k[EmitterObject::kParticleLifespan] = 2.0f;
	k[EmitterObject::kEmissionRate] = float( count ) / 2.0f;
	k[EmitterObject::kDuration] = -1.0f;
}

// The engine's particles: emitted at the rate, moved, retired and written each frame.
void
EmitterParticlesStep( benchmark::State& state )
{
	const int count = int( state.range( 0 ) );
	float k[EmitterObject::kNumParameters];
	Parameters( k, count );
	EmitterParticles particles;
	particles.Allocate( count );
	std::vector< Geometry::CompactVertex > vertices( static_cast< size_t >( count ) * EmitterParticles::kVerticesPerParticle );
	const std::vector< Geometry::CompactVertex* > blocks = Blocks( vertices );
	Matrix birth;
	birth.Translate( 160.0f, 240.0f );
	EmitterParticles::Placement placement;
	placement.colourScale = 1.0f;
	const float interval = 1.0f / k[EmitterObject::kEmissionRate];
	float counter = 0.0f;
	srand( 1 );
	// Two seconds of frames first: the emitter is full and particles die as they are born.
	for ( int frame = -120;; ++frame )
	{
		if ( frame >= 0 && ! state.KeepRunningBatch( 1 ) ) { break; }
		counter += kDt;
		while ( counter > interval && particles.GetCount() < count )
		{
			particles.Emit( k, birth );
			counter -= interval;
		}
		particles.Step( k, EmitterObject::kGravity, kDt, placement, blocks.data() );
		benchmark::DoNotOptimize( vertices.data() );
	}
	state.counters["particles"] = particles.GetCount();
}

// The bound: the same particle records, the same motion and the same vertices (a birth
// transform, gravity, colour and size changes, the legacy square, colour bytes), written as
// one plain loop with nothing of the engine around it.
void
PlainLoop( benchmark::State& state )
{
	const int count = int( state.range( 0 ) );
	float k[EmitterObject::kNumParameters];
	Parameters( k, count );
	std::vector< EmitterParticles::Particle > particles( static_cast< size_t >( count ) );
	std::vector< Geometry::CompactVertex > vertices( static_cast< size_t >( count ) * EmitterParticles::kVerticesPerParticle );
	const std::vector< Geometry::CompactVertex* > blocks = Blocks( vertices );
	// The emitter's own births, so both loops move the same particles.
	EmitterParticles births;
	births.Allocate( count );
	Matrix birth;
	birth.Translate( 160.0f, 240.0f );
	srand( 1 );
	int live = 0;
	float counter = 0.0f;
	const float interval = 1.0f / k[EmitterObject::kEmissionRate];
	const float gx = k[EmitterObject::kGravityX], gy = k[EmitterObject::kGravityY];
	for ( int frame = -120;; ++frame )
	{
		if ( frame >= 0 && ! state.KeepRunningBatch( 1 ) ) { break; }
		counter += kDt;
		while ( counter > interval && live < count )
		{
			births.Emit( k, birth );
			particles[size_t( live++ )] = births.Get( births.GetCount() - 1 );
			if ( births.GetCount() == births.GetMax() ) { births.ExpireAll(); births.Step( k, 0, 1.0f, EmitterParticles::Placement(), blocks.data() ); }
			counter -= interval;
		}
		int i = 0;
		while ( i < live )
		{
			EmitterParticles::Particle& p = particles[size_t( i )];
			p.timeToLive -= kDt;
			if ( p.timeToLive <= 0.0f ) { p = particles[size_t( --live )]; continue; }
			p.vx += gx * kDt;
			p.vy += gy * kDt;
			p.x += p.vx * kDt;
			p.y += p.vy * kDt;
			for ( int c = 0; c < 4; ++c ) { p.color[c] += p.colorChange[c] * kDt; }
			p.size = std::max( p.size + p.sizeChange * kDt, 0.0f );
			p.rotation += p.rotationChange * kDt;
			const Matrix& m = p.birth;
			const float x = m.A() * p.x + m.B() * p.y + m.Tx(), y = m.C() * p.x + m.D() * p.y + m.Ty();
			const float h = 0.5f * p.size;
			const float corners[4][2] = { { x - h, y + h }, { x + h, y - h }, { x - h, y - h }, { x + h, y + h } };
			uint8_t rgba[4];
			for ( int c = 0; c < 4; ++c ) { rgba[c] = uint8_t( int( double( p.color[c] ) * 255.0 ) ); }
			Geometry::CompactVertex* out = &vertices[size_t( i ) * 4];
			for ( int v = 0; v < 4; ++v )
			{
				out[v].x = corners[v][0];
				out[v].y = corners[v][1];
				out[v].rs = rgba[0]; out[v].gs = rgba[1]; out[v].bs = rgba[2]; out[v].as = rgba[3];
			}
			++i;
		}
		benchmark::DoNotOptimize( vertices.data() );
	}
	state.counters["particles"] = live;
}

} // namespace

BENCHMARK( EmitterParticlesStep )->Arg( 10000 )->Arg( 65536 )->Unit( benchmark::kMillisecond );
BENCHMARK( PlainLoop )->Arg( 10000 )->Arg( 65536 )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
