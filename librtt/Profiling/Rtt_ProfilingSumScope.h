// Adds the time of a stack frame to a sum: only the outermost of nested scopes of one sum
// counts, and only while sums are enabled.
#ifndef _Rtt_ProfilingSumScope_H__
#define _Rtt_ProfilingSumScope_H__

#include "Profiling/Rtt_ProfilingSum.h"

namespace Rtt
{

class ProfilingSumScope
{
	public:
		explicit ProfilingSumScope( ProfilingSum& sum );
		ProfilingSumScope( const ProfilingSumScope& ) = delete;
		ProfilingSumScope& operator=( const ProfilingSumScope& ) = delete;
		~ProfilingSumScope();

	private:
		ProfilingSum& fSum;
		U64 fStart;
		bool fEntered;
		bool fOutermost;
};

} // namespace Rtt

#endif // _Rtt_ProfilingSumScope_H__
