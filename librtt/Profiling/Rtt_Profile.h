// A named frame profile: the entries recorded while it is open this frame, and those of the
// last time it was closed, which are the ones read back.
#ifndef _Rtt_Profile_H__
#define _Rtt_Profile_H__

#include "Core/Rtt_Array.h"
#include "Profiling/Rtt_ProfilingEntry.h"

#include <string>

struct lua_State;

namespace Rtt
{

class Profiling;

class Profile
{
	public:
		// The name is copied; a null name gives a profile that no name finds.
		Profile( Rtt_Allocator* allocator, const char* name );
		Profile( const Profile& ) = delete;
		Profile& operator=( const Profile& ) = delete;
		virtual ~Profile();

		const char* GetName() const { return fHasName ? fName.c_str() : nullptr; }

		// A profile whose name is not a label leaves unnamed end markers in the profile
		// that encloses it.
		bool IsNameNotLabel() const { return fNameIsNotLabel; }
		void SetNameIsNotLabel( bool value ) { fNameIsNotLabel = value; }

		// Entries of the frame being recorded, and of the last closed frame.
		const Array<ProfilingEntry>& GetCurrentEntries() const { return fEntries[fCurrent]; }
		const Array<ProfilingEntry>& GetPreviousEntries() const { return fEntries[1 - fCurrent]; }

		// Fills the table at stack index 1 with the last closed frame as pairs: a label, or a
		// listener (light userdata) after an "@tableListeners" / "@functionListeners" header
		// pair whenever the listener kind changes, each followed by its microseconds since the
		// frame's first entry (false for an end marker). Answers the index of the last value
		// stored, 0 when none or when argument 1 is not a table.
		S32 GetTimings( lua_State* L ) const;

	private:
		friend class Profiling;

		void Append( const ProfilingEntry& entry ) { fEntries[fCurrent].Append( entry ); }

		// The recorded entries become the previous frame; recording starts over, reusing the
		// other array's buffer.
		void SwapEntries();

		Profile* GetNext() const { return fNext; }
		void SetNext( Profile* next ) { fNext = next; }

	private:
		Array<ProfilingEntry> fEntries[2];
		S32 fCurrent;
		std::string fName;
		bool fHasName;
		bool fNameIsNotLabel;
		Profile* fNext; // the enclosing open profile
};

} // namespace Rtt

#endif // _Rtt_Profile_H__
