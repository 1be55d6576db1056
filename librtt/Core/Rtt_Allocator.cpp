/*
 * Keeps one process-wide handle behind a use count, and wraps the C heap so that a refused request
 * ends the process. The allocation functions ignore the handle they are given, so memory does not
 * depend on its lifetime.
 */
#include "Core/Rtt_Allocator.h"

#include "Core/Rtt_Assert.h"

#include <cstdint>
#include <cstdlib>

struct Rtt_Allocator
{
	int useCount;
};

namespace
{

Rtt_Allocator* sAllocator = nullptr;

} // namespace

Rtt_Allocator* Rtt_AllocatorCreate()
{
	if ( ! sAllocator )
	{
		sAllocator = new Rtt_Allocator{ 0 };
	}
	++sAllocator->useCount;
	return sAllocator;
}

void Rtt_AllocatorDestroy( Rtt_Allocator* allocator )
{
	// A null or non-current handle leaves the count untouched.
	if ( ! allocator || allocator != sAllocator )
	{
		return;
	}
	if ( --sAllocator->useCount <= 0 )
	{
		delete sAllocator;
		sAllocator = nullptr;
	}
}

int Rtt_AllocatorUseCount()
{
	return sAllocator ? sAllocator->useCount : 0;
}

void* Rtt_Malloc( Rtt_Allocator*, size_t size )
{
	// malloc( 0 ) may answer null, which the check below would take for exhaustion.
	void* p = malloc( size ? size : 1 );
	if ( ! p )
	{
		Rtt_FatalError( "out of memory (allocating %zu bytes)", size );
	}
	return p;
}

void* Rtt_Calloc( Rtt_Allocator*, size_t count, size_t size )
{
	size_t bytes = Rtt_CheckedMultiply( count, size );
	void* p = calloc( bytes ? bytes : 1, 1 );
	if ( ! p )
	{
		Rtt_FatalError( "out of memory (allocating %zu bytes)", bytes );
	}
	return p;
}

void* Rtt_Realloc( Rtt_Allocator*, void* p, size_t size )
{
	void* q = realloc( p, size ? size : 1 );
	if ( ! q )
	{
		Rtt_FatalError( "out of memory (reallocating to %zu bytes)", size );
	}
	return q;
}

void Rtt_Free( Rtt_Allocator*, void* p )
{
	free( p );
}

size_t Rtt_CheckedMultiply( size_t count, size_t size )
{
	// Dividing first avoids the wrap: count * size fits exactly when count <= SIZE_MAX / size.
	if ( size != 0 && count > SIZE_MAX / size )
	{
		Rtt_FatalError( "allocation size overflow (%zu x %zu bytes)", count, size );
	}
	return count * size;
}
