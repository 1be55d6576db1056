/*
 * Serves a script's game network calls by passing them to a GameCenterSimulation service and
 * sending the results back as Lua events. Init must come first; until then Show and Request return
 * at once. A one-time listener is stored under an id by Hold, the service's callback builds a
 * NativeValue from its result, and Answer queues the dispatch and frees the listener. Sign-in and
 * turn listeners stay in place for repeated events. Matches are cached by id in fMatches, where
 * later match commands look them up. Callbacks carry a weak pointer to fAlive, so one that
 * outlives the object returns early.
 */
#include "Rtt_IPhoneGameCenter.h"

#include "plugins/shared/LumoraLuaFields.h"
#include "plugins/shared/LumoraRuntime.h"

#include "Core/Rtt_NumberConversion.h"
#include "Log/Rtt_Log.h"
#include "platform/host/Rtt_HostScreen.h"
#include "platform/host/native/Rtt_HostPresentedView.h"
#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Display/Objects/Rtt_StageObject.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaContext.h"
#include "Runtime/Rtt_Runtime.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

namespace Rtt
{

// The dashboard names are matched against the first argument of Show without regard to case, and
// the same strings go back as the type of the event sent when the view is answered.
const char IPhoneGameCenter::kDashboardLeaderboards[] = "leaderboards";
const char IPhoneGameCenter::kDashboardAchievements[] = "achievements";
const char IPhoneGameCenter::kDashboardFriendRequest[] = "friendRequest";
const char IPhoneGameCenter::kDashboardMatches[] = "matches";
// This name and the next are event types for the sign-in listener only; they are absent from
// kCommands, so a script cannot request them.
const char IPhoneGameCenter::kValueInit[] = "init";
const char IPhoneGameCenter::kValueSignIn[] = "showSignIn";
const char IPhoneGameCenter::kValueResetAchievements[] = "resetAchievements";
const char IPhoneGameCenter::kValueDashboardCreateMatch[] = "createMatch";
const char IPhoneGameCenter::kValueRemoveMatch[] = "removeMatch";
const char IPhoneGameCenter::kValueLoadMatches[] = "loadMatches";
const char IPhoneGameCenter::kValueEndMatch[] = "endMatch";
const char IPhoneGameCenter::kValueQuitMatch[] = "quitMatch";
const char IPhoneGameCenter::kValueEndTurn[] = "endTurn";
const char IPhoneGameCenter::kValueSetEventHandler[] = "setEventListener";
const char IPhoneGameCenter::kValueCurrentPlayer[] = "loadCurrentPlayer";
const char IPhoneGameCenter::kValueLoadMatchData[] = "loadMatchData";
const char IPhoneGameCenter::kValueLoadAchievements[] = "loadAchievements";
const char IPhoneGameCenter::kValueMaxPlayersAllowedForTurnBased[] = "loadTurnBasedMatchMaxNumberOfParticipants";
const char IPhoneGameCenter::kValueUnlockAchievement[] = "unlockAchievement";
const char IPhoneGameCenter::kValueLoadScores[] = "loadScores";
const char IPhoneGameCenter::kValueSetHighScore[] = "setHighScore";
const char IPhoneGameCenter::kValueFetchLeaderboardCategories[] = "loadLeaderboardCategories";
const char IPhoneGameCenter::kValueFetchAchievementDescriptions[] = "loadAchievementDescriptions";
const char IPhoneGameCenter::kValueFetchFriends[] = "loadFriends";
const char IPhoneGameCenter::kValueFetchPlayers[] = "loadPlayers";
const char IPhoneGameCenter::kValueFetchLocalPlayer[] = "loadLocalPlayer";
const char IPhoneGameCenter::kValueFetchFriendRequestMaxNumberOfRecipients[] = "loadFriendRequestMaxNumberOfRecipients";
const char IPhoneGameCenter::kValueLoadPlayerPhoto[] = "loadPlayerPhoto";
const char IPhoneGameCenter::kValueLoadAchievementImage[] = "loadAchievementImage";
const char IPhoneGameCenter::kValueLoadPlaceholderCompletedAchievementImage[] = "loadPlaceholderCompletedAchievementImage";
const char IPhoneGameCenter::kValueLoadIncompleteAchievementImage[] = "loadIncompleteAchievementImage";
// Scope and size names are values inside option tables. They are compared ignoring case, so
// "today" and "Today" select the same scope.
const char IPhoneGameCenter::kValueTimeScopeToday[] = "Today";
const char IPhoneGameCenter::kValueTimeScopeWeek[] = "Week";
const char IPhoneGameCenter::kValueTimeScopeAllTime[] = "AllTime";
const char IPhoneGameCenter::kValuePlayerScopeGlobal[] = "Global";
const char IPhoneGameCenter::kValuePlayerScopeFriendsOnly[] = "FriendsOnly";
const char IPhoneGameCenter::kValuePhotoSizeNormal[] = "Normal";
const char IPhoneGameCenter::kValuePhotoSizeSmall[] = "Small";
const char IPhoneGameCenter::kValueVariablePlayerID[] = "playerID";
// Types of the events that OnTurnEvent sends to the standing turn listener; no command carries
// these names.
const char IPhoneGameCenter::kValueInvitationReceived[] = "invitationReceived";
const char IPhoneGameCenter::kValuePlayerTurn[] = "playerTurn";
const char IPhoneGameCenter::kValueMatchEnded[] = "matchEnded";

namespace
{

// The position of each word is its numeric code, so "won" is 2 and "lost" is 3. Reordering or
// inserting words changes both directions of the conversion, and the bounds written into the
// functions below have to follow the table's length.
const char* const kOutcomes[] = { "none", "quit", "won", "lost", "tied", "timeExpired", "first", "second", "third", "fourth" };
const char* const kParticipantStatuses[] = { "unknown", "invited", "declined", "matching", "active", "done" };
const char* const kMatchStatuses[] = { "unknown", "open", "ended", "matching" };

} // namespace

// Codes outside 1 to 9 fall back to "none", so the table is never read out of range: 2 gives
// "won", while 12 and -1 both give "none".
const char*
IPhoneGameCenter::NSStringFromOutcome( int outcome )
{
	return ( outcome >= 1 && outcome <= 9 ) ? kOutcomes[outcome] : kOutcomes[0];
}

// Same scheme as the outcomes, with codes 1 to 5; 0 and everything out of range read as "unknown".
const char*
IPhoneGameCenter::NSStringFromStatus( int status )
{
	return ( status >= 1 && status <= 5 ) ? kParticipantStatuses[status] : kParticipantStatuses[0];
}

const char*
IPhoneGameCenter::NSStringFromMatchStatus( int status )
{
	// Values the service does not define show as "unknown".
	return ( status >= 1 && status <= 3 ) ? kMatchStatuses[status] : kMatchStatuses[0];
}

// Inverse of NSStringFromOutcome. The comparison is case-sensitive, and null, "none" and
// unrecognised words all return 0, so a caller cannot tell a misspelt outcome from an explicit
// "none".
int
IPhoneGameCenter::OutcomeFromNSString( const char* outcome )
{
	// The null test sits in the loop condition, so strcmp never sees a null pointer. The search
	// starts at 1 because the word at 0 has the same result as finding nothing.
	for ( int i = 1; outcome && i <= 9; i++ )
	{
		if ( 0 == strcmp( outcome, kOutcomes[i] ) ) { return i; }
	}
	return 0;
}

namespace
{

// The event name that every candidate listener is checked against in ListenerAt.
const char kListenerEvent[] = "gameNetwork";
// Views are recorded on the root view controller under this prefix and their own name.
const char kViewPrefix[] = "gameCenter.";

// The commands in the order their names are compared.
const char* const kCommands[] =
{
	IPhoneGameCenter::kValueResetAchievements,
	IPhoneGameCenter::kValueDashboardCreateMatch,
	IPhoneGameCenter::kValueRemoveMatch,
	IPhoneGameCenter::kValueLoadMatches,
	IPhoneGameCenter::kValueEndMatch,
	IPhoneGameCenter::kValueQuitMatch,
	IPhoneGameCenter::kValueEndTurn,
	IPhoneGameCenter::kValueSetEventHandler,
	IPhoneGameCenter::kValueCurrentPlayer,
	IPhoneGameCenter::kValueLoadMatchData,
	IPhoneGameCenter::kValueLoadAchievements,
	IPhoneGameCenter::kValueMaxPlayersAllowedForTurnBased,
	IPhoneGameCenter::kValueUnlockAchievement,
	IPhoneGameCenter::kValueLoadScores,
	IPhoneGameCenter::kValueSetHighScore,
	IPhoneGameCenter::kValueFetchLeaderboardCategories,
	IPhoneGameCenter::kValueFetchAchievementDescriptions,
	IPhoneGameCenter::kValueFetchFriends,
	IPhoneGameCenter::kValueFetchPlayers,
	IPhoneGameCenter::kValueFetchLocalPlayer,
	IPhoneGameCenter::kValueFetchFriendRequestMaxNumberOfRecipients,
	IPhoneGameCenter::kValueLoadPlayerPhoto,
	IPhoneGameCenter::kValueLoadAchievementImage,
	IPhoneGameCenter::kValueLoadPlaceholderCompletedAchievementImage,
	IPhoneGameCenter::kValueLoadIncompleteAchievementImage,
};
// Taken from the array itself, so a command added to kCommands is searched by Request without
// another edit. It also needs a branch in RequestCommand, or it is accepted and then ignored.
const int kCommandCount = (int)( sizeof( kCommands ) / sizeof( kCommands[0] ) );

// A listener reference that goes when its holder goes, also when a Lua error unwinds the
// call that took it.
class HeldRef
{
	public:
		// Takes ownership of ref. Null is a normal state and means there is nothing to free.
		explicit HeldRef( lua_State* L, LumoraLuaRef ref = nullptr ) : fL( L ), fRef( ref ) {}
		~HeldRef() { if ( fRef ) { LumoraLuaDeleteRef( fL, fRef ); } }
		// Copying is forbidden because two holders of one reference would both delete it.
		HeldRef( const HeldRef& ) = delete;
		HeldRef& operator=( const HeldRef& ) = delete;

