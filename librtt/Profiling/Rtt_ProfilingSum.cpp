/*
 * Keeps a linked list of timing sums and a switch shared by them all. Enter and Leave track
 * nesting so that a caller can time just the outermost section and pass its ticks to Add. GetSums
 * then exports the totals to a Lua table.
 */
#include "Profiling/Rtt_ProfilingSum.h"

#include "Core/Rtt_Time.h"

#include <lua.hpp>

namespace Rtt
{

namespace
{

// Constant-initialised, so sums made during static initialisation find them ready.
ProfilingSum* sFirst = nullptr;
bool sEnabled = false;

} // anonymous namespace

ProfilingSum::ProfilingSum( const char* name, bool nameIsNotLabel )
:	fNext( sFirst ),
	fName( name ),
	fNameIsNotLabel( nameIsNotLabel ),
	fTotal( 0 ),
	fCount( 0 ),
	fDepth( 0 )
{
	sFirst = this;
}

ProfilingSum::~ProfilingSum()
{
	// Walking the links rather than the nodes lets the same assignment remove the head or a later
	// sum.
	for ( ProfilingSum** link = &sFirst; *link; link = &( *link )->fNext )
	{
		if ( *link == this )
		{
			*link = fNext;
			break;
		}
	}
}

void
ProfilingSum::Add( U64 ticks )
{
	fTotal += ticks;
	++fCount;
}

bool
ProfilingSum::Enter()
{
	if ( ! sEnabled )
	{
		return false;
	}
	// The depth before the increment decides: nested calls see 0, then 1, so only the first
	// answers true.
	return 0 == fDepth++;
}

bool
ProfilingSum::Leave()
{
	// With the switch off, the depth stays untouched.
	return sEnabled && LeaveEntered();
}

bool
ProfilingSum::LeaveEntered()
{
	if ( fDepth <= 0 )
	{
		return false;
	}
	return 0 == --fDepth;
}

void
ProfilingSum::Enable( bool value )
{
	sEnabled = value;
}

bool
ProfilingSum::IsEnabled()
{
	return sEnabled;
}

void
ProfilingSum::ResetAll()
{
	for ( ProfilingSum* sum = sFirst; sum; sum = sum->fNext )
	{
		// The depth is kept, since sections still running have yet to leave.
		sum->fTotal = 0;
		sum->fCount = 0;
	}
}

ProfilingSum*
ProfilingSum::GetFirst()
{
	return sFirst;
}

S32
ProfilingSum::GetSums( lua_State* L )
{
	if ( ! lua_istable( L, 1 ) )
	{
		return 0;
	}
	S32 b = 1;
	for ( const ProfilingSum* sum = sFirst; sum; sum = sum->fNext )
	{
		if ( 0 == sum->fCount )
		{
			continue;
		}
		// A null name is pushed as nil, which keeps the three-slot layout.
		lua_pushstring( L, sum->fNameIsNotLabel ? nullptr : sum->fName );
		lua_rawseti( L, 1, b );
		lua_pushnumber( L, (lua_Number)Rtt_AbsoluteToMicroseconds( sum->fTotal ) );
		lua_rawseti( L, 1, b + 1 );
		lua_pushinteger( L, sum->fCount );
		lua_rawseti( L, 1, b + 2 );
		// Two sums that ran fill indexes 1 to 6; b ends at 7 and the answer is 6.
		b += 3;
	}
	return b - 1;
}

} // namespace Rtt
