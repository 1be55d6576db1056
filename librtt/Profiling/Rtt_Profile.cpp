#include "Profiling/Rtt_Profile.h"

#include "Core/Rtt_Time.h"

#include <lua.hpp>

namespace Rtt
{

Profile::Profile( Rtt_Allocator* allocator, const char* name )
:	fEntries{ Array<ProfilingEntry>( allocator ), Array<ProfilingEntry>( allocator ) },
	fCurrent( 0 ),
	fName( name ? name : "" ),
	fHasName( name != nullptr ),
	fNameIsNotLabel( false ),
	fNext( nullptr )
{
}

Profile::~Profile()
{
}

void
Profile::SwapEntries()
{
	fCurrent = 1 - fCurrent;
	fEntries[fCurrent].Clear();
}

S32
Profile::GetTimings( lua_State* L ) const
{
	if ( ! lua_istable( L, 1 ) )
	{
		return 0;
	}

	const Array<ProfilingEntry>& entries = GetPreviousEntries();

	// Times count from the first real time stamp; an end marker carries none.
	S64 start = 0;
	for ( S32 i = 0; i < entries.Length(); i++ )
	{
		if ( ! entries[i].IsEndMarker() )
		{
			start = entries[i].GetTime();
			break;
		}
	}

	S32 c = 1;
	S32 listenerKind = ProfilingEntry::kLabel;
	for ( S32 i = 0; i < entries.Length(); i++ )
	{
		const ProfilingEntry& entry = entries[i];
		if ( ProfilingEntry::kLabel == entry.GetKind() )
		{
			lua_pushstring( L, entry.GetLabel() ); // nil for a hidden name
		}
		else if ( entry.IsListener() )
		{
			// A header pair opens every run of listeners of one kind; labels do not end a run.
			if ( entry.GetKind() != listenerKind )
			{
				listenerKind = entry.GetKind();
				lua_pushstring( L, ProfilingEntry::kTableListener == listenerKind
					? "@tableListeners" : "@functionListeners" );
				lua_rawseti( L, 1, c );
				lua_pushboolean( L, 0 );
				lua_rawseti( L, 1, c + 1 );
				c += 2;
			}
			lua_pushlightuserdata( L, const_cast<void*>( entry.GetListener() ) );
		}
		else
		{
			lua_pushnil( L );
		}
		lua_rawseti( L, 1, c );

		if ( entry.IsEndMarker() )
		{
			lua_pushboolean( L, 0 );
		}
		else
		{
			const S64 elapsed = entry.GetTime() - start;
			lua_pushnumber( L, (lua_Number)Rtt_AbsoluteToMicroseconds( elapsed > 0 ? (U64)elapsed : 0 ) );
		}
		lua_rawseti( L, 1, c + 1 );
		c += 2;
	}
	return c - 1;
}

} // namespace Rtt