		LumoraLuaRef Get() const { return fRef; }
		// Frees the reference held so far before taking the new one, so a holder can be refilled
		// while candidates are tried in turn.
		void Reset( LumoraLuaRef ref )
		{
			if ( fRef ) { LumoraLuaDeleteRef( fL, fRef ); }
			fRef = ref;
		}
		// Hands ownership to the caller. Clearing fRef first keeps the destructor from deleting a
		// reference that now belongs to someone else.
		LumoraLuaRef Release()
		{
			LumoraLuaRef ref = fRef;
			fRef = nullptr;
			return ref;
		}

	private:
		lua_State* fL;
		LumoraLuaRef fRef;
};

// A reference to the value at index when it is an acceptable listener; else null.
LumoraLuaRef
ListenerAt( lua_State* L, int index )
{
	// A new reference is made only for an accepted value, so a non-null result always has to be
	// freed or handed on by the caller.
	return LumoraLuaIsListener( L, index, kListenerEvent ) ? LumoraLuaNewRef( L, index ) : nullptr;
}

// The options rule: the "listener" field of the table at argument 2.
LumoraLuaRef
ListenerFromOptions( lua_State* L )
{
	if ( ! lua_istable( L, 2 ) ) { return nullptr; }
	// The field is pushed, tested at the top of the stack and popped again, which leaves the
	// script's arguments at the positions the callers expect.
	lua_getfield( L, 2, "listener" );
	LumoraLuaRef ref = ListenerAt( L, -1 );
	lua_pop( L, 1 );
	return ref;
}

// The argument-or-options rule.
LumoraLuaRef
ListenerFromArgumentOrOptions( lua_State* L )
{
	// Argument 2 itself is tried before its "listener" field. Show uses the opposite order, so a
	// table that would serve as both is treated differently there.
	LumoraLuaRef ref = ListenerAt( L, 2 );
	return ref ? ref : ListenerFromOptions( L );
}

// A null on either side counts as unequal, even when both are null.
bool
EqualIgnoringCase( const char* a, const char* b )
{
	return a && b && 0 == strcasecmp( a, b );
}

using Lumora::BooleanField;
using Lumora::NumberField;
using Lumora::StringField;

// stringArrayFromTable: the strings of the table on top (elements 1..length); false (no
// array) when the value is not a table.
bool
StringArrayFromTable( lua_State* L, std::vector< std::string >& out )
{
	// False means no table was there at all, while an empty table returns true with nothing added.
	// loadPlayers relies on the difference: it passes a null list in the first case and an empty
	// one in the second.
	if ( ! lua_istable( L, -1 ) ) { return false; }
	const int n = (int)lua_objlen( L, -1 );
	for ( int i = 1; i <= n; i++ )
	{
		lua_rawgeti( L, -1, i );
		// The exact type is tested because lua_isstring would also accept numbers. A wrong element
		// is logged and skipped, so { "a", 5, "b" } yields two strings and the positions close up.
		if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			out.push_back( lua_tostring( L, -1 ) );
		}
		else
		{
			IPhoneGameCenter::SystemLog( "Error: gameNetwork/Game Center expecting an array of strings. The element at index=%d is not a string.\n", i );
		}
		lua_pop( L, 1 );
	}
	return true;
}

// achievementFromTable; percentSet tells whether the table gave percentComplete.
bool
AchievementFromTable( lua_State* L, int index, GameKit::Achievement& out, bool& percentSet )
{
	// Set before the first return so that the flag has a defined value even when no achievement is
	// made.
	percentSet = false;
	if ( ! lua_istable( L, index ) ) { return false; }
	// The identifier is the one required field. The other two leave the defaults in out when they
	// are missing.
	if ( ! StringField( L, index, "identifier", out.identifier ) )
	{
		IPhoneGameCenter::SystemLog( "Error: gameNetwork/Game Center achievement must have a string for the key 'identifier'\n" );
		return false;
	}
	// The caller needs to know whether a percentage was given, since it puts 100 in place of a
	// missing one but has to keep an explicit 0.
	percentSet = NumberField( L, index, "percentComplete", out.percentComplete );
	BooleanField( L, index, "showsCompletionBanner", out.showsCompletionBanner );
	return true;
}

// scoreFromTable, on the table on top.
bool
ScoreFromTable( lua_State* L, GameKit::Score& out )
{
	if ( ! lua_istable( L, -1 ) ) { return false; }
	// An absolute index keeps naming this table while field values are pushed above it; -1 would
	// move with every push.
	const int index = lua_gettop( L );
	if ( ! StringField( L, index, "category", out.leaderboardIdentifier ) )
	{
		IPhoneGameCenter::SystemLog( "Error: gameNetwork/Game Center score must have a string for the key 'category'\n" );
		return false;
	}
	// One double serves both numeric fields, because Lua hands over numbers as doubles; the value
	// is then converted to a signed integer and the context to an unsigned one.
	double v = 0.0;
	if ( NumberField( L, index, "value", v ) ) { out.value = Rtt_ToInt64( v ); }
	if ( NumberField( L, index, "context", v ) ) { out.context = Rtt_ToUInt64( v ); }
	BooleanField( L, index, "shouldSetDefaultLeaderboard", out.shouldSetDefaultLeaderboard );
	return true;
}

// scoreDictionaryFromTable, on the table on top: the fields present with their types.
NativeValue
ScoreDictionaryFromTable( lua_State* L )
{
	// This dictionary is the echo that setHighScore sends back. It is built from the script's own
	// table and not from the GameKit score, so fields the script left out are absent instead of
	// showing defaults.
	NativeValue d = NativeValue::NewDictionary();
	if ( ! lua_istable( L, -1 ) ) { return d; }
	const int index = lua_gettop( L );
	std::string s;
	double v = 0.0;
	bool b = false;
	if ( StringField( L, index, "category", s ) ) { d.Set( "category", NativeValue::String( s ) ); }
	if ( NumberField( L, index, "value", v ) ) { d.Set( "value", NativeValue::Number( v ) ); }
	if ( NumberField( L, index, "context", v ) ) { d.Set( "context", NativeValue::Number( v ) ); }
	if ( BooleanField( L, index, "shouldSetDefaultLeaderboard", b ) ) { d.Set( "shouldSetDefaultLeaderboard", NativeValue::Boolean( b ) ); }
	for ( const char* key : { "date", "formattedValue", "playerID" } )
	{
		if ( StringField( L, index, key, s ) ) { d.Set( key, NativeValue::String( s ) ); }
	}
	// These two are brought to whole numbers before being stored, while "value" and "context"
	// above are passed on as given.
	for ( const char* key : { "rank", "unixTime" } )
	{
		if ( NumberField( L, index, key, v ) ) { d.Set( key, NativeValue::Number( (double)Rtt_ToInt64( v ) ) ); }
	}
	return d;
}

// A range table of exactly two elements: start and count.
bool
RangeFromTable( lua_State* L, int index, int64_t& start, int64_t& count )
{
	// The outputs are written only on success, so callers can set defaults beforehand and keep
	// them. The index must be absolute, because the first lua_rawgeti pushes a value and a
	// relative index would then name another slot.
	if ( ! lua_istable( L, index ) || 2 != lua_objlen( L, index ) ) { return false; }
	lua_rawgeti( L, index, 1 );
	lua_rawgeti( L, index, 2 );
	// For { 1, 25 } the start is 1 and the count 25. An element that is not a number and cannot be
	// converted reads as 0, since lua_tonumber gives 0 for it.
	start = Rtt_ToInt64( lua_tonumber( L, -2 ) );
	count = Rtt_ToInt64( lua_tonumber( L, -1 ) );
	lua_pop( L, 2 );
	return true;
}

// Lets an answer carry no data instead of an empty list. Some answers, such as the leaderboard
// categories, skip this step on purpose of their own shape and send the empty array.
NativeValue
ArrayOrNull( const NativeValue& array )
{
	return array.Count() > 0 ? array : NativeValue();
}

} // namespace

// ----------------------------------------------------------------------------

IPhoneGameCenter::IPhoneGameCenter( LumoraRuntime* runtime )
:	fIsInitialized( false ),
	fPending(),
	fNextId( 1 ),
	fSignInListener( nullptr ),
	fLeaderboardListener( nullptr ),
	fAchievementListener( nullptr ),
	fFriendRequestListener( nullptr ),
	fMatchMakerListener( nullptr ),
	fTurnListener( nullptr ),
	fMatches(),
	fRuntime( runtime ),
	fService( HostServices::Shared().Get< GameCenterSimulation >() ),
	fAlive( std::make_shared< int >( 0 ) )
{
}

// The handlers installed on the service capture this object, so they are taken off while the
// service still exists. The pointer comparison avoids calling a service that has already ended.
IPhoneGameCenter::~IPhoneGameCenter()
{
	// The service may have ended first, at the end of the run.
	if ( GameCenterSimulation::Live() == &fService )
	{
		fService.ClearAuthenticateHandler();
		fService.SetPresenter( nullptr );
		fService.SetTurnListener( nullptr );
	}
	// References not released on their state still free their records.
	ReleaseReferences( nullptr );
}

// Adds or removes the on-screen panel for a view. Outside window mode it does nothing, so fPanels
// stays empty there.
void
IPhoneGameCenter::DrawPanel( const char* view, bool present )
{
	if ( ! RunsInWindow() ) { return; }
	if ( ! present )
	{
		// Searched from the newest panel backwards, so when one view name was presented twice, the
		// later panel goes first.
		for ( auto it = fPanels.rbegin(); it != fPanels.rend(); ++it )
		{
			if ( it->first != view ) { continue; }
			// A reverse iterator's base() points one element past the one it names, so stepping it
			// once gives the forward iterator erase needs. Erasing invalidates the loop's
			// iterator, which is why the break follows at once.
			fPanels.erase( std::next( it ).base() );
			break;
		}
		return;
	}
	// The player's close is the service's: its topmost view goes, as a "dismiss" line does.
	std::unique_ptr< HostPresentedView > panel( new HostPresentedView( std::string( "Game Center: " ) + view + " (simulated)",
		[this]() { DismissView(); } ) );
	// The list owns the panel from here; erasing the entry destroys it.
	fPanels.emplace_back( view, std::move( panel ) );
}

