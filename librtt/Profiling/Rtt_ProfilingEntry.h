// One time-stamped entry of a frame profile: a fixed label, or a Lua listener (a table or a
// function, kept by address only). An end marker is a label entry whose time is -1; it names
// a profile that was opened and closed inside the one holding the marker.
#ifndef _Rtt_ProfilingEntry_H__
#define _Rtt_ProfilingEntry_H__

#include "Core/Rtt_Types.h"

namespace Rtt
{

class ProfilingEntry
{
	public:
		enum Kind
		{
			kLabel = 0,
			kTableListener,
			kFunctionListener
		};

		static constexpr S64 kEndMarkerTime = -1;

		explicit ProfilingEntry( const char* label );
		ProfilingEntry( const void* listener, bool isTable );

		// A marker that the named profile ended (a null name hides it).
		static ProfilingEntry EndMarker( const char* profileName );

		S32 GetKind() const { return fKind; }
		const char* GetLabel() const { return kLabel == fKind ? static_cast<const char*>( fPointer ) : nullptr; }
		const void* GetListener() const { return IsListener() ? fPointer : nullptr; }
		bool IsListener() const { return kTableListener == fKind || kFunctionListener == fKind; }

		S64 GetTime() const { return fTime; }
		void SetTime( S64 time ) { fTime = time; }
		bool IsEndMarker() const { return kEndMarkerTime == fTime; }

	private:
		const void* fPointer;
		S32 fKind;
		S64 fTime;
};

} // namespace Rtt

#endif // _Rtt_ProfilingEntry_H__
