// Triangulation of large polygons (the fill of display.newPolygon): the first draw of a
// polygon together with a read of its fill vertex count, and later reads of the count while
// the points stay as they are. Two outlines: a circle (every corner convex) and a star
// (every other corner reflex), with up to 65 535 points, the most a polygon's fill indices
// can address.
#include "Core/Rtt_Allocator.h"
#include "Display/Paths/Rtt_PolygonTesselator.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using Rtt::PolygonTesselator;
using Rtt::Vertex2;

Rtt_Allocator*
Allocator()
{
	static Rtt_Allocator* allocator = Rtt_AllocatorCreate();
	return allocator;
}

// n points round the origin; a star alternates the outer and an inner radius.
void
MakeOutline( PolygonTesselator& polygon, int n, bool star )
{
	polygon.GetContour().Clear();
	for ( int i = 0; i < n; i++ )
	{
		const double a = 2.0 * M_PI * i / n;
		const double r = ( star && ( i & 1 ) ) ? 800.0 : 1000.0;
		polygon.GetContour().Append( Vertex2{ (float)( r * std::cos( a ) ), (float)( r * std::sin( a ) ) } );
	}
	polygon.Invalidate();
}

// A polygon drawn for the first time: its fill, then the game reads fillVertexCount.
void
FirstDrawAndCount( benchmark::State& state )
{
	const int n = (int)state.range( 0 );
	const bool star = 0 != state.range( 1 );
	PolygonTesselator polygon( Allocator() );
	U32 count = 0;
	for ( auto _ : state )
	{
		state.PauseTiming();
		MakeOutline( polygon, n, star );
		PolygonTesselator::ArrayVertex2 vertices( Allocator() );
		state.ResumeTiming();
		polygon.GenerateFill( vertices );
		count = polygon.GetFillVertexCount();
		benchmark::DoNotOptimize( count );
	}
	state.counters["points"] = n;
	state.counters["fillVertices"] = count;
}

// fillVertexCount read again and again on a polygon whose points did not change.
void
CountUnchangedPoints( benchmark::State& state )
{
	const int n = (int)state.range( 0 );
	PolygonTesselator polygon( Allocator() );
	MakeOutline( polygon, n, 0 != state.range( 1 ) );
	PolygonTesselator::ArrayVertex2 vertices( Allocator() );
	polygon.GenerateFill( vertices );
	for ( auto _ : state )
	{
		benchmark::DoNotOptimize( polygon.GetFillVertexCount() );
	}
	state.counters["points"] = n;
}

} // namespace

BENCHMARK( FirstDrawAndCount )->ArgNames( { "points", "star" } )
	->Args( { 4095, 0 } )->Args( { 16383, 0 } )->Args( { 65535, 0 } )
	->Args( { 4095, 1 } )->Args( { 16383, 1 } )->Args( { 65535, 1 } )
	->Iterations( 1 )->Unit( benchmark::kMillisecond );
BENCHMARK( CountUnchangedPoints )->ArgNames( { "points", "star" } )->Args( { 65535, 0 } )->Args( { 65535, 1 } )
	->Unit( benchmark::kNanosecond );

BENCHMARK_MAIN();