// Without a runtime or a window object the answer is false. The cast relies on the runtime's
// window being a HostScreen.
bool
IPhoneGameCenter::RunsInWindow() const
{
	const HostScreen* screen = fRuntime ? static_cast< const HostScreen* >( fRuntime->appWindow() ) : nullptr;
	return screen && HostScreen::kWindow == screen->GetMode();
}

// Frees the one-time listeners still waiting and the six listener slots. Answers already queued
// then find no id in fPending, or an empty slot, and send nothing.
void
IPhoneGameCenter::ReleaseReferences( lua_State* L )
{
	// The map is swapped out first, so fPending is already empty while its references are being
	// freed.
	std::map< uint64_t, LumoraLuaRef > pending;
	pending.swap( fPending );
	for ( auto& p : pending ) { LumoraLuaDeleteRef( L, p.second ); }
	for ( LumoraLuaRef* ref : { &fFriendRequestListener, &fAchievementListener, &fLeaderboardListener,
		&fMatchMakerListener, &fTurnListener, &fSignInListener } )
	{
		// The slot is cleared before its reference is deleted, so it never holds a reference that
		// is gone.
		LumoraLuaRef held = *ref;
		*ref = nullptr;
		LumoraLuaDeleteRef( L, held );
	}
}

// Formats into a fixed buffer, so text beyond 1023 characters is cut. A formatting failure logs
// nothing.
void
IPhoneGameCenter::SystemLog( const char* format, ... )
{
	char buffer[1024];
	va_list args;
	va_start( args, format );
	int n = vsnprintf( buffer, sizeof( buffer ), format, args );
	va_end( args );
	if ( n < 0 ) { return; }
	size_t length = strlen( buffer );
	// Some messages in this code end in a newline and some do not; trimming all trailing ones
	// makes them log alike. A space before the newline stays.
	while ( length > 0 && '\n' == buffer[length - 1] ) { buffer[--length] = '\0'; }
	Rtt_LogSystem( buffer );
}

// ----------------------------------------------------------------------------
// Answers
// ----------------------------------------------------------------------------

uint64_t
IPhoneGameCenter::Hold( LumoraLuaRef listener )
{
	// Id 0 stands for "no listener", and every Answer overload returns early on it, so requests
	// without a listener need no special case. fNextId starts at 1 and so does not hand out 0.
	if ( ! listener ) { return 0; }
	uint64_t id = fNextId++;
	// The map owns the reference from here until Answer takes it out or ReleaseReferences clears
	// the map.
	fPending[id] = listener;
	return id;
}

// Wraps a finished event in a function that returns it, so both forms share one delivery path. A
// null event is allowed and frees the listener without calling it.
void
IPhoneGameCenter::Answer( uint64_t id, std::shared_ptr< IPhoneGameCenterEvent > event )
{
	Answer( id, [event]() { return event; } );
}

// The other overloads end here. The event is made by make() at delivery time and not now, which
// lets a caller report the state as it is when the listener runs.
void
IPhoneGameCenter::Answer( uint64_t id, std::function< std::shared_ptr< IPhoneGameCenterEvent >() > make )
{
	if ( ! id ) { return; }
	std::weak_ptr< int > alive = fAlive;
	fService.Services().Deliver( [this, alive, id, make]( lua_State* L )
	{
		// This test has to come before any member is used, because the object may have been
		// destroyed while the delivery was queued.
		if ( alive.expired() ) { return; }
		// A missing id means the listener was already answered or released, so an id gets one
		// event at most.
		auto it = fPending.find( id );
		if ( it == fPending.end() ) { return; }
		// The holder takes the reference before the entry is erased and before the event is built.
		// If the dispatch raises a Lua error, unwinding still frees it.
		HeldRef listener( L, it->second );
		// Erased before the listener runs, so a listener that starts new requests works on a map
		// that no longer contains its own entry.
		fPending.erase( it );
		std::shared_ptr< IPhoneGameCenterEvent > event = make();
		if ( ! event ) { return; } // released without an answer
		event->Push( L );
		LumoraLuaDispatchEvent( L, listener.Get(), 0 );
	} );
}

void
IPhoneGameCenter::Answer( uint64_t id, const char* type, const GameCenterError& error, const NativeValue& data )
{
	// Checked here too, so no event object is built when nobody listens.
	if ( ! id ) { return; }
	Answer( id, std::make_shared< IPhoneGameCenterEvent >( type, error, data ) );
}

void
IPhoneGameCenter::AnswerSignIn( std::shared_ptr< IPhoneGameCenterEvent > event )
{
	AnswerStanding( &IPhoneGameCenter::fSignInListener, event );
}

// Sends to a listener that stays registered. The member pointer is read at delivery, not now: a
// listener replaced in between receives the event in place of the old one, and a cleared slot
// drops it.
void
IPhoneGameCenter::AnswerStanding( LumoraLuaRef IPhoneGameCenter::*listener, std::shared_ptr< IPhoneGameCenterEvent > event )
{
	std::weak_ptr< int > alive = fAlive;
	fService.Services().Deliver( [this, alive, listener, event]( lua_State* L )
	{
		if ( alive.expired() || ! ( this->*listener ) ) { return; }
		event->Push( L );
		// Unlike Answer, the reference is not freed after the call, because sign-in and turn
		// events can come again.
		LumoraLuaDispatchEvent( L, this->*listener, 0 );
	} );
}

// ----------------------------------------------------------------------------
// Records
// ----------------------------------------------------------------------------

NativeValue
IPhoneGameCenter::DictionaryFromAchievement( const GameKit::Achievement& a ) const
{
	NativeValue d = NativeValue::NewDictionary();
	d.Set( "identifier", NativeValue::String( a.identifier ) );
	d.Set( "percentComplete", NativeValue::Number( a.percentComplete ) );
	// Either sign is enough: the service's flag or a percentage of at least 100. With the flag
	// unset, 99.5 is reported as not completed and 100 as completed.
	d.Set( "isCompleted", NativeValue::Boolean( a.isCompleted || a.percentComplete >= 100.0 ) );
	d.Set( "isHidden", NativeValue::Boolean( a.isHidden ) );
	d.Set( "lastReportedDate", NativeValue::String( HostServices::FormatDate( a.lastReportedDate ) ) );
	d.Set( "showsCompletionBanner", NativeValue::Boolean( a.showsCompletionBanner ) );
	return d;
}

NativeValue
IPhoneGameCenter::DictionaryFromAchievementDescription( const GameKit::AchievementDescription& a ) const
{
	NativeValue d = NativeValue::NewDictionary();
	d.Set( "achievedDescription", NativeValue::String( a.achievedDescription ) );
	d.Set( "unachievedDescription", NativeValue::String( a.unachievedDescription ) );
	d.Set( "title", NativeValue::String( a.title ) );
	d.Set( "identifier", NativeValue::String( a.identifier ) );
	d.Set( "maximumPoints", NativeValue::Number( (double)a.maximumPoints ) );
	d.Set( "isHidden", NativeValue::Boolean( a.isHidden ) );
	return d;
}

NativeValue
IPhoneGameCenter::DictionaryFromLeaderboard( const GameKit::Leaderboard& l ) const
{
	NativeValue d = NativeValue::NewDictionary();
	// On system versions below 14.0 the key is still present but holds an empty string, so scripts
	// can read it without a nil check.
	d.Set( "category", NativeValue::String( fService.OSVersionAtLeast( 14, 0 ) ? l.identifier : std::string() ) );
	d.Set( "title", NativeValue::String( l.title ) );
	return d;
}

NativeValue
IPhoneGameCenter::DictionaryFromScore( const GameKit::Score& s ) const
{
	NativeValue d = NativeValue::NewDictionary();
	d.Set( "category", NativeValue::String( s.leaderboardIdentifier ) );
	d.Set( "leaderboardIdentifier", NativeValue::String( s.leaderboardIdentifier ) );
	d.Set( "value", NativeValue::Number( (double)s.value ) );
	d.Set( "date", NativeValue::String( HostServices::FormatDate( s.date ) ) );
	d.Set( "formattedValue", NativeValue::String( s.formattedValue ) );
	// A score without a player leaves out all three player keys, whereas DictionaryFromEntry sets
	// "playerID" in either case.
	if ( s.hasPlayer )
	{
		d.Set( "playerID", NativeValue::String( s.player.playerID ) );
		d.Set( "alias", NativeValue::String( s.player.alias ) );
		// The display name repeats the alias.
		d.Set( "displayName", NativeValue::String( s.player.alias ) );
	}
	d.Set( "rank", NativeValue::Number( (double)s.rank ) );
	d.Set( "context", NativeValue::Number( (double)s.context ) );
	d.Set( "shouldSetDefaultLeaderboard", NativeValue::Boolean( s.shouldSetDefaultLeaderboard ) );
	// Fractions are rounded down, so 1700000000.9 becomes 1700000000. A score without a date
	// reports 0 here, while DictionaryFromEntry omits the key.
	d.Set( "unixTime", NativeValue::Number( s.hasDate ? (double)Rtt_ToInt32( std::floor( s.date ) ) : 0.0 ) );
	return d;
}

