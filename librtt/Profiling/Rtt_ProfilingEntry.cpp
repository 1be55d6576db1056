#include "Profiling/Rtt_ProfilingEntry.h"

namespace Rtt
{

// Entries are packed into reused arrays: keep them at a pointer, a kind and a time stamp.
static_assert( sizeof( ProfilingEntry ) == 24, "pointer, kind and time" );

ProfilingEntry::ProfilingEntry( const char* label )
:	fPointer( label ),
	fKind( kLabel ),
	fTime( 0 )
{
}

ProfilingEntry::ProfilingEntry( const void* listener, bool isTable )
:	fPointer( listener ),
	fKind( isTable ? kTableListener : kFunctionListener ),
	fTime( 0 )
{
}

ProfilingEntry
ProfilingEntry::EndMarker( const char* profileName )
{
	ProfilingEntry entry( profileName );
	entry.fTime = kEndMarkerTime;
	return entry;
}

} // namespace Rtt
