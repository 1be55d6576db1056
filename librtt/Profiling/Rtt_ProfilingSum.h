// Process-wide named sums of the time spent in code sections and of how often they ran.
// Sums join a list (newest first) when made and accumulate only while the process-wide
// switch is on. Nested entries of one sum count once, for the outermost.
#ifndef _Rtt_ProfilingSum_H__
#define _Rtt_ProfilingSum_H__

#include "Core/Rtt_Types.h"

struct lua_State;

namespace Rtt
{

class ProfilingSum
{
	public:
		// The name is not copied: sums are meant to be statics named by string literals.
		explicit ProfilingSum( const char* name, bool nameIsNotLabel = false );
		ProfilingSum( const ProfilingSum& ) = delete;
		ProfilingSum& operator=( const ProfilingSum& ) = delete;
		// Leaves the list.
		~ProfilingSum();

		const char* GetName() const { return fName; }
		U64 GetTotal() const { return fTotal; }
		S32 GetCount() const { return fCount; }
		S32 GetDepth() const { return fDepth; }

		// Adds ticks to the total and one to the count.
		void Add( U64 ticks );

		// While enabled, moves the nesting depth; Enter answers true for the outermost entry,
		// Leave for the exit back to depth 0. Both do nothing and answer false when disabled.
		bool Enter();
		bool Leave();

		static void Enable( bool value );
		static bool IsEnabled();

		// Zeroes every sum's total and count.
		static void ResetAll();

		// Fills the table at stack index 1 with name, whole microseconds and count of every sum
		// that ran, in list order. Answers the index of the last value stored.
		static S32 GetSums( lua_State* L );

		// The newest sum; the next one after a sum.
		static ProfilingSum* GetFirst();
		ProfilingSum* GetNext() const { return fNext; }

	private:
		friend class ProfilingSumScope;

		// Leave for a scope that entered, whatever the switch says now.
		bool LeaveEntered();

	private:
		ProfilingSum* fNext;
		const char* fName;
		bool fNameIsNotLabel;
		U64 fTotal;
		S32 fCount;
		S32 fDepth;
};

} // namespace Rtt

#endif // _Rtt_ProfilingSum_H__