// The record used on system version 14 and later. The category comes from the query that was made
// and not from the entry, and both category keys receive it.
NativeValue
IPhoneGameCenter::DictionaryFromEntry( const GameKit::Score& e, const std::string& category ) const
{
	NativeValue d = NativeValue::NewDictionary();
	d.Set( "category", NativeValue::String( category ) );
	d.Set( "leaderboardIdentifier", NativeValue::String( category ) );
	d.Set( "value", NativeValue::Number( (double)e.value ) );
	d.Set( "date", NativeValue::String( HostServices::FormatDate( e.date ) ) );
	d.Set( "formattedValue", NativeValue::String( e.formattedValue ) );
	d.Set( "playerID", NativeValue::String( fService.PlayerID( e.player ) ) );
	if ( e.hasPlayer )
	{
		d.Set( "alias", NativeValue::String( e.player.alias ) );
		d.Set( "displayName", NativeValue::String( e.player.alias ) );
	}
	d.Set( "rank", NativeValue::Number( (double)e.rank ) );
	d.Set( "context", NativeValue::Number( (double)e.context ) );
	// Left out entirely without a date, so a script must be ready for nil.
	if ( e.hasDate ) { d.Set( "unixTime", NativeValue::Number( (double)Rtt_ToInt32( std::floor( e.date ) ) ) ); }
	return d;
}

NativeValue
IPhoneGameCenter::DictionaryFromPlayer( const GameKit::Player& p ) const
{
	// The local player gets the fuller record with the authentication and age flags, wherever in a
	// list it appears.
	if ( p.isLocal ) { return DictionaryFromLocalPlayer(); }
	NativeValue d = NativeValue::NewDictionary();
	d.Set( "alias", NativeValue::String( p.alias ) );
	d.Set( "playerID", NativeValue::String( fService.PlayerID( p ) ) );
	return d;
}

// Reads the service afresh on each call, so the record shows the player as signed in at that
// moment.
NativeValue
IPhoneGameCenter::DictionaryFromLocalPlayer() const
{
	NativeValue d = NativeValue::NewDictionary();
	d.Set( "alias", NativeValue::String( fService.LocalPlayer().alias ) );
	d.Set( "playerID", NativeValue::String( fService.PlayerID( fService.LocalPlayer() ) ) );
	d.Set( "isAuthenticated", NativeValue::Boolean( fService.IsAuthenticated() ) );
	d.Set( "isUnderage", NativeValue::Boolean( fService.IsUnderage() ) );
	return d;
}

// The index is the participant's position in the match counted from 0, and a negative one leaves
// the key out. The player id is also left out when the service has none to give, as scripts can
// then test for nil.
NativeValue
IPhoneGameCenter::DictionaryFromParticipant( const GameKit::Participant& p, int index ) const
{
	NativeValue d = NativeValue::NewDictionary();
	std::string playerID = fService.ParticipantID( p );
	if ( ! playerID.empty() ) { d.Set( "playerID", NativeValue::String( playerID ) ); }
	d.Set( "outcome", NativeValue::String( NSStringFromOutcome( p.outcome ) ) );
	d.Set( "status", NativeValue::String( NSStringFromStatus( p.status ) ) );
	// The position is sent as a string, "0" for the first participant. endMatch accepts the same
	// string as a key in its outcome table.
	if ( index >= 0 ) { d.Set( "index", NativeValue::String( std::to_string( index ) ) ); }
	return d;
}

NativeValue
IPhoneGameCenter::DictionaryFromMatch( const GameKit::Match* match ) const
{
	NativeValue d = NativeValue::NewDictionary();
	// A null match gives an empty dictionary and not a null value, so callers can pass a failed
	// lookup straight in and the script still receives a table.
	if ( ! match ) { return d; }
	d.Set( "matchID", NativeValue::String( match->matchID ) );
	// The data key appears only when there are bytes and they form valid UTF-8; otherwise the
	// script finds no "data" at all.
	if ( ! match->data.empty() && GameCenterSimulation::IsUTF8( match->data ) ) { d.Set( "data", NativeValue::String( match->data ) ); }
	NativeValue participants = NativeValue::NewArray();
	for ( size_t i = 0; i < match->participants.size(); i++ )
	{
		participants.Append( DictionaryFromParticipant( match->participants[i], (int)i ) );
	}
	d.Set( "participants", participants );
	// current may name nobody, for instance when it is negative, so it is checked before indexing.
	// The same participant also appears in the list above, but this copy carries no index.
	if ( match->current >= 0 && match->current < (int)match->participants.size() )
	{
		d.Set( "currentParticipant", DictionaryFromParticipant( match->participants[match->current], -1 ) );
	}
	d.Set( "status", NativeValue::String( NSStringFromMatchStatus( match->status ) ) );
	return d;
}

// ----------------------------------------------------------------------------
// Sign-in
// ----------------------------------------------------------------------------

bool
IPhoneGameCenter::Init( lua_State* L, int index )
{
	// The listener and the service hooks are set on the first call only. A later call skips this
	// block, so a listener passed then is ignored, and goes straight to authentication.
	if ( ! fIsInitialized )
	{
		LumoraLuaRef listener = ListenerAt( L, index );
		// The value itself was not a listener, so its "listener" field is tried, which allows both
		// a plain listener and an options table.
		if ( ! listener && lua_istable( L, index ) )
		{
			lua_getfield( L, index, "listener" );
			listener = ListenerAt( L, -1 );
			lua_pop( L, 1 );
		}
		// Without a listener, initialisation still goes through; sign-in events are then simply
		// not sent.
		if ( listener )
		{
			LumoraLuaDeleteRef( L, fSignInListener );
			fSignInListener = listener;
		}
		fIsInitialized = true;

		// The sign-in view is recorded on the root view controller while it is up.
		LumoraRuntime* runtime = fRuntime;
		std::weak_ptr< int > watched = fAlive;
		fService.SetPresenter( [this, watched, runtime]( const char* view, bool present )
		{
			// The weak pointer is tested before DrawPanel, the one call here that uses the object.
			// The runtime pointer was copied into the callback, so finding the controller does not
			// go through this.
			LumoraAppViewController* root = runtime ? runtime->appViewController() : nullptr;
			if ( ! root || watched.expired() ) { return; }
			// A view called "achievements" is recorded as "gameCenter.achievements". Dismissal
			// builds the same name, which is how the two are paired.
			std::string name = std::string( kViewPrefix ) + view;
			if ( present ) { root->presentViewController( name.c_str() ); } else { root->dismissViewController( name.c_str() ); }
			DrawPanel( view, present );
		} );

		// The turn-based event handler, registered with the local player.
		std::weak_ptr< int > alive = fAlive;
		// Registered whether or not a script has set a turn listener, because OnTurnEvent also
		// refreshes the match cache.
		fService.SetTurnListener( [this, alive]( const std::string& kind, const std::vector< std::string >& recipients,
			const GameCenterSimulation::MatchPtr& match )
		{
			if ( ! alive.expired() ) { OnTurnEvent( kind, recipients, match ); }
		} );
	}
	// Runs on every call, so calling again installs the authentication handler anew.
	Authenticate( L );
	return true;
}

// Installs the handler that reports sign-in progress. It can run more than once: a call with
// signInView leads to the sign-in view, and a call without it reports the result as an "init"
// event.
void
IPhoneGameCenter::Authenticate( lua_State* )
{
	if ( ! fIsInitialized ) { return; }
	std::weak_ptr< int > alive = fAlive;
	fService.SetAuthenticateHandler( [this, alive]( bool signInView, const GameCenterError& error )
	{
		if ( alive.expired() ) { return; }
		// Read when the handler runs, not when the event is delivered, so the event tells the
		// state that belongs to this step.
		NativeValue authenticated = NativeValue::Boolean( fService.IsAuthenticated() );
		if ( signInView )
		{
			if ( fSignInListener && fRuntime )
			{
				// The event is queued for delivery and the view is presented directly below,
				// without waiting for the listener.
				AnswerSignIn( std::make_shared< IPhoneGameCenterEvent >( kValueSignIn, error, authenticated ) );
			}
			// Outside the listener test: the player is asked to sign in even when the script gave
			// no listener.
			fService.PresentSignIn();
		}
		else if ( fSignInListener )
		{
			AnswerSignIn( std::make_shared< IPhoneGameCenterEvent >( kValueInit, error, authenticated ) );
		}
	} );
}

// ----------------------------------------------------------------------------
// Views
// ----------------------------------------------------------------------------

