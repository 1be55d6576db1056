// The display's frame profiler: named profiles, of which the open ones form a chain
// (innermost first). Entries go to the innermost open profile only; closing a profile
// makes its entries the readable previous frame and leaves an end marker in the profile
// that encloses it.
#ifndef _Rtt_Profiling_H__
#define _Rtt_Profiling_H__

#include "Core/Rtt_Array.h"
#include "Profiling/Rtt_Profile.h"

namespace Rtt
{

class Profiling
{
	public:
		// Source of the entries' time stamps, in absolute ticks.
		typedef U64 (*Clock)();

		// Allocates the "update" and then the "render" profile.
		explicit Profiling( Rtt_Allocator* allocator = nullptr, Clock clock = nullptr );
		Profiling( const Profiling& ) = delete;
		Profiling& operator=( const Profiling& ) = delete;
		virtual ~Profiling();

		// Appends a new profile; answers its 0-based index (its id is index + 1).
		S32 AllocateProfile( const char* name );

		// The first profile of that name; null for a null name or none.
		Profile* FindProfile( const char* name ) const;

		// The profile at a 0-based index; null out of range.
		Profile* GetProfile( S32 index ) const;
		S32 GetProfileCount() const { return fProfiles.Length(); }

		// Pushes the profile of 1-based id on the open chain and answers it; null for an id
		// out of range or a profile already in the chain.
		Profile* BeginProfile( S32 id );

		// Appends the entry, stamped with the current time, when profile is the innermost
		// open one.
		void AddEntry( Profile* profile, const ProfilingEntry& entry );

		// Closes profile when it is the innermost open one; otherwise nothing.
		void EndProfile( Profile* profile );

		// The innermost open profile, or null.
		Profile* GetInnermost() const { return fOpen; }
		bool IsOpen( const Profile* profile ) const;

		S32 GetUpdateIndex() const { return fUpdateIndex; }
		S32 GetRenderIndex() const { return fRenderIndex; }

		// The hook the Lua side calls around listeners: begin pushes the profile of 1-based id
		// (unless it is open already), end closes it when it is the innermost.
		static void ProfileHook( S32 id, bool begin, Profiling* profiling );

	private:
		PtrArray<Profile> fProfiles;
		Profile* fOpen; // head of the open chain
		S32 fUpdateIndex;
		S32 fRenderIndex;
		Rtt_Allocator* fAllocator;
		Clock fClock;
};

} // namespace Rtt

#endif // _Rtt_Profiling_H__
