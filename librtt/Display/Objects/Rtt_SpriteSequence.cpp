/*
 * Turns a Lua sequence table into a playable description and then answers questions of arithmetic
 * about it. Create fixes the frame count first, because the timing depends on it, and leaves the
 * count at 1 or more so that later divisions are defined. The playback methods are const and keep
 * no clock: the caller passes a position, which is folded into a cycle, then mapped to an entry of
 * the run or list and so to a sheet frame.
 */
#include "Display/Objects/Rtt_SpriteSequence.h"

#include "Core/Rtt_NumberConversion.h"

#include <lua.hpp>

#include <algorithm>
#include <strings.h>

namespace Rtt
{

namespace
{

// The integer of a Lua number (saturated; NaN and non-numbers give 0).
S32
IntegerField( lua_State* L, int index, const char* key )
{
	lua_getfield( L, index, key );
	// Numeric strings count as numbers here, so "5" reads as 5.
	S32 value = lua_isnumber( L, -1 ) ? Rtt_ToInt32( lua_tonumber( L, -1 ) ) : 0;
	lua_pop( L, 1 );
	return value;
}

} // anonymous namespace

// The caller owns the returned sequence. Each field read is popped again, so the Lua stack keeps
// its height on every return.
SpriteSequence*
SpriteSequence::Create( Rtt_Allocator*, lua_State* L, int index )
{
	// A relative index would point elsewhere once fields are pushed: with three values on the
	// stack, -1 becomes 3. Pseudo-indices do not move and stay as they are.
	if ( index < 0 && index > LUA_REGISTRYINDEX ) { index = lua_gettop( L ) + index + 1; }
	if ( ! lua_istable( L, index ) ) { return nullptr; }

	SpriteSequence* sequence = new SpriteSequence();

	lua_getfield( L, index, "name" );
	if ( LUA_TSTRING == lua_type( L, -1 ) ) { sequence->fName.Set( lua_tostring( L, -1 ) ); }
	lua_pop( L, 1 );

	const S32 start = IntegerField( L, index, "start" );
	const S32 loopCount = IntegerField( L, index, "loopCount" );
	// A negative count is used by its size, so -3 plays 3 loops; INT32_MIN has no positive
	// counterpart in 32 bits and saturates.
	sequence->fLoopCount = loopCount < 0 ? ( loopCount == INT32_MIN ? INT32_MAX : -loopCount ) : loopCount;

	lua_getfield( L, index, "loopDirection" );
	const char* direction = lua_tostring( L, -1 );
	sequence->fLoopDirection = ( direction && 0 == strcasecmp( direction, "bounce" ) ) ? kBounce : kForward;
	lua_pop( L, 1 );

	// A positive start wins over a frames list. Lua's frame numbers are 1-based and are stored
	// 0-based, which leaves -1 free in fStart to mark a list.
	if ( start < 1 )
	{
		lua_getfield( L, index, "frames" );
		const S32 n = lua_istable( L, -1 ) ? (S32)std::min< size_t >( lua_objlen( L, -1 ), kMaxFrames ) : 0;
		if ( n < 1 )
		{
			// No frames list, or an empty one: nothing could ever be shown.
			lua_pop( L, 1 );
			delete sequence;
			return nullptr;
		}
		sequence->fFrames.resize( n );
		for ( S32 i = 0; i < n; i++ )
		{
			lua_rawgeti( L, -1, i + 1 );
			sequence->fFrames[i] = Rtt_ToInt32( lua_tonumber( L, -1 ) ) - 1;
			lua_pop( L, 1 );
		}
		lua_pop( L, 1 );
		sequence->fFrameCount = n;
		sequence->fStart = -1;
	}
	else
	{
		const S32 count = IntegerField( L, index, "count" );
		sequence->fFrameCount = count < 2 ? 1 : std::min( count, kMaxFrames );
		sequence->fStart = start - 1;
	}

	const S32 n = sequence->fFrameCount;
	lua_getfield( L, index, "time" );
	if ( LUA_TNUMBER == lua_type( L, -1 ) )
	{
		// Whole milliseconds; a total below one millisecond leaves the sequence untimed.
		const S32 total = Rtt_ToInt32( lua_tonumber( L, -1 ) );
		sequence->fTime = total > 0 ? (float)total : 0.0f;
	}
	else if ( lua_istable( L, -1 ) && lua_objlen( L, -1 ) > 0 )
	{
		// Both the list and n hold at least one entry, so m - 1 is valid below. Times { 100, 50 }
		// on four frames become 100, 50, 50, 50.
		const S32 m = (S32)std::min< size_t >( lua_objlen( L, -1 ), (size_t)n );
		sequence->fFrameTimes.resize( n );
		for ( S32 i = 0; i < n; i++ )
		{
			if ( i < m )
			{
				lua_rawgeti( L, -1, i + 1 );
				const S32 t = Rtt_ToInt32( lua_tonumber( L, -1 ) );
				lua_pop( L, 1 );
				sequence->fFrameTimes[i] = t < 2 ? 1.0f : (float)t;
			}
			else
			{
				sequence->fFrameTimes[i] = sequence->fFrameTimes[m - 1];
			}
		}
	}
	lua_pop( L, 1 );
	// The total covers one pass over the frames, not a bounce cycle: 1000 ms on 4 frames gives 250
	// each, so the 6 positions of a bounce last 1500.
	sequence->fTimePerFrame = sequence->fTime / (float)n;

	lua_getfield( L, index, "sheet" );
	if ( ImageSheet::Reference* sheet = ImageSheet::ToImageSheet( L, -1 ) )
	{
		if ( sheet->NotNull() )
		{
			sequence->fSheet = *sheet;
			sequence->fPaint.reset( ImageSheetPaint::New( *sheet, 0 ) );
		}
	}
	lua_pop( L, 1 );

	return sequence;
}

SpriteSequence::SpriteSequence()
:	fSheet(),
	fPaint(),
	fName(),
	fTime( 0.0f ),
	fFrameTimes(),
	fTimePerFrame( 0.0f ),
	fFrameCount( 1 ),
	fStart( 0 ),
	fFrames(),
	fLoopCount( 0 ),
	fLoopDirection( kForward )
{
}

S32
SpriteSequence::GetCycleLength() const
{
	// The end frames show once per cycle: 4 frames run 0 1 2 3 2 1. A single frame would give 0,
	// which GetCyclePosition could not divide by.
	if ( kBounce == fLoopDirection ) { return fFrameCount < 2 ? 1 : 2 * fFrameCount - 2; }
	return fFrameCount;
}

S64
SpriteSequence::GetTotalPositions() const
{
	const S64 n = fFrameCount;
	if ( kBounce == fLoopDirection )
	{
		if ( 0 == fLoopCount ) { return 1 == n ? 1 : 2 * n - 2; }
		// The extra position returns to the first frame: 4 frames bounced twice take 2 * 3 * 2 + 1
		// = 13. The product needs 64 bits for large loop counts.
		return n < 2 ? (S64)fLoopCount : (S64)fLoopCount * ( n - 1 ) * 2 + 1;
	}
	return n * std::max< S64 >( fLoopCount, 1 );
}

S32
SpriteSequence::GetFrameForPosition( S32 k ) const
{
	// Only a list clamps k to its entries; for a run, the caller keeps k below the frame count.
	if ( fStart >= 0 ) { return (S32)std::min< S64 >( (S64)fStart + k, INT32_MAX ); }
	return fFrames[std::min( std::max( k, 0 ), fFrameCount - 1 )];
}

S32
SpriteSequence::GetCyclePosition( S64 p ) const
{
	const S32 cycle = GetCycleLength();
	S32 k = (S32)( std::max< S64 >( p, 0 ) % cycle );
	// On the way back positions mirror: with 4 frames, p = 5 gives 8 - 2 - 5 = 1.
	if ( k >= fFrameCount ) { k = 2 * fFrameCount - 2 - k; }
	return k;
}

float
SpriteSequence::GetPositionTime( S64 p ) const
{
	return HasFrameTimes() ? fFrameTimes[GetCyclePosition( p )] : fTimePerFrame;
}

float
SpriteSequence::GetTimeUpTo( S32 i ) const
{
	// Passing the frame count itself gives the length of one forward pass; an untimed sequence
	// gives 0.
	i = std::min( std::max( i, 0 ), fFrameCount );
	if ( ! HasFrameTimes() ) { return fTimePerFrame * (float)i; }
	float sum = 0.0f;
	for ( S32 k = 0; k < i; k++ ) { sum += fFrameTimes[k]; }
	return sum;
}

S32
SpriteSequence::GetFrameIndex( S64 position, int& phase ) const
{
	// Positions past the end hold the last one. Without a loop count that end is the first
	// cycle's, so a caller repeating forever must wrap the position beforehand. Position 0 of
	// several frames also reports kLoop.
	const S64 p = std::max< S64 >( position, 0 );
	const S64 n = fFrameCount;
	S64 f = 0;
	if ( kBounce == fLoopDirection )
	{
		if ( 0 == fLoopCount ) { f = ( 1 == n ) ? 0 : std::min( p, 2 * n - 3 ) % ( 2 * n - 2 ); }
		else { f = ( n < 2 ) ? 0 : std::min( p, (S64)fLoopCount * ( n - 1 ) * 2 ) % ( ( n - 1 ) * 2 ); }

		if ( f >= n ) { return GetFrameForPosition( (S32)( 2 * n - f - 2 ) ); }
		if ( f + 1 == n ) { phase = kBounced; }
		else if ( 0 == f ) { phase = kLoop; }
		return GetFrameForPosition( (S32)f );
	}

	const S64 last = n * std::max< S64 >( fLoopCount, 1 ) - 1;
	f = std::min( p, last );
	if ( f >= n ) { f %= n; }
	if ( 0 == f ) { phase = kLoop; }
	return GetFrameForPosition( (S32)f );
}

} // namespace Rtt