bool
IPhoneGameCenter::Show( lua_State* L )
{
	// Returns false when nothing could be shown because of the module's state. Past these two
	// checks it returns true, also for an unknown name.
	if ( ! fIsInitialized ) { return false; }
	LumoraAppViewController* root = fRuntime ? fRuntime->appViewController() : nullptr;
	if ( root && root->presentedViewController() )
	{
		// Read with lua_tostring, which gives null for a missing name, so the refusal is logged
		// instead of raising an argument error.
		const char* refused = lua_tostring( L, 1 );
		SystemLog( "ERROR: There is already a native modal interface being displayed. The '%s' popup will not be shown.\n",
			refused ? refused : "(null)" );
		return false;
	}
	// Raises a Lua error for a missing name, so it stands before any listener reference is taken.
	const char* name = luaL_checkstring( L, 1 );

	// From here on each path either releases the reference into a slot or lets this holder free
	// it, including the unknown-name path.
	HeldRef listener( L );
	if ( lua_istable( L, 2 ) )
	{
		lua_getfield( L, 2, "listener" );
		listener.Reset( ListenerAt( L, -1 ) );
		lua_pop( L, 1 );
	}
	// The order is the options' "listener" field, then argument 2 itself, then argument 3. The
	// last allows calls where argument 2 is an options table or a leaderboard name.
	if ( ! listener.Get() ) { listener.Reset( ListenerAt( L, 2 ) ); }
	if ( ! listener.Get() ) { listener.Reset( ListenerAt( L, 3 ) ); }

	std::weak_ptr< int > alive = fAlive;
	// Passed to the service as the close callback. It does not say which view closed;
	// GameCenterViewDidFinish works that out from the filled slots.
	auto finished = [this, alive]() { if ( ! alive.expired() ) { GameCenterViewDidFinish(); } };
	GameCenterSimulation::Json details = GameCenterSimulation::Json::object();
	if ( EqualIgnoringCase( name, kDashboardLeaderboards ) )
	{
		details["view"] = kDashboardLeaderboards;
		if ( lua_istable( L, 2 ) )
		{
			lua_getfield( L, 2, "leaderboard" );
			const int board = lua_gettop( L );
			if ( lua_istable( L, board ) )
			{
				std::string value;
				if ( StringField( L, board, "category", value ) ) { details["leaderboard"] = value; }
				if ( StringField( L, board, "timeScope", value ) )
				{
					const char* scopes[] = { kValueTimeScopeAllTime, kValueTimeScopeWeek, kValueTimeScopeToday };
					const char* scope = nullptr;
					// The canonical spelling is what gets stored, so "week" is passed on as
					// "Week". An unknown scope is logged and left out, and the view still opens.
					for ( const char* s : scopes ) { if ( EqualIgnoringCase( value.c_str(), s ) ) { scope = s; } }
					if ( scope ) { details["timeScope"] = scope; }
					else { SystemLog( "Error: gameNetwork/Game Center Leaderboard has specified an invalid string value of: %s, for key 'timeScope' \n", value.c_str() ); }
				}
			}
			lua_pop( L, 1 );
		}
		else if ( LUA_TSTRING == lua_type( L, 2 ) )
		{
			// Short form: a string in place of the options names the leaderboard directly.
			details["leaderboard"] = lua_tostring( L, 2 );
		}
		// The slot is filled before the view is presented, so the close callback finds this
		// listener. A listener left from an earlier call is freed unanswered, and a call without
		// one empties the slot.
		LumoraLuaDeleteRef( L, fLeaderboardListener );
		fLeaderboardListener = listener.Release();
		fService.PresentView( kDashboardLeaderboards, details, finished );
	}
	else if ( EqualIgnoringCase( name, kDashboardAchievements ) )
	{
		details["view"] = kDashboardAchievements;
		LumoraLuaDeleteRef( L, fAchievementListener );
		fAchievementListener = listener.Release();
		fService.PresentView( kDashboardAchievements, details, finished );
	}
	else if ( EqualIgnoringCase( name, kDashboardFriendRequest ) )
	{
		SystemLog( "WARNING: gameNetwork.show('friendRequest') is no longer supported. GKFriendRequestComposeViewController was removed from GameKit.\n" );
		// Without a listener the warning is the only effect, since no view is presented for this
		// name.
		if ( listener.Get() )
		{
			// Held as the view delegate's until the main-queue answer.
			LumoraLuaDeleteRef( L, fFriendRequestListener );
			fFriendRequestListener = nullptr;
			// The listener moves straight from the holder to a pending id, so the slot stays empty
			// and GameCenterViewDidFinish cannot answer the same request again.
			Answer( Hold( listener.Release() ), kDashboardFriendRequest,
				IPhoneGameCenterEvent::ProviderError( IPhoneGameCenterEvent::kErrorFriendRequestsUnsupported ), NativeValue() );
		}
	}
	else if ( EqualIgnoringCase( name, kDashboardMatches ) )
	{
		// Only three numbers are read for this view; a missing one keeps the default of the
		// request. Invitees and attributes are read for createMatch alone.
		GameKit::MatchRequest request;
		if ( lua_istable( L, 2 ) )
		{
			double v = 0.0;
			if ( NumberField( L, 2, "minPlayers", v ) ) { request.minPlayers = Rtt_ToUInt32( v ); }
			if ( NumberField( L, 2, "maxPlayers", v ) ) { request.maxPlayers = Rtt_ToUInt32( v ); }
			if ( NumberField( L, 2, "playerGroup", v ) ) { request.playerGroup = Rtt_ToUInt32( v ); }
		}
		ShowMatchmaker( L, listener.Release(), request, true );
	}
	else if ( EqualIgnoringCase( name, kValueDashboardCreateMatch ) )
	{
		// Only the options' listener; without options, the default two-player request.
		HeldRef options( L, ListenerFromOptions( L ) );
		ShowMatchmaker( L, options.Release(), MatchRequestFromTable( L ), false );
	}
	else
	{
		SystemLog( "Unknown name for gameNetwork.show (Game Center): %s\n", name );
	}
	return true;
}

// Takes ownership of the listener, which may be null. showExisting is true for "matches" and false
// for "createMatch", while both are answered with the type "matches".
void
IPhoneGameCenter::ShowMatchmaker( lua_State* L, LumoraLuaRef listener, const GameKit::MatchRequest& request, bool showExisting )
{
	LumoraLuaDeleteRef( L, fMatchMakerListener );
	fMatchMakerListener = listener;
	std::weak_ptr< int > alive = fAlive;
	fService.PresentMatchmaker( request, showExisting, [this, alive]( const std::string& outcome, const GameCenterSimulation::MatchPtr& match )
	{
		if ( alive.expired() ) { return; }
		// The slot is emptied before answering, so the next matchmaker call cannot free a
		// reference that is now pending.
		LumoraLuaRef ref = fMatchMakerListener;
		fMatchMakerListener = nullptr;
		// Cached even when nobody listens, so that later commands can name the match by its id.
		if ( "found" == outcome && match ) { fMatches[match->matchID] = match; }
		uint64_t id = Hold( ref );
		if ( "found" != outcome )
		{
			// Cancelled, failed or quit: the listener hears nothing.
			Answer( id, std::shared_ptr< IPhoneGameCenterEvent >() );
			return;
		}
		Answer( id, kDashboardMatches, GameCenterError(), DictionaryFromMatch( match.get() ) );
	} );
}

// Answers each view slot that holds a listener and empties it, so a second close sends nothing.
// The matchmaker is not in the list because its own callback handles its slot.
void
IPhoneGameCenter::GameCenterViewDidFinish()
{
	struct { LumoraLuaRef* ref; const char* type; } views[] =
	{
		{ &fLeaderboardListener, kDashboardLeaderboards },
		{ &fAchievementListener, kDashboardAchievements },
		{ &fFriendRequestListener, kDashboardFriendRequest },
	};
	for ( auto& v : views )
	{
		if ( ! *v.ref ) { continue; }
		LumoraLuaRef ref = *v.ref;
		*v.ref = nullptr;
		Answer( Hold( ref ), v.type, GameCenterError(), NativeValue() );
	}
}

// ----------------------------------------------------------------------------
// Requests
// ----------------------------------------------------------------------------

int
IPhoneGameCenter::Request( lua_State* L )
{
	if ( ! fIsInitialized ) { return 0; }
	const char* name = luaL_checkstring( L, 1 );
	// The name is matched without regard to case and turned into a position in kCommands. An
	// unknown name returns no values and logs nothing.
	for ( int i = 0; i < kCommandCount; i++ )
	{
		if ( EqualIgnoringCase( name, kCommands[i] ) ) { return RequestCommand( L, i ); }
	}
	return 0;
}

