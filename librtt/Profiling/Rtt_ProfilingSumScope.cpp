#include "Profiling/Rtt_ProfilingSumScope.h"

#include "Core/Rtt_Time.h"

namespace Rtt
{

ProfilingSumScope::ProfilingSumScope( ProfilingSum& sum )
:	fSum( sum ),
	fStart( 0 ),
	fEntered( false ),
	fOutermost( false )
{
	if ( ProfilingSum::IsEnabled() )
	{
		fEntered = true;
		fOutermost = fSum.Enter();
		if ( fOutermost )
		{
			fStart = Rtt_GetAbsoluteTime();
		}
	}
}

ProfilingSumScope::~ProfilingSumScope()
{
	// A scope leaves exactly what it entered, even when the switch changed meanwhile, so the
	// sum's depth never drifts and later outermost scopes still count.
	if ( ! fEntered )
	{
		return;
	}
	if ( fSum.LeaveEntered() && fOutermost && ProfilingSum::IsEnabled() )
	{
		fSum.Add( Rtt_GetAbsoluteTime() - fStart );
	}
}

} // namespace Rtt
