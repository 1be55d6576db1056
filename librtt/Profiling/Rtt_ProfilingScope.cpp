/*
 * Pairs BeginProfile with EndProfile through construction and destruction, converting the 0-based
 * index to the 1-based id that BeginProfile expects.
 */
#include "Profiling/Rtt_ProfilingScope.h"

namespace Rtt
{

ProfilingScope::ProfilingScope( Profiling& profiling, S32 index )
:	fProfiling( profiling ),
	fProfile( profiling.GetProfile( index ) )
{
	fProfiling.BeginProfile( index + 1 );
}

ProfilingScope::~ProfilingScope()
{
	fProfiling.EndProfile( fProfile );
}

void
ProfilingScope::AddEntry( const char* label )
{
	fProfiling.AddEntry( fProfile, ProfilingEntry( label ) );
}

} // namespace Rtt