// Most branches follow one pattern: hold the listener, call the service, answer with the id from
// the callback. The return value is the number of Lua results, which is 0, as results arrive
// through events.
int
IPhoneGameCenter::RequestCommand( lua_State* L, int command )
{
	// The branches below compare addresses, not text. That works because kCommands stores pointers
	// to the same static arrays; a string taken from Lua would match none of them. Static storage
	// also keeps type valid in callbacks that run later.
	const char* type = kCommands[command];
	std::weak_ptr< int > alive = fAlive;

	if ( type == kValueResetAchievements )
	{
		uint64_t id = Hold( ListenerFromArgumentOrOptions( L ) );
		fService.ResetAchievements( [this, alive, id, type]( const GameCenterError& error )
		{
			if ( ! alive.expired() ) { Answer( id, type, error, NativeValue() ); }
		} );
	}
	else if ( type == kValueLoadAchievements )
	{
		uint64_t id = Hold( ListenerFromArgumentOrOptions( L ) );
		fService.LoadAchievements( [this, alive, id, type]( const std::vector< GameKit::Achievement >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameKit::Achievement& a : list ) { array.Append( DictionaryFromAchievement( a ) ); }
			// An empty list is sent as no data, so a script has to test for nil before looping.
			Answer( id, type, error, ArrayOrNull( array ) );
		} );
	}
	else if ( type == kValueUnlockAchievement )
	{
		// The count includes the command name, so 2 means an identifier or table alone and 3 means
		// a separate listener follows.
		const int count = lua_gettop( L );
		if ( count < 2 ) { return luaL_error( L, "unlockAchievement requires at least two parameters" ); }
		if ( count > 3 ) { return luaL_error( L, "unlockAchievement cannot take more than three parameters" ); }
		GameKit::Achievement achievement;
		if ( LUA_TSTRING == lua_type( L, 2 ) )
		{
			achievement.identifier = lua_tostring( L, 2 );
			achievement.percentComplete = 100.0;
		}
		else if ( lua_istable( L, 2 ) )
		{
			lua_getfield( L, 2, "achievement" );
			// The fields may sit in a nested "achievement" table or directly in argument 2. The
			// chosen index is absolute, so it stays right while the fields are read.
			const int source = lua_istable( L, -1 ) ? lua_gettop( L ) : 2;
			bool percentSet = false;
			bool made = AchievementFromTable( L, source, achievement, percentSet );
			lua_pop( L, 1 );
			if ( ! made )
			{
				return luaL_error( L, "unlockAchievement for gameNetwork/Game Center could not convert your table to a GKAchievement object. Please verify you supplied the correct fields and value types." );
			}
			// No percentage means a full unlock: { identifier = "a" } reports 100, while
			// percentComplete = 0 stays 0.
			if ( ! percentSet ) { achievement.percentComplete = 100.0; }
		}
		else
		{
			return luaL_error( L, "unlockAchievement second parameter must be the achievement identifier to unlock" );
		}
		// With three arguments only the third can be the listener, and a "listener" field in the
		// options is then not consulted.
		uint64_t id = Hold( 3 == count ? ListenerAt( L, 3 ) : ListenerFromOptions( L ) );
		// Filled in here because the answer echoes this record instead of reading it back from the
		// service. A report of 50 comes back as not completed.
		achievement.isCompleted = achievement.percentComplete >= 100.0;
		achievement.lastReportedDate = fService.Services().Now();
		fService.ReportAchievement( achievement, [this, alive, id, type, achievement]( const GameCenterError& error )
		{
			if ( ! alive.expired() ) { Answer( id, type, error, DictionaryFromAchievement( achievement ) ); }
		} );
	}
	else if ( type == kValueLoadScores )
	{
		HeldRef listener( L, ListenerFromOptions( L ) );
		// The version decides the record format: from 14.0 the entry form with a leaderboard
		// lookup first, below that the older score form.
		if ( fService.OSVersionAtLeast( 14, 0 ) ) { LoadScores( L, listener.Release() ); }
		else { LoadScoresBefore14( L, listener.Release() ); }
	}
	else if ( type == kValueSetHighScore )
	{
		GameKit::Score score;
		NativeValue echo;
		bool made = false;
		if ( lua_istable( L, 2 ) )
		{
			lua_getfield( L, 2, "localPlayerScore" );
			// Both readers look at the table on top of the stack, so the pop comes after the pair.
			// ScoreFromTable decides whether the call is valid; the second only prepares the echo.
			made = ScoreFromTable( L, score );
			echo = ScoreDictionaryFromTable( L );
			lua_pop( L, 1 );
		}
		// Covers a missing options table, a missing "localPlayerScore" and a score without a
		// category. The listener is taken after this, so an error leaves none behind.
		if ( ! made )
		{
			return luaL_error( L, "setHighScore for gameNetwork/Game Center could not convert your table to a GKScore object. Please verify you supplied the correct fields and value types." );
		}
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.ReportScore( score, [this, alive, id, type, echo]( const GameCenterError& error )
		{
			if ( ! alive.expired() ) { Answer( id, type, error, echo ); }
		} );
	}
	else if ( type == kValueFetchLeaderboardCategories )
	{
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.LoadLeaderboards( nullptr, [this, alive, id, type]( const std::vector< GameKit::Leaderboard >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameKit::Leaderboard& l : list ) { array.Append( DictionaryFromLeaderboard( l ) ); }
			// Sent as it is, so an empty result arrives as an empty table here and not as nil.
			Answer( id, type, error, array );
		} );
	}
	else if ( type == kValueFetchAchievementDescriptions )
	{
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.LoadAchievementDescriptions( [this, alive, id, type]( const std::vector< GameKit::AchievementDescription >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameKit::AchievementDescription& d : list ) { array.Append( DictionaryFromAchievementDescription( d ) ); }
			Answer( id, type, error, ArrayOrNull( array ) );
		} );
	}
	else if ( type == kValueFetchFriends )
	{
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.LoadRecentPlayers( [this, alive, id, type]( const std::vector< GameKit::Player >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameKit::Player& p : list )
			{
				std::string playerID = fService.PlayerID( p );
				// Players without an id are skipped, so the list can be shorter than the one the
				// service returned, and it is sent as no data if none remains.
				if ( ! playerID.empty() ) { array.Append( NativeValue::String( playerID ) ); }
			}
			Answer( id, type, error, ArrayOrNull( array ) );
		} );
	}
	else if ( type == kValueFetchPlayers )
	{
		std::vector< std::string > ids;
		bool hasIds = false;
		if ( lua_istable( L, 2 ) )
		{
			lua_getfield( L, 2, "playerIDs" );
			hasIds = StringArrayFromTable( L, ids );
			lua_pop( L, 1 );
		}
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.LoadPlayers( hasIds ? &ids : nullptr, [this, alive, id, type]( const std::vector< GameKit::Player >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameKit::Player& p : list ) { array.Append( DictionaryFromPlayer( p ) ); }
			Answer( id, type, error, ArrayOrNull( array ) );
		} );
	}
	else if ( type == kValueFetchLocalPlayer )
	{
		// The record as the local player is when the answer goes out.
		uint64_t id = Hold( ListenerFromOptions( L ) );
		// The function runs inside the delivery, after the check that the object still exists, so
		// using this there needs no check of its own.
		Answer( id, [this, type]() { return std::make_shared< IPhoneGameCenterEvent >( type, GameCenterError(), DictionaryFromLocalPlayer() ); } );
	}
	else if ( type == kValueFetchFriendRequestMaxNumberOfRecipients )
	{
		SystemLog( "WARNING: loadFriendRequestMaxNumberOfRecipients is no longer supported. GKFriendRequestComposeViewController was removed from GameKit.\n" );
		uint64_t id = Hold( ListenerFromOptions( L ) );
		// Answered with an error and 0 as data, so a script that reads only the number sees that
		// no recipients are possible.
		Answer( id, type, IPhoneGameCenterEvent::ProviderError( IPhoneGameCenterEvent::kErrorFriendRequestsUnsupported ),
			NativeValue::Number( 0.0 ) );
	}
	else if ( type == kValueLoadPlayerPhoto )
	{
		std::vector< std::string > ids;
		bool hasIds = false;
		bool normal = false;
		if ( lua_istable( L, 2 ) )
		{
			std::string playerID, size;
			if ( StringField( L, 2, "playerID", playerID ) ) { ids.push_back( playerID ); hasIds = true; }
			// Only "Normal", in any case, selects the normal size; "Small", other words and a
			// missing size leave the flag false.
			normal = StringField( L, 2, "size", size ) && EqualIgnoringCase( size.c_str(), kValuePhotoSizeNormal );
		}
		uint64_t id = Hold( ListenerFromOptions( L ) );
		// Two steps: the player is looked up by id, then the photo is loaded for the player found.
		// The listener's id passes through both callbacks and is answered once on each path.
		fService.LoadPlayers( hasIds ? &ids : nullptr, [this, alive, id, type, normal]( const std::vector< GameKit::Player >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			if ( error || list.empty() )
			{
				// No player without an error: an answer without data.
				Answer( id, std::make_shared< IPhoneGameCenterLoadPlayerPhotoEvent >( type, error, NativeValue(), NativeValue() ) );
				return;
			}
			// Copied because list is a reference passed to this callback, and the photo arrives in
			// a later one.
			const GameKit::Player player = list.front();
			fService.LoadPhoto( player, normal, [this, alive, id, type, player]( const GameKit::Image& image, const GameCenterError& photoError )
			{
				if ( alive.expired() ) { return; }
				// A missing image becomes a null value, so the event still carries the player's
				// record.
				NativeValue picture = image.empty() ? NativeValue() : NativeValue::Data( image, true );
				Answer( id, std::make_shared< IPhoneGameCenterLoadPlayerPhotoEvent >( type, photoError, DictionaryFromPlayer( player ), picture ) );
			} );
		} );
	}
	else if ( type == kValueLoadAchievementImage )
	{
		std::string identifier;
		bool hasIdentifier = false;
		if ( lua_istable( L, 2 ) )
		{
			lua_getfield( L, 2, "achievementDescription" );
			// The script passes back a description table; only its identifier is used, and the
			// description is looked up again.
			if ( lua_istable( L, -1 ) ) { hasIdentifier = StringField( L, lua_gettop( L ), "identifier", identifier ); }
			lua_pop( L, 1 );
		}
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.LoadAchievementDescriptions( [this, alive, id, type, identifier, hasIdentifier]( const std::vector< GameKit::AchievementDescription >& list, const GameCenterError& error )
		{
			if ( alive.expired() ) { return; }
			if ( error )
			{
				Answer( id, std::make_shared< IPhoneGameCenterLoadAchievementEvent >( type, error, NativeValue(), NativeValue() ) );
				return;
			}
			const GameKit::AchievementDescription* found = nullptr;
			for ( const GameKit::AchievementDescription& d : list )
			{
				// Without an identifier nothing can match, so the request ends in the
				// no-achievement error below instead of loading the first image.
				if ( hasIdentifier && d.identifier == identifier ) { found = &d; break; }
			}
			if ( ! found )
			{
				Answer( id, std::make_shared< IPhoneGameCenterLoadAchievementEvent >( type,
					IPhoneGameCenterEvent::ProviderError( IPhoneGameCenterEvent::kErrorNoAchievement ), NativeValue(), NativeValue() ) );
				return;
			}
			// found points into the list passed to this callback, so the record is copied before
			// the image request that finishes later.
			const GameKit::AchievementDescription description = *found;
			fService.LoadImage( description, [this, alive, id, type, description]( const GameKit::Image& image, const GameCenterError& imageError )
			{
				if ( alive.expired() ) { return; }
				NativeValue picture = image.empty() ? NativeValue() : NativeValue::Data( image, true );
				Answer( id, std::make_shared< IPhoneGameCenterLoadAchievementEvent >( type, imageError,
					DictionaryFromAchievementDescription( description ), picture ) );
			} );
		} );
	}
	else if ( type == kValueDashboardCreateMatch || type == kValueRemoveMatch || type == kValueLoadMatches
		|| type == kValueEndMatch || type == kValueQuitMatch || type == kValueEndTurn || type == kValueSetEventHandler
		|| type == kValueCurrentPlayer || type == kValueLoadMatchData || type == kValueMaxPlayersAllowedForTurnBased )
	{
		return RequestTurnBased( L, type );
	}
	else if ( type == kValueLoadPlaceholderCompletedAchievementImage || type == kValueLoadIncompleteAchievementImage )
	{
		uint64_t id = Hold( ListenerFromOptions( L ) );
		// These images are at hand without a request, but the answer still goes through the
		// delivery queue like the others, so the listener does not run inside the script's call.
		GameKit::Image image = type == kValueLoadIncompleteAchievementImage
			? fService.IncompleteAchievementImage() : fService.PlaceholderCompletedAchievementImage();
		Answer( id, std::make_shared< IPhoneGameCenterLoadImageEvent >( type, GameCenterError(),
			image.empty() ? NativeValue() : NativeValue::Data( image, true ) ) );
	}
	return 0;
}

// ----------------------------------------------------------------------------
// Turn-based matches
// ----------------------------------------------------------------------------

