/*
 * Manages a resource's lifetime, its library registration and its place in a circular list. An
 * unlinked resource points to itself both ways, so unlinking it again is harmless.
 */
#include "Runtime/Rtt_CachedResource.h"

namespace Rtt
{

CachedResource::CachedResource( Runtime::ResourceLibrary& library, const char* key )
:	fCount( 0 ),
	fLibrary( library ),
	fKey( library.Allocator(), key ),
	fNext( this ),
	fPrevious( this )
{
	if ( key )
	{
		library.SetResource( this, key );
	}
}

CachedResource::~CachedResource()
{
	// The library knows a resource only while it is linked: look it up first.
	const char* key = fKey.GetString();
	if ( key && fLibrary.GetResource( key ) == this )
	{
		fLibrary.SetResource( nullptr, key );
	}
	Unlink();
}

void
CachedResource::Release()
{
	// The guard keeps the unsigned count from wrapping below 0.
	if ( fCount > 0 ) { --fCount; }
	if ( 0 == fCount )
	{
		delete this;
	}
}

void
CachedResource::Unlink()
{
	fPrevious->fNext = fNext;
	fNext->fPrevious = fPrevious;
	fNext = this;
	fPrevious = this;
}

void
CachedResource::InsertBefore( CachedResource& other )
{
	if ( &other == this ) { return; }
	// Unlinking comes first because, if this already sits just before other, other.fPrevious would
	// be this resource and it would link to itself.
	Unlink();
	fNext = &other;
	fPrevious = other.fPrevious;
	other.fPrevious->fNext = this;
	other.fPrevious = this;
}

} // namespace Rtt
