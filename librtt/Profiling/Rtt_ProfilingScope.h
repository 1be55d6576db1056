// Opens a profile for the life of a stack frame and stamps fixed labels into it.
#ifndef _Rtt_ProfilingScope_H__
#define _Rtt_ProfilingScope_H__

#include "Profiling/Rtt_Profiling.h"

namespace Rtt
{

class ProfilingScope
{
	public:
		// Opens the profile at the 0-based index (it stays where it is when already open).
		ProfilingScope( Profiling& profiling, S32 index );
		ProfilingScope( const ProfilingScope& ) = delete;
		ProfilingScope& operator=( const ProfilingScope& ) = delete;
		// Closes the scope's profile when it is the innermost open one.
		~ProfilingScope();

		// Appends a label stamped with the current time while the profile is the innermost.
		void AddEntry( const char* label );

		Profile* GetProfile() const { return fProfile; }

	private:
		Profiling& fProfiling;
		Profile* fProfile;
};

} // namespace Rtt

#endif // _Rtt_ProfilingScope_H__