GameKit::MatchRequest
IPhoneGameCenter::MatchRequestFromTable( lua_State* L )
{
	// Without an options table the request's defaults are returned untouched.
	GameKit::MatchRequest request;
	if ( ! lua_istable( L, 2 ) ) { return request; }
	lua_getfield( L, 2, "playerIDs" );
	// The result is not needed: when "playerIDs" is no table, the invitee list just stays empty.
	StringArrayFromTable( L, request.invitees );
	lua_pop( L, 1 );
	struct { const char* key; U32* value; } numbers[] =
	{
		{ "minPlayers", &request.minPlayers }, { "maxPlayers", &request.maxPlayers }, { "playerGroup", &request.playerGroup },
	};
	for ( auto& n : numbers )
	{
		lua_getfield( L, 2, n.key );
		// lua_isnumber also accepts text that converts, so minPlayers = "2" works here.
		if ( lua_isnumber( L, -1 ) ) { *n.value = Rtt_ToUInt32( lua_tonumber( L, -1 ) ); }
		lua_pop( L, 1 );
	}
	lua_getfield( L, 2, "inviteMessage" );
	if ( lua_isstring( L, -1 ) )
	{
		request.hasInviteMessage = true;
		request.inviteMessage = lua_tostring( L, -1 );
	}
	lua_pop( L, 1 );
	lua_getfield( L, 2, "playerAttributes" );
	if ( lua_istable( L, -1 ) )
	{
		// Each value v up to 32 sets bit v - 1, the shift taken modulo 32.
		U32 mask = 0;
		lua_pushnil( L );
		// lua_next pops the key and pushes the next key and value, so the table is at -2 when it
		// is called.
		while ( lua_next( L, -2 ) )
		{
			if ( lua_isnumber( L, -1 ) )
			{
				const int64_t v = Rtt_ToInt64( lua_tonumber( L, -1 ) );
				// { 1, 3 } sets bits 0 and 2, giving 5. The unsigned subtraction lets 0 wrap, and
				// masking with 31 puts it on bit 31; 33 is skipped.
				if ( v <= 32 ) { mask |= 1u << ( ( (uint64_t)v - 1u ) & 31u ); }
			}
			// Removes the value but keeps the key, which lua_next needs to go on.
			lua_pop( L, 1 );
		}
		request.playerAttributes = mask;
	}
	lua_pop( L, 1 );
	return request;
}

// Only looks in fMatches and never asks the service. A match is found once a load, a created
// match, the matchmaker or a turn event has stored it; an unknown id gives null.
GameCenterSimulation::MatchPtr
IPhoneGameCenter::CachedMatch( lua_State* L ) const
{
	std::string matchID;
	if ( ! lua_istable( L, 2 ) || ! StringField( L, 2, "matchID", matchID ) ) { return GameCenterSimulation::MatchPtr(); }
	auto it = fMatches.find( matchID );
	return it != fMatches.end() ? it->second : GameCenterSimulation::MatchPtr();
}

