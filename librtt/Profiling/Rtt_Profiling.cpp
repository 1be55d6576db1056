/*
 * Records time-stamped entries into nested profiles. BeginProfile pushes a profile on a chain
 * linked through the profiles themselves, AddEntry writes to its head, and EndProfile pops the
 * head. Ends must therefore come in the reverse order of begins, because a call for any other
 * profile is ignored.
 */
#include "Profiling/Rtt_Profiling.h"

#include "Core/Rtt_String.h"
#include "Core/Rtt_Time.h"

namespace Rtt
{

Profiling::Profiling( Rtt_Allocator* allocator, Clock clock )
:	fProfiles( allocator ),
	fOpen( nullptr ),
	fUpdateIndex( -1 ),
	fRenderIndex( -1 ),
	fAllocator( allocator ),
	fClock( clock ? clock : &Rtt_GetAbsoluteTime )
{
	// On the empty array these take indexes 0 and 1, so their ids are 1 and 2.
	fUpdateIndex = AllocateProfile( "update" );
	fRenderIndex = AllocateProfile( "render" );
}

Profiling::~Profiling()
{
}

S32
Profiling::AllocateProfile( const char* name )
{
	fProfiles.Append( new Profile( fAllocator, name ) );
	return fProfiles.Length() - 1;
}

Profile*
Profiling::FindProfile( const char* name ) const
{
	if ( ! name )
	{
		return nullptr;
	}
	for ( S32 i = 0; i < fProfiles.Length(); i++ )
	{
		if ( 0 == Rtt_StringCompare( fProfiles[i]->GetName(), name ) )
		{
			return fProfiles[i];
		}
	}
	return nullptr;
}

Profile*
Profiling::GetProfile( S32 index ) const
{
	return ( index >= 0 && index < fProfiles.Length() ) ? fProfiles[index] : nullptr;
}

bool
Profiling::IsOpen( const Profile* profile ) const
{
	for ( const Profile* p = fOpen; p; p = p->GetNext() )
	{
		if ( p == profile )
		{
			return true;
		}
	}
	return false;
}

Profile*
Profiling::BeginProfile( S32 id )
{
	// Ids count from 1; anything lower names no profile (and id - 1 must not overflow).
	Profile* profile = id >= 1 ? GetProfile( id - 1 ) : nullptr;
	// A profile has a single next link, so pushing it twice would overwrite that link and could
	// make the chain circular.
	if ( ! profile || IsOpen( profile ) )
	{
		return nullptr;
	}
	profile->SetNext( fOpen );
	fOpen = profile;
	return profile;
}

void
Profiling::AddEntry( Profile* profile, const ProfilingEntry& entry )
{
	if ( profile && profile == fOpen )
	{
		// The caller's entry is const, so a copy takes the time. The clock is read only for
		// entries that are kept.
		ProfilingEntry stamped( entry );
		stamped.SetTime( static_cast<S64>( fClock() ) );
		profile->Append( stamped );
	}
}

void
Profiling::EndProfile( Profile* profile )
{
	if ( ! profile || profile != fOpen )
	{
		return;
	}
	// The swap also empties the array that the next frame records into.
	profile->SwapEntries();
	Profile* enclosing = profile->GetNext();
	if ( enclosing )
	{
		// The marker keeps the profile's own name pointer, not a copy, so the name must outlive
		// the marker.
		enclosing->Append( ProfilingEntry::EndMarker( profile->IsNameNotLabel() ? nullptr : profile->GetName() ) );
	}
	fOpen = enclosing;
	profile->SetNext( nullptr );
}

void
Profiling::ProfileHook( S32 id, bool begin, Profiling* profiling )
{
	if ( ! profiling )
	{
		return;
	}
	if ( begin )
	{
		profiling->BeginProfile( id );
	}
	else
	{
		// Id 0 becomes index -1, for which GetProfile answers null and EndProfile does nothing.
		profiling->EndProfile( profiling->GetProfile( id - 1 ) );
	}
}

} // namespace Rtt
