/*
 * Keeps the recorded commands in one growable byte array with a write end and a separate read
 * position. Writers append through Reserve; a reader calls Rewind, then reads or skips forward,
 * and ResetStream empties the array but keeps its storage. The frame's time transform state is
 * held here too.
 */
#include "renderer/Rtt_CommandBuffer.h"

#include "renderer/Rtt_MProgramEffect.h"
#include "renderer/Rtt_RenderLog.h"

#include <cstdlib>

namespace Rtt
{

CommandBuffer::CommandBuffer( Rtt_Allocator* allocator )
:	fAllocator( allocator ),
	fBuffer( nullptr ),
	fReadOffset( 0 ),
	fNumCommands( 0 ),
	fBytesAllocated( 0 ),
	fBytesUsed( 0 ),
	fCorrupt( false ),
	fTimeTransform( nullptr ),
	fTransformedTime( -1.f ),
	fIssuingRestores( false )
{
}

CommandBuffer::~CommandBuffer()
{
	free( fBuffer );
}

uint8_t* CommandBuffer::Reserve( uint32_t n )
{
	// Compared by subtraction, because fBytesUsed + n could wrap around.
	if ( n > 0xFFFFFFFFu - fBytesUsed )
	{
		RenderLogPrintf( "FATAL: command stream exceeds 4 GiB\n" );
		abort();
	}
	const uint32_t needed = fBytesUsed + n;
	if ( needed > fBytesAllocated )
	{
		// Doubling starts from the bytes used: with 100 used and full, 8 more bytes grow the array
		// to 200.
		uint64_t grown = fBytesUsed ? uint64_t( fBytesUsed ) * 2 : 4;
		uint64_t capacity = grown > needed ? grown : needed;
		if ( capacity > 0xFFFFFFFFull )
		{
			capacity = 0xFFFFFFFFull;
		}
		// realloc may move the block, so a pointer from Reserve is good only until the next
		// growth.
		uint8_t* buffer = static_cast<uint8_t*>( realloc( fBuffer, size_t( capacity ) ) );
		if ( ! buffer )
		{
			RenderLogPrintf( "FATAL: out of memory for the command stream\n" );
			abort();
		}
		fBuffer = buffer;
		fBytesAllocated = uint32_t( capacity );
	}
	uint8_t* result = fBuffer + fBytesUsed;
	fBytesUsed = needed;
	return result;
}

void CommandBuffer::WriteBytes( const void* bytes, uint32_t n )
{
	if ( n > 0 )
	{
		memcpy( Reserve( n ), bytes, n );
	}
}

void CommandBuffer::ReadBytes( void* destination, uint32_t n )
{
#if Rtt_COMMAND_STREAM_CHECKS
	if ( n > BytesLeft() )
	{
		fCorrupt = true;
		memset( destination, 0, n );
		// Moving to the end makes later non-empty reads fail too, instead of decoding from a wrong
		// position.
		fReadOffset = fBytesUsed;
		return;
	}
#endif
	if ( n > 0 )
	{
		memcpy( destination, fBuffer + fReadOffset, n );
	}
	fReadOffset += n;
}

void CommandBuffer::Skip( uint32_t n )
{
#if Rtt_COMMAND_STREAM_CHECKS
	if ( n > BytesLeft() )
	{
		fCorrupt = true;
		fReadOffset = fBytesUsed;
		return;
	}
#endif
	fReadOffset += n;
}

void CommandBuffer::Rewind()
{
	fReadOffset = 0;
	fCorrupt = false;
}

void CommandBuffer::ResetStream()
{
	// fCorrupt is left alone here; Rewind clears it.
	fBytesUsed = 0;
	fNumCommands = 0;
	fReadOffset = 0;
}

void CommandBuffer::PrepareTimeTransforms( float totalTime, const TimeTransform* defaultTransform )
{
	fTimeTransform = nullptr;
	fTransformedTime = ( defaultTransform && defaultTransform->func ) ? defaultTransform->Apply( totalTime ) : totalTime;
}

void CommandBuffer::AcquireTimeTransform( const MProgramEffect* effect )
{
	fTimeTransform = effect ? effect->GetTimeTransform() : nullptr;
}

} // namespace Rtt
