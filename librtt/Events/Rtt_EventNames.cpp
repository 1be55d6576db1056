/*
 * Maps the integer values of event enumerations to the strings Lua listeners see. Contiguous
 * enumerations starting at 0 go through StringFor, which picks a list by table and then a name by
 * value. The switch functions serve the small sets, most of which have a fallback name instead of
 * null.
 */
#include "Events/Rtt_EventNames.h"

#include <cstddef>

namespace Rtt
{

namespace
{

// Pairs a name array with its length, so that arrays of different sizes can share one table.
struct NameList
{
	const char* const* names;
	int count;
};

// Deduces N from the array itself, so adding a name to a list updates its bound automatically.
template < size_t N >
NameList
ListOf( const char* const ( &names )[N] )
{
	return NameList{ names, (int)N };
}

// In these arrays a name's position is its enumeration value, so inserting or reordering entries
// changes what existing values report.
const char* const kSystemEventTypes[] = { "applicationExit", "applicationStart", "applicationSuspend", "applicationResume", "applicationOpen" };
const char* const kTouchPhases[] = { "began", "moved", "stationary", "ended", "cancelled" };
const char* const kMouseEventTypes[] = { "generic", "up", "down", "drag", "move", "scroll" };
const char* const kSocialConnectTypes[] = { "session", "request", "dialog" };
const char* const kSocialConnectSessionPhases[] = { "login", "loginFailed", "loginCancelled", "logout" };
const char* const kUrlRequestTypes[] = { "link", "form", "history", "reload", "formResubmit", "other", "loaded" };
const char* const kUserInputPhases[] = { "began", "editing", "submitted", "ended" };
const char* const kSpritePhases[] = { "began", "next", "bounce", "loop", "ended" };
const char* const kVideoPhases[] = { "ready", "ended", "failed" };

} // namespace

const char*
EventNames::StringFor( Table table, int value )
{
	// Must list the arrays in the order of the Table enum, since the enum value is the index.
	static const NameList kTables[kNumTables] =
	{
		ListOf( kSystemEventTypes ),
		ListOf( kTouchPhases ),
		ListOf( kMouseEventTypes ),
		ListOf( kSocialConnectTypes ),
		ListOf( kSocialConnectSessionPhases ),
		ListOf( kUrlRequestTypes ),
		ListOf( kUserInputPhases ),
		ListOf( kSpritePhases ),
		ListOf( kVideoPhases ),
	};
	if ( table < 0 || table >= kNumTables ) { return nullptr; }
	const NameList& list = kTables[table];
	// For kVideoPhase, 2 gives "failed" and 3 gives null.
	return ( value >= 0 && value < list.count ) ? list.names[value] : nullptr;
}

const char*
EventNames::KeyPhase( int phase )
{
	switch ( phase )
	{
		case 0: return "down";
		case 1: return "up";
		default: return "unknown";
	}
}

const char*
EventNames::NotificationType( int type )
{
	switch ( type )
	{
		case 1: return "remote";
		case 2: return "remoteRegistration";
		default: return "local";
	}
}

const char*
EventNames::NotificationApplicationState( int state )
{
	switch ( state )
	{
		case 1: return "active";
		case 2: return "inactive";
		default: return "background";
	}
}

const char*
EventNames::MapLocationType( int type )
{
	switch ( type )
	{
		case 0: return "request";
		case 1: return "ui";
		// Null here, unlike the fallbacks above, so SetString would leave the field out.
		default: return nullptr;
	}
}

} // namespace Rtt