// Reads the first element of the "nextParticipant" table and returns a position in the match, or
// -1 when it names nobody.
int
IPhoneGameCenter::NextParticipant( lua_State* L, const GameKit::Match& match ) const
{
	int next = -1;
	if ( ! lua_istable( L, 2 ) ) { return next; }
	lua_getfield( L, 2, "nextParticipant" );
	if ( lua_istable( L, -1 ) )
	{
		lua_rawgeti( L, -1, 1 );
		// The exact type decides the meaning: a number is a position from 0, a string is a player
		// id. So { 1 } is the second participant, while { "1" } looks for a player whose id is
		// "1".
		if ( LUA_TNUMBER == lua_type( L, -1 ) )
		{
			const int64_t position = Rtt_ToInt64( lua_tonumber( L, -1 ) );
			// With two participants, 0 and 1 are accepted and 2 gives -1.
			if ( position >= 0 && position < (int64_t)match.participants.size() ) { next = (int)position; }
		}
		else if ( LUA_TSTRING == lua_type( L, -1 ) )
		{
			// findParticipantInMatch: the first participant with that player id.
			const std::string playerID = lua_tostring( L, -1 );
			for ( size_t i = 0; i < match.participants.size() && next < 0; i++ )
			{
				std::string id = fService.ParticipantID( match.participants[i] );
				if ( ! id.empty() && id == playerID ) { next = (int)i; }
			}
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );
	return next;
}

int
IPhoneGameCenter::RequestTurnBased( lua_State* L, const char* type )
{
	std::weak_ptr< int > alive = fAlive;
	// Builds the completion handler for commands that answer with just an error or success. It
	// takes the id as a parameter because each branch holds its listener only once it knows the
	// call will go ahead.
	auto done = [this, alive, type]( uint64_t id )
	{
		return [this, alive, id, type]( const GameCenterError& error )
		{
			if ( ! alive.expired() ) { Answer( id, type, error, NativeValue() ); }
		};
	};
	std::string data;
	if ( lua_istable( L, 2 ) ) { StringField( L, 2, "data", data ); } // missing: empty match data

	if ( type == kValueDashboardCreateMatch )
	{
		GameKit::MatchRequest request = MatchRequestFromTable( L );
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.FindMatch( request, [this, alive, id, type]( const GameCenterSimulation::MatchPtr& match, const GameCenterError& error )
		{
			// A request without a listener stops here, so its match is not put in the cache.
			if ( alive.expired() || ! id ) { return; }
			if ( match ) { fMatches[match->matchID] = match; }
			Answer( id, type, error, DictionaryFromMatch( match.get() ) );
		} );
	}
	else if ( type == kValueLoadMatches )
	{
		uint64_t id = Hold( ListenerFromOptions( L ) );
		fService.LoadMatches( [this, alive, id, type]( const std::vector< GameCenterSimulation::MatchPtr >& list, const GameCenterError& error )
		{
			if ( alive.expired() || ! id ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameCenterSimulation::MatchPtr& m : list )
			{
				// Newly loaded matches replace cached ones with the same id, so later commands act
				// on the latest object.
				fMatches[m->matchID] = m;
				array.Append( DictionaryFromMatch( m.get() ) );
			}
			Answer( id, type, error, ArrayOrNull( array ) );
		} );
	}
	else if ( type == kValueSetEventHandler )
	{
		// Calling without a listener clears the current one. The reference is stored in the slot
		// and not through Hold, since turn events repeat.
		LumoraLuaRef listener = ListenerFromOptions( L );
		LumoraLuaDeleteRef( L, fTurnListener );
		fTurnListener = listener;
	}
	else if ( type == kValueMaxPlayersAllowedForTurnBased )
	{
		uint64_t id = Hold( ListenerFromOptions( L ) );
		Answer( id, type, GameCenterError(), NativeValue::Number( fService.MaxTurnBasedParticipants() ) );
	}
	else if ( type == kValueLoadMatchData )
	{
		GameCenterSimulation::MatchPtr match = CachedMatch( L );
		uint64_t id = Hold( ListenerFromOptions( L ) );
		// Built from the cached match at once. An unknown id gives an empty table and no error.
		Answer( id, type, GameCenterError(), DictionaryFromMatch( match.get() ) );
	}
	else
	{
		if ( ! lua_istable( L, 2 ) ) { return 0; }
		GameCenterSimulation::MatchPtr match = CachedMatch( L );
		if ( ! match ) { return 0; } // nothing starts, nothing answers
		// Held in a guard because reading the outcomes below can raise a Lua error, and the
		// reference must go then.
		HeldRef listener( L, ListenerFromOptions( L ) );
		if ( type == kValueCurrentPlayer )
		{
			// Stays null when the match has no valid current participant, so the listener gets an
			// event without data.
			NativeValue current;
			if ( match->current >= 0 && match->current < (int)match->participants.size() ) { current = DictionaryFromParticipant( match->participants[match->current], -1 ); }
			Answer( Hold( listener.Release() ), type, GameCenterError(), current );
		}
		else if ( type == kValueRemoveMatch )
		{
			fService.RemoveMatch( match, done( Hold( listener.Release() ) ) );
		}
		else if ( type == kValueEndMatch )
		{
			// Per participant: its player id, then its position as a string, then as an
			// integer; a later entry overrides an earlier one. Without an outcome table,
			// reading it raises the Lua error of indexing nothing.
			lua_getfield( L, 2, "outcome" );
			const int outcomes = lua_gettop( L );
			// One value per participant in match order; each starts from the outcome already
			// recorded, so participants the script leaves out keep theirs.
			std::vector< int > values( match->participants.size(), 0 );
			for ( size_t i = 0; i < match->participants.size(); i++ )
			{
				values[i] = match->participants[i].outcome;
				std::string playerID = fService.ParticipantID( match->participants[i] );
				// Exactly one value is pushed either way. The three lookups must fill the slots -3
				// to -1 for the loop and the pop below.
				if ( ! playerID.empty() ) { lua_getfield( L, outcomes, playerID.c_str() ); }
				else { lua_pushnil( L ); }
				lua_getfield( L, outcomes, std::to_string( i ).c_str() );
				lua_pushinteger( L, (lua_Integer)i );
				lua_gettable( L, outcomes );
				// Runs from the player id to the integer key, so the last one present wins. For
				// position 1, an entry "won" under the string "1" gives 2, and "lost" under the
				// integer 1 then replaces it with 3. An unknown word sets 0.
				for ( int k = -3; k <= -1; k++ )
				{
					if ( lua_isstring( L, k ) ) { values[i] = OutcomeFromNSString( lua_tostring( L, k ) ); }
				}
				lua_pop( L, 3 );
			}
			lua_pop( L, 1 );
			fService.EndMatch( match, values, data, done( Hold( listener.Release() ) ) );
		}
		else if ( type == kValueQuitMatch )
		{
			std::string outcome;
			int value = StringField( L, 2, "outcome", outcome ) ? OutcomeFromNSString( outcome.c_str() ) : 0;
			const int next = NextParticipant( L, *match );
			const int local = fService.LocalIndex( *match );
			// Quitting in turn needs the local player to hold the turn and a valid successor.
			// Otherwise the match is left out of turn, and neither the successor nor the data is
			// passed on.
			if ( local >= 0 && local == match->current && next >= 0 )
			{
				fService.QuitInTurn( match, value, next, data, done( Hold( listener.Release() ) ) );
			}
			else
			{
				fService.QuitOutOfTurn( match, value, done( Hold( listener.Release() ) ) );
			}
		}
		else if ( type == kValueEndTurn )
		{
			const int next = NextParticipant( L, *match );
			// Held before the test because both paths answer this listener, one with an error and
			// one through the service.
			uint64_t id = Hold( listener.Release() );
			if ( next < 0 )
			{
				// A next participant that names nobody changes nothing.
				Answer( id, type, GameCenterError::Make( 17,
					"The requested operation could not be completed due to an invalid parameter." ), NativeValue() );
			}
			else
			{
				fService.EndTurn( match, next, data, done( id ) );
			}
		}
	}
	return 0;
}

// Turns a service event into one for the standing turn listener. Without a listener the event is
// dropped at delivery, but a turn event still updates the cache.
void
IPhoneGameCenter::OnTurnEvent( const std::string& kind, const std::vector< std::string >& recipients,
	const GameCenterSimulation::MatchPtr& match )
{
	if ( "invitation" == kind )
	{
		NativeValue array = NativeValue::NewArray();
		for ( const std::string& r : recipients )
		{
			// ParticipantID works on a participant, so each recipient is wrapped in a temporary
			// one to get its id in the form used in match records.
			GameKit::Participant p;
			p.player = r;
			std::string playerID = fService.ParticipantID( p );
			if ( ! playerID.empty() ) { array.Append( NativeValue::String( playerID ) ); }
		}
		AnswerStanding( &IPhoneGameCenter::fTurnListener, std::make_shared< IPhoneGameCenterEvent >( kValueInvitationReceived, GameCenterError(), array ) );
	}
	else if ( "turn" == kind )
	{
		// Refreshed before the event goes out, so a listener that ends its turn right away finds
		// this match by its id.
		if ( match ) { fMatches[match->matchID] = match; }
		AnswerStanding( &IPhoneGameCenter::fTurnListener, std::make_shared< IPhoneGameCenterEvent >( kValuePlayerTurn, GameCenterError(), DictionaryFromMatch( match.get() ) ) );
	}
	else
	{
		// Every kind other than "invitation" and "turn" arrives here and is reported as a match
		// end.
		AnswerStanding( &IPhoneGameCenter::fTurnListener, std::make_shared< IPhoneGameCenterEvent >( kValueMatchEnded, GameCenterError(), DictionaryFromMatch( match.get() ) ) );
	}
}

void
IPhoneGameCenter::LoadScores( lua_State* L, LumoraLuaRef listenerRef )
{
	// Takes ownership of the reference, so the early return for a missing category frees it
	// without an answer.
	HeldRef listener( L, listenerRef );
	GameKit::ScoreQuery query;
	bool hasCategory = false;
	if ( lua_istable( L, 2 ) )
	{
		lua_getfield( L, 2, "leaderboard" );
		const int board = lua_gettop( L );
		if ( lua_istable( L, board ) )
		{
			hasCategory = StringField( L, board, "category", query.leaderboard );
			std::string scope;
			// Only "FriendsOnly" changes the query; other words keep the query's default scope
			// without a message, unlike in LoadScoresBefore14.
			if ( StringField( L, board, "playerScope", scope ) && EqualIgnoringCase( scope.c_str(), kValuePlayerScopeFriendsOnly ) )
			{
				query.playerScope = GameKit::kFriendsOnly;
			}
			if ( StringField( L, board, "timeScope", scope ) )
			{
				if ( EqualIgnoringCase( scope.c_str(), kValueTimeScopeToday ) ) { query.timeScope = GameKit::kToday; }
				else if ( EqualIgnoringCase( scope.c_str(), kValueTimeScopeWeek ) ) { query.timeScope = GameKit::kWeek; }
			}
			lua_getfield( L, board, "range" );
			// A missing range or one without exactly two elements becomes the first ten entries:
			// start 1, count 10.
			if ( ! RangeFromTable( L, lua_gettop( L ), query.start, query.count ) )
			{
				query.start = 1;
				query.count = 10;
			}
			lua_pop( L, 1 );
		}
		lua_pop( L, 1 );
	}
	if ( ! hasCategory )
	{
		SystemLog( "Error: gameNetwork/Game Center loadScores requires a 'category' in the leaderboard table" );
		return; // the listener goes with its holder
	}

	uint64_t id = Hold( listener.Release() );
	const char* type = kValueLoadScores;
	std::weak_ptr< int > alive = fAlive;
	std::vector< std::string > ids( 1, query.leaderboard );
	// The leaderboard is looked up first, and its scores are requested only if it exists. The
	// query is copied into both callbacks because this function has returned by then.
	fService.LoadLeaderboards( &ids, [this, alive, id, type, query]( const std::vector< GameKit::Leaderboard >& boards, const GameCenterError& error )
	{
		if ( alive.expired() ) { return; }
		// An unknown leaderboard without an error gives an event with neither scores nor a local
		// score.
		if ( error || boards.empty() )
		{
			Answer( id, std::make_shared< IPhoneGameCenterLoadScoresEvent >( type, error, NativeValue(), NativeValue() ) );
			return;
		}
		fService.LoadScores( query, [this, alive, id, type, query]( const std::vector< GameKit::Score >& entries,
			const GameKit::Score* local, const GameCenterError& entriesError )
		{
			if ( alive.expired() ) { return; }
			NativeValue array = NativeValue::NewArray();
			for ( const GameKit::Score& e : entries ) { array.Append( DictionaryFromEntry( e, query.leaderboard ) ); }
			// The local player's entry comes as a pointer that may be null, and the event then
			// carries no local score.
			Answer( id, std::make_shared< IPhoneGameCenterLoadScoresEvent >( type, entriesError, ArrayOrNull( array ),
				local ? DictionaryFromEntry( *local, query.leaderboard ) : NativeValue() ) );
		} );
	} );
}

void
IPhoneGameCenter::LoadScoresBefore14( lua_State* L, LumoraLuaRef listenerRef )
{
	HeldRef listener( L, listenerRef );
	// Without options, reading the leaderboard raises the Lua error of indexing nothing.
	lua_getfield( L, 2, "leaderboard" );
	const int board = lua_gettop( L );
	GameKit::ScoreQuery query;
	// Set before the range is read; RangeFromTable writes only on success, so 25 remains when the
	// range is missing or malformed.
	query.count = 25; // the leaderboard's own default range
	if ( lua_istable( L, board ) )
	{
		lua_getfield( L, board, "playerIDs" );
		if ( lua_istable( L, -1 ) )
		{
			const int n = (int)lua_objlen( L, -1 );
			for ( int i = 1; i <= n; i++ )
			{
				lua_rawgeti( L, -1, i );
				if ( LUA_TSTRING != lua_type( L, -1 ) )
				{
					SystemLog( "Error: gameNetwork/Game Center Leaderboard properties for the key 'playerIDs' must be an array of strings. The element at index=%d is not a string.\n", i );
				}
				lua_pop( L, 1 );
			}
		}
		lua_pop( L, 1 );
		// A missing category does not stop the request here, whereas LoadScores logs it and gives
		// up.
		StringField( L, board, "category", query.leaderboard );
		std::string scope;
		if ( StringField( L, board, "playerScope", scope ) )
		{
			if ( EqualIgnoringCase( scope.c_str(), kValuePlayerScopeGlobal ) ) { query.playerScope = GameKit::kGlobal; }
			else if ( EqualIgnoringCase( scope.c_str(), kValuePlayerScopeFriendsOnly ) ) { query.playerScope = GameKit::kFriendsOnly; }
			else { SystemLog( "Error: gameNetwork/Game Center Leaderboard has specified an invalid string value of: %s, for key 'playerScope' \n", scope.c_str() ); }
		}
		if ( StringField( L, board, "timeScope", scope ) )
		{
			if ( EqualIgnoringCase( scope.c_str(), kValueTimeScopeAllTime ) ) { query.timeScope = GameKit::kAllTime; }
			else if ( EqualIgnoringCase( scope.c_str(), kValueTimeScopeWeek ) ) { query.timeScope = GameKit::kWeek; }
			else if ( EqualIgnoringCase( scope.c_str(), kValueTimeScopeToday ) ) { query.timeScope = GameKit::kToday; }
			else { SystemLog( "Error: gameNetwork/Game Center Leaderboard has specified an invalid string value of: %s, for key 'timeScope' \n", scope.c_str() ); }
		}
		lua_getfield( L, board, "range" );
		// Only a table of the wrong length is logged; a missing range is normal and passes
		// silently.
		if ( lua_istable( L, -1 ) && ! RangeFromTable( L, lua_gettop( L ), query.start, query.count ) )
		{
			SystemLog( "Error: gameNetwork/Game Center Leaderboard must have an array of exactly 2 elements for the key 'range' \n" );
		}
		lua_pop( L, 1 );
	}
	lua_pop( L, 1 );

	// Held only now, after all options are read, so a Lua error raised above leaves no pending
	// entry behind.
	uint64_t id = Hold( listener.Release() );
	const char* type = kValueLoadScores;
	std::weak_ptr< int > alive = fAlive;
	// One step, with no leaderboard lookup before it. The records come from DictionaryFromScore,
	// which takes the category from the score itself, so the query is not captured.
	fService.LoadScores( query, [this, alive, id, type]( const std::vector< GameKit::Score >& scores,
		const GameKit::Score* local, const GameCenterError& error )
	{
		if ( alive.expired() ) { return; }
		NativeValue array = NativeValue::NewArray();
		for ( const GameKit::Score& s : scores ) { array.Append( DictionaryFromScore( s ) ); }
		Answer( id, std::make_shared< IPhoneGameCenterLoadScoresEvent >( type, error, ArrayOrNull( array ),
			local ? DictionaryFromScore( *local ) : NativeValue() ) );
	} );
}

} // namespace Rtt
