// The engine allocator handle and the checked C-heap allocation functions.
//
// `Rtt_Allocator` is an opaque, process-wide object whose address is handed to every
// long-lived engine object. The engine's memory comes from the C heap; the handle is
// kept so that a platform could route allocation later. Every allocation made through
// the functions below either succeeds or ends the process with a message: callers
// never go on with a null buffer.
#ifndef _Rtt_Allocator_H__
#define _Rtt_Allocator_H__

#include <cstddef>
#include <new>

struct Rtt_Allocator;

// Raises the process-wide use count and returns the allocator, creating it on first use.
Rtt_Allocator* Rtt_AllocatorCreate();

// Lowers the use count; the allocator is deleted when it returns to 0.
void Rtt_AllocatorDestroy( Rtt_Allocator* allocator );

// Current use count of the process-wide allocator (0 when none exists).
int Rtt_AllocatorUseCount();

// Checked heap allocation: abort with "FATAL: out of memory ..." when the heap refuses.
// A size of 0 still answers a unique, freeable pointer.
void* Rtt_Malloc( Rtt_Allocator* allocator, size_t size );
void* Rtt_Calloc( Rtt_Allocator* allocator, size_t count, size_t size );
void* Rtt_Realloc( Rtt_Allocator* allocator, void* p, size_t size );
void Rtt_Free( Rtt_Allocator* allocator, void* p );

// count * size, or a fatal error when the product does not fit in size_t.
size_t Rtt_CheckedMultiply( size_t count, size_t size );

#define Rtt_MALLOC( allocator, size ) Rtt_Malloc( ( allocator ), ( size ) )
#define Rtt_CALLOC( allocator, count, size ) Rtt_Calloc( ( allocator ), ( count ), ( size ) )
#define Rtt_REALLOC( allocator, p, size ) Rtt_Realloc( ( allocator ), ( p ), ( size ) )
#define Rtt_FREE( p ) Rtt_Free( nullptr, ( p ) )

// Object creation on the engine allocator: Rtt_NEW( allocator, Foo( a, b ) ).
#define Rtt_NEW( allocator, ... ) ( (void)( allocator ), new __VA_ARGS__ )
#define Rtt_DELETE( p ) delete ( p )

#endif // _Rtt_Allocator_H__
