/*
 * Answers sign-in, match, achievement, score, player and picture requests from a catalogue read at
 * construction and a saved state that holds reports and matches. Most requests first pass
 * NeedsAuthentication, then read or change the state at once and queue their answer, so a callback
 * does not run inside the request that caused it. Presented views are kept in a list whose end is
 * the topmost view; closing one runs either its own ending or the one the caller supplies. Script
 * events go through the same closing and storing functions as the player's own actions.
 */
#include "Rtt_GameCenterSimulation.h"

#include "Core/Rtt_NumberConversion.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace Rtt
{

namespace
{

using Json = nlohmann::json;

// The service's stock pictures when the configuration names none: 8 x 8 squares.
const char kCompletedPNG[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\x7f\x82\x01\x2b\xc2\x2e\x3a\x68\x25\x00\xb2\x1c\x71\xc1\x4b\x17\xec\xc0\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
const char kIncompletePNG[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08\x02\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x0f\x49\x44\x41\x54\x78\x9c\x63\x68\xc0\x01\x18\x86\x96\x04\x00\x82\xf3\x60\x01\x9c\xee\x0f\x24\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// The service's errors, with the codes of the platform's game-service error domain.
const int kErrorNotAuthenticated = 6;
const int kErrorInvalidParameter = 17;
const int kErrorCancelled = 2;
const char kCancelledMessage[] = "The requested operation has been cancelled or disabled by the user.";
const char kSignInView[] = "signIn";
const int kErrorCommunicationsFailure = 3;

GameCenterError
NotAuthenticated()
{
	return GameCenterError::Make( kErrorNotAuthenticated,
		"The requested operation could not be completed because local player has not been authenticated." );
}

// A missing key or a value of another type gives the fallback instead of an exception, so callers
// can read configuration and state without checking types first. Number, Flag and List follow the
// same rule.
std::string
Text( const Json& object, const char* key, const std::string& fallback = std::string() )
{
	auto it = object.find( key );
	return ( it != object.end() && it->is_string() ) ? it->get< std::string >() : fallback;
}

double
Number( const Json& object, const char* key, double fallback = 0.0 )
{
	auto it = object.find( key );
	return ( it != object.end() && it->is_number() ) ? it->get< double >() : fallback;
}

bool
Flag( const Json& object, const char* key )
{
	auto it = object.find( key );
	return it != object.end() && it->is_boolean() && it->get< bool >();
}

const Json&
List( const Json& object, const char* key )
{
	// The empty list is static because a reference is returned. In the other case the reference
	// points into the object, which must therefore outlive the caller's loop.
	static const Json kEmpty = Json::array();
	auto it = object.find( key );
	return ( it != object.end() && it->is_array() ) ? *it : kEmpty;
}

} // namespace

static HostServices::Definition< GameCenterSimulation > sGameCenter;
// The instance built last, or null when that one is gone; Live() hands it out without creating a
// service.
static GameCenterSimulation* sLive = nullptr;

const GameCenterSimulation::Json&
GameCenterSimulation::Settings() const
{
	static const Json kNone = Json::object();
	return Config().is_object() ? Config() : kNone;
}

GameCenterSimulation*
GameCenterSimulation::Live()
{
	return sLive;
}

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool
GameCenterSimulation::IsUTF8( const std::string& bytes )
{
	const unsigned char* s = (const unsigned char*)bytes.data();
	size_t n = bytes.size(), i = 0;
	while ( i < n )
	{
		unsigned c = s[i];
		// The high bits of the first byte give the sequence length: 0x41 gives 1, 0xC3 gives 2
		// (0xC3 >> 5 is 6). A continuation byte such as 0x80 matches no pattern and gives 0, which
		// is rejected, as is a sequence that runs past the end.
		size_t length = c < 0x80 ? 1 : ( c >> 5 ) == 0x6 ? 2 : ( c >> 4 ) == 0xe ? 3 : ( c >> 3 ) == 0x1e ? 4 : 0;
		if ( 0 == length || i + length > n ) { return false; }
		// The mask strips the length bits: for two bytes 0x7f >> 2 is 0x1f. The bytes C3 A9 thus
		// start with 3, and the loop makes ( 3 << 6 ) | 0x29 = 0xE9.
		unsigned value = length == 1 ? c : c & ( 0x7f >> length );
		for ( size_t k = 1; k < length; k++ )
		{
			if ( ( s[i + k] & 0xc0 ) != 0x80 ) { return false; }
			value = ( value << 6 ) | ( s[i + k] & 0x3f );
		}
		// The smallest value that needs each length, indexed by length. The pair C0 AF decodes to
		// 0x2F, which is below 0x80, so it is rejected as overlong.
		const unsigned minimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
		if ( value < minimum[length] || value > 0x10ffff || ( value >= 0xd800 && value <= 0xdfff ) ) { return false; }
		i += length;
	}
	return true;
}


std::string
GameCenterSimulation::Storable( const std::string& text )
{
	if ( IsUTF8( text ) ) { return text; }
	std::string out;
	for ( unsigned char c : text ) { out += c < 0x80 ? (char)c : '?'; }
	return out;
}

GameCenterSimulation::GameCenterSimulation( HostServices& services )
:	HostServiceSimulation( services, kName ),
	fUnderage( false ),
	fAuthenticated( false ),
	fSignInUp( false ),
	fShownViews( Json::array() ),
	fMatchRequests( Json::array() )
{
	// The catalogue is read only here, so later changes to the configured players, achievements,
	// leaderboards or scores do not reach this instance.
	Load();
	sLive = this;
}

GameCenterSimulation::~GameCenterSimulation()
{
	// An instance that has already been replaced by a newer one must not clear the newer one's
	// registration.
	if ( sLive == this ) { sLive = nullptr; }
}

bool
GameCenterSimulation::CheckSettings( const Json& section, std::string& problem )
{
	static const SettingType kTypes[] = {
		{ "localPlayer", kObject }, { "authentication", kText }, { "authenticationError", kObject },
		{ "achievements", kList }, { "leaderboards", kList }, { "players", kList }, { "scores", kList },
		{ "placeholderCompletedAchievementImage", kText }, { "incompleteAchievementImage", kText },
		{ "matchmaker", kObject }, { "matches", kList }, { "maxTurnBasedParticipants", kNumber } };
	return CheckTypes( section, kTypes, problem );
}

// Fills the catalogue from the configuration. Entries that are not objects are skipped, and absent
// fields take the defaults of Text, Number and Flag, so a partial section still gives a usable
// local player and an outcome of "signedIn".
void
GameCenterSimulation::Load()
{
	const Json& config = Settings();
	Json lp = config.value( "localPlayer", Json::object() );
	if ( ! lp.is_object() ) { lp = Json::object(); }
	fLocalPlayer.alias = Text( lp, "alias", "Local Player" );
	fLocalPlayer.playerID = Text( lp, "playerID", "G:1000000001" );
	fLocalPlayer.gamePlayerID = Text( lp, "gamePlayerID", "A:_1000000001" );
	fLocalPlayer.isLocal = true;
	fUnderage = Flag( lp, "underage" );

	fOutcome = Text( config, "authentication", "signedIn" );
	const Json error = config.value( "authenticationError", Json::object() );
	fAuthError = GameCenterError::Make(
		error.is_object() ? Rtt_ToInt64( Number( error, "code", 3 ) ) : 3,
		error.is_object() ? Text( error, "message", "The game service could not be reached (simulated)." )
			: std::string( "The game service could not be reached (simulated)." ) );

	for ( const Json& p : List( config, "players" ) )
	{
		if ( ! p.is_object() ) { continue; }
		GameKit::Player player;
		player.alias = Text( p, "alias" );
		player.playerID = Text( p, "playerID" );
		// With only playerID configured, both identifiers are the same, so lookups and PlayerID
		// work on every system version.
		player.gamePlayerID = Text( p, "gamePlayerID", player.playerID );
		player.isFriend = Flag( p, "friend" );
		player.isRecent = Flag( p, "recent" );
		auto photo = p.find( "photo" );
		// A photo given as text serves both sizes. As an object it may name each size, and a
		// missing "normal" falls back to "small".
		if ( photo != p.end() && photo->is_string() )
		{
			player.photoSmall = player.photoNormal = photo->get< std::string >();
		}
		else if ( photo != p.end() && photo->is_object() )
		{
			player.photoSmall = Text( *photo, "small" );
			player.photoNormal = Text( *photo, "normal", player.photoSmall );
		}
		fPlayers.push_back( player );
	}
	for ( const Json& a : List( config, "achievements" ) )
	{
		if ( ! a.is_object() ) { continue; }
		GameKit::AchievementDescription d;
		d.identifier = Text( a, "identifier" );
		d.title = Text( a, "title" );
		d.achievedDescription = Text( a, "achievedDescription" );
		d.unachievedDescription = Text( a, "unachievedDescription" );
		d.image = Text( a, "image" );
		d.maximumPoints = Rtt_ToInt64( Number( a, "maximumPoints" ) );
		d.isHidden = Flag( a, "hidden" );
		fDescriptions.push_back( d );
	}
	for ( const Json& l : List( config, "leaderboards" ) )
	{
		if ( l.is_object() ) { fLeaderboards.push_back( { Text( l, "identifier" ), Text( l, "title" ) } ); }
	}
	for ( const Json& s : List( config, "scores" ) )
	{
		if ( ! s.is_object() ) { continue; }
		GameKit::Score score;
		score.leaderboardIdentifier = Text( s, "leaderboard" );
		score.value = Rtt_ToInt64( Number( s, "value" ) );
		score.context = Rtt_ToUInt64( Number( s, "context" ) );
		double date = 0.0;
		// A score whose date does not parse is dated at the moment of loading, which places it
		// inside the day and week windows of LoadScores for a while.
		score.date = HostServices::ParseDate( Text( s, "date" ), date ) ? date : Services().Now();
		score.hasDate = true;
		// Only the identifier is kept here; LoadScores looks up the full player and leaves out a
		// score whose player is unknown.
		score.player.gamePlayerID = Text( s, "player" );
		fCatalogueScores.push_back( score );
	}
	fPlaceholderImage = Text( config, "placeholderCompletedAchievementImage" );
	fIncompleteImage = Text( config, "incompleteAchievementImage" );
}

std::string
GameCenterSimulation::PlayerID( const GameKit::Player& player ) const
{
	// Picks the identifier form shown to the game: gamePlayerID from system version 12.4 on,
	// playerID before it. FindPlayer accepts both forms, so an identifier from either side can be
	// looked up.
	return OSVersionAtLeast( 12, 4 ) ? player.gamePlayerID : player.playerID;
}

const GameKit::Player*
GameCenterSimulation::FindPlayer( const std::string& id ) const
{
	// Without this check an empty identifier would match the first player configured without one.
	if ( id.empty() ) { return nullptr; }
	if ( id == fLocalPlayer.gamePlayerID || id == fLocalPlayer.playerID ) { return &fLocalPlayer; }
	for ( const GameKit::Player& p : fPlayers )
	{
		if ( id == p.gamePlayerID || id == p.playerID ) { return &p; }
	}
	return nullptr;
}

// Queues an answer for a later main-queue turn. Request methods change the state first and answer
// through this, so a caller can finish its own work before its callback runs.
void
GameCenterSimulation::Later( std::function< void() > op )
{
	Services().Main( std::move( op ) );
}

void
GameCenterSimulation::AnswerWhenSaved( Done done )
{
	// What was reported is kept and written again when the disk lets it: the error says so.
	WhenSaved( [done]( bool written )
	{
		done( written ? GameCenterError() : GameCenterError::Make( kErrorCommunicationsFailure,
			"The simulated game service could not write what was reported to disk; it is kept and written again." ) );
	} );
}

// Returns true when the request must stop, with the failure already queued. The caller has to
// return at once, or its callback would be answered twice. Callbacks with more parameters are
// wrapped in a lambda that supplies empty results next to the error.
bool
GameCenterSimulation::NeedsAuthentication( const std::function< void( const GameCenterError& ) >& fail )
{
	if ( fAuthenticated ) { return false; }
	Later( [fail]() { fail( NotAuthenticated() ); } );
	return true;
}

GameKit::Image
GameCenterSimulation::ReadImage( const std::string& file ) const
{
	if ( file.empty() ) { return GameKit::Image(); }
	// Any ".." in the name is refused, wherever it stands, so "a..b.png" is turned down along with
	// "../b.png".
	if ( file.find( ".." ) != std::string::npos || '/' == file[0] )
	{
		Log( "the image file '%s' is not inside the bundle", file.c_str() );
		return GameKit::Image();
	}
	// Only a regular file: reading a folder (or a device) fails, or never ends.
	const std::string path = fBundleDir + "/" + file;
	// Passing an error code makes the file test report failure by its result instead of throwing;
	// an unreadable path then counts as no image.
	std::error_code ec;
	std::ifstream in;
	if ( std::filesystem::is_regular_file( path, ec ) ) { in.open( path, std::ios::binary ); }
	if ( ! in.is_open() )
	{
		Log( "no image file '%s' in the bundle", file.c_str() );
		return GameKit::Image();
	}
	std::ostringstream bytes;
	bytes << in.rdbuf(); // a read error ends the copy (it sets the stream's state) and throws nothing
	return bytes.str();
}

// ----------------------------------------------------------------------------
// Authentication
// ----------------------------------------------------------------------------

void
GameCenterSimulation::SetAuthenticateHandler( AuthenticateHandler handler )
{
	fAuthenticate = std::move( handler );
	if ( fSignInUp ) { return; } // the sign-in under way answers the newest handler
	Later( [this]()
	{
		// Conditions are checked again because the handler may have been cleared, or a sign-in
		// view presented, between the call and this turn.
		if ( ! fAuthenticate || fSignInUp ) { return; }
		// The copy is what runs: the handler may install another one during the call, which would
		// otherwise destroy the function being executed.
		AuthenticateHandler current = fAuthenticate;
		// An earlier sign-in or the outcome "signedIn" succeeds at once. "signIn" passes true and
		// leaves the player unauthenticated until SignInEnded. Any other outcome text reports the
		// configured error.
		if ( fAuthenticated || "signedIn" == fOutcome )
		{
			fAuthenticated = true;
			current( false, GameCenterError() );
		}
		else if ( "signIn" == fOutcome )
		{
			current( true, GameCenterError() );
		}
		else
		{
			current( false, fAuthError );
		}
	} );
}

void
GameCenterSimulation::PresentSignIn()
{
	// A second request while the view is up is ignored, so one sign-in has one view and one
	// ending.
	if ( fSignInUp ) { return; }
	fSignInUp = true;
	Log( "the sign-in view is presented" );
	// A view like the others: the player who closes it (Escape, a click, a "dismiss" line)
	// cancels the sign-in.
	fViews.push_back( { kSignInView, [this]()
	{
		SignInEnded( GameCenterError::Make( kErrorCancelled, kCancelledMessage ) );
	} } );
	if ( fPresenter ) { fPresenter( kSignInView, true ); }
}

// Records the result at once but tells the handler later. Requests made in between already see the
// new authentication state. An empty error means success, and a failure also clears an earlier
// authentication.
void
GameCenterSimulation::SignInEnded( const GameCenterError& error )
{
	fSignInUp = false;
	fAuthenticated = ! error;
	Later( [this, error]()
	{
		if ( fAuthenticate ) { AuthenticateHandler handler = fAuthenticate; handler( false, error ); }
	} );
}

void
GameCenterSimulation::PresentView( const std::string& view, const Json& details, ViewFinished finished )
{
	fViews.push_back( { view, std::move( finished ) } );
	// The details stay in this list after the view closes; Recorded reports them as the history of
	// presented views.
	fShownViews.push_back( details );
	Log( "the %s view is presented", view.c_str() );
	if ( fPresenter ) { fPresenter( view.c_str(), true ); }
}

// Closes the topmost view, or with a name the topmost view of that name, and returns false when
// there is none. A given outcome replaces the view's own ending, so a sign-in that succeeds does
// not also run the cancellation stored with its view.
bool
GameCenterSimulation::CloseView( const char* name, ViewFinished outcome )
{
	auto it = fViews.rbegin();
	while ( name && it != fViews.rend() && name != it->name ) { ++it; }
	if ( it == fViews.rend() ) { return false; }
	// The view is moved out and erased before any callback runs, because a presenter or ending may
	// present or close views and change the list.
	View view = std::move( *it );
	// A reverse iterator's base() is one place after its element, hence the step forward. With
	// three views and the last one chosen, next( it ).base() points to index 2, the element
	// itself.
	fViews.erase( std::next( it ).base() );
	if ( ! outcome ) { Log( "the %s view is dismissed", view.name.c_str() ); }
	if ( fPresenter ) { fPresenter( view.name.c_str(), false ); }
	ViewFinished finished = outcome ? std::move( outcome ) : std::move( view.finished );
	if ( finished ) { finished(); }
	return true;
}

bool
GameCenterSimulation::DismissView()
{
	return CloseView( nullptr, nullptr );
}

bool
GameCenterSimulation::OnEvent( const Json& line, std::string& error )
{
	const std::string event = Text( line, "event" );
	if ( "dismiss" == event )
	{
		if ( ! DismissView() ) { error = "no view is presented"; }
		// The result is read from the error text, so the caller must pass in an empty string.
		return error.empty();
	}
	if ( "signIn" == event || "signInFailed" == event )
	{
		if ( ! fSignInUp )
		{
			error = "no sign-in view is presented";
			return false;
		}
		Log( "signIn" == event ? "the player signed in" : "the sign-in failed" );
		// A failed sign-in without its own code and message is reported as a cancellation, the
		// same error that closing the view gives.
		const GameCenterError outcome = "signIn" == event ? GameCenterError()
			: GameCenterError::Make( Rtt_ToInt64( Number( line, "code", kErrorCancelled ) ), Text( line, "message", kCancelledMessage ) );
		// Closing by name works even when another view lies on top of the sign-in view.
		CloseView( kSignInView, [this, outcome]() { SignInEnded( outcome ); } );
		return true;
	}
	if ( "matchmaker" == event )
	{
		return FinishMatchmaker( Text( line, "outcome", "found" ), error );
	}
	if ( "invitation" == event || "turn" == event || "matchEnded" == event )
	{
		// An invitation carries recipients and a null match; the other two events carry a stored
		// match and no recipients. An unknown match identifier is refused before anything is
		// changed.
		std::vector< std::string > recipients;
		MatchPtr match;
		if ( "invitation" == event )
		{
			for ( const Json& r : List( line, "recipients" ) )
			{
				if ( r.is_string() ) { recipients.push_back( r.get< std::string >() ); }
			}
		}
		else
		{
			match = MatchFromState( Text( line, "matchID" ) );
			if ( ! match )
			{
				error = "no stored match '" + Text( line, "matchID" ) + "'";
				return false;
			}
			if ( "turn" == event )
			{
				// Another player passed the turn to the local player.
				if ( line.contains( "data" ) && line["data"].is_string() ) { match->data = line["data"].get< std::string >(); }
				// When the local player does not take part in the match, the current participant
				// stays as it was, while new data is still stored.
				int local = LocalIndex( *match );
				if ( local >= 0 ) { match->current = local; }
			}
			else
			{
				match->status = 2;
			}
			StoreMatch( *match );
		}
		Log( "turn event '%s'", event.c_str() );
		// The listener is copied before the call so that it may replace itself while it runs.
		if ( fTurnListener ) { TurnListener listener = fTurnListener; listener( event, recipients, match ); }
		return true;
	}
	error = "unknown event '" + event + "'";
	return false;
}

// ----------------------------------------------------------------------------
// Turn-based matches
// ----------------------------------------------------------------------------

namespace
{

Json
MatchToJson( const GameKit::Match& match )
{
	Json m = Json::object();
	m["matchID"] = match.matchID;
	static const char kHex[] = "0123456789abcdef";
	std::string hex;
	// Match data may hold bytes that are not valid UTF-8, which JSON text cannot carry. Each byte
	// becomes two lower-case digits, high half first: 0xE9 gives "e9".
	for ( unsigned char c : match.data ) { hex += kHex[c >> 4]; hex += kHex[c & 15]; }
	m["dataHex"] = hex; // any bytes
	m["status"] = match.status;
	m["current"] = match.current;
	Json participants = Json::array();
	for ( const GameKit::Participant& p : match.participants )
	{
		participants.push_back( { { "player", GameCenterSimulation::Storable( p.player ) }, { "status", p.status }, { "outcome", p.outcome } } );
	}
	m["participants"] = participants;
	return m;
}

GameKit::Match
MatchFromJson( const std::string& id, const Json& m )
{
	GameKit::Match match;
	match.matchID = id;
	// Configured matches give text; stored ones their bytes in hexadecimal.
	match.data = Text( m, "data" );
	const std::string hex = Text( m, "dataHex" );
	// Hexadecimal is used only when its length is even and all its digits are lower case, so stoi
	// cannot fail; "6869" becomes "hi". Otherwise the value of "data" stays.
	if ( ! hex.empty() && 0 == hex.size() % 2 && std::string::npos == hex.find_first_not_of( "0123456789abcdef" ) )
	{
		match.data.clear();
		for ( size_t i = 0; i < hex.size(); i += 2 ) { match.data += (char)std::stoi( hex.substr( i, 2 ), nullptr, 16 ); }
	}
	match.status = Rtt_ToInt32( Number( m, "status", 1 ) );
	match.current = Rtt_ToInt32( Number( m, "current", -1 ) );
	for ( const Json& p : List( m, "participants" ) )
	{
		if ( ! p.is_object() ) { continue; }
		GameKit::Participant participant;
		participant.player = Text( p, "player" );
		participant.status = Rtt_ToInt32( Number( p, "status" ) );
		participant.outcome = Rtt_ToInt32( Number( p, "outcome" ) );
		match.participants.push_back( participant );
	}
	// Keeps the index usable: with two participants 0 and 1 are valid, while 2 or -5 becomes -1,
	// meaning that nobody is current.
	if ( match.current < -1 || match.current >= (int)match.participants.size() ) { match.current = -1; }
	return match;
}

// Returns the saved matches and seeds them when the state has none. An empty object counts as
// already seeded, so configured matches do not come back once all have been removed. Configured
// entries without an identifier are skipped, and of two with the same identifier the later one
// wins.
Json&
StoredMatches( Json& state, const Json& config )
{
	Json& matches = state["matches"];
	if ( ! matches.is_object() )
	{
		// A first run starts from the configured matches.
		matches = Json::object();
		for ( const Json& m : List( config, "matches" ) )
		{
			if ( m.is_object() && ! Text( m, "matchID" ).empty() ) { matches[Text( m, "matchID" )] = m; }
		}
	}
	return matches;
}

} // namespace

GameCenterSimulation::MatchPtr
GameCenterSimulation::MatchFromState( const std::string& id ) const
{
	// The cast is needed because even a lookup may write: the first use of the matches seeds the
	// state.
	GameCenterSimulation* self = const_cast< GameCenterSimulation* >( this );
	Json& matches = StoredMatches( self->State(), Settings() );
	auto it = matches.find( id );
	if ( id.empty() || it == matches.end() || ! it->is_object() ) { return MatchPtr(); }
	// Each call builds a separate copy. Changes made to it reach the state only through
	// StoreMatch.
	return std::make_shared< GameKit::Match >( MatchFromJson( id, *it ) );
}

void
GameCenterSimulation::StoreMatch( const GameKit::Match& match )
{
	Json& matches = StoredMatches( State(), Settings() );
	matches[match.matchID] = MatchToJson( match );
	SaveState();
}

int
GameCenterSimulation::LocalIndex( const GameKit::Match& match ) const
{
	for ( size_t i = 0; i < match.participants.size(); i++ )
	{
		const std::string& p = match.participants[i].player;
		// Seats without a player have an empty identifier. They are skipped, so a local player
		// configured with an empty identifier does not match them.
		if ( ! p.empty() && ( p == fLocalPlayer.gamePlayerID || p == fLocalPlayer.playerID ) ) { return (int)i; }
	}
	return -1;
}

std::string
GameCenterSimulation::ParticipantID( const GameKit::Participant& participant ) const
{
	if ( participant.player.empty() ) { return std::string(); }
	const GameKit::Player* player = FindPlayer( participant.player );
	// A participant who is not in the catalogue keeps the stored identifier, so an invitee unknown
	// to the configuration can still be told apart.
	return player ? PlayerID( *player ) : participant.player;
}

int
GameCenterSimulation::MaxTurnBasedParticipants() const
{
	const Json& config = Config();
	int max = config.is_object() ? Rtt_ToInt32( Number( config, "maxTurnBasedParticipants", 16 ) ) : 16;
	// Zero, a negative number or a missing setting gives 16, so NewMatch has a positive upper
	// limit for its seats.
	return max > 0 ? max : 16;
}

GameKit::Match
GameCenterSimulation::NewMatch( const GameKit::MatchRequest& request, bool fromMatchmaker )
{
	// With no counter yet, the first match is "match-1" and the state then holds 2. The counter
	// stops at INT64_MAX instead of overflowing. StoreMatch below saves it along with the match.
	Json& next = State()["nextMatch"];
	const int64_t n = next.is_number() ? Rtt_ToInt64( next.get< double >() ) : 1;
	next = n < INT64_MAX ? n + 1 : n;
	GameKit::Match match;
	match.matchID = "match-" + std::to_string( (long long)n );
	match.status = 1;
	match.participants.push_back( { fLocalPlayer.gamePlayerID, 4, 0 } );
	for ( const std::string& invitee : request.invitees ) { match.participants.push_back( { invitee, 1, 0 } ); }
	if ( fromMatchmaker )
	{
		const Json& config = Settings();
		Json maker = config.value( "matchmaker", Json::object() );
		if ( ! maker.is_object() ) { maker = Json::object(); }
		for ( const Json& p : List( maker, "participants" ) )
		{
			if ( p.is_string() ) { match.participants.push_back( { p.get< std::string >(), 4, 0 } ); }
		}
	}
	// The larger of the two player counts, capped by the limit, sets the seats. With counts 2 and
	// 4 and two participants known, two empty seats are added. A list already longer than that is
	// not shortened.
	size_t seats = std::min< size_t >( std::max( request.minPlayers, request.maxPlayers ), (size_t)MaxTurnBasedParticipants() );
	while ( match.participants.size() < seats ) { match.participants.push_back( { std::string(), 3, 0 } ); }
	// The local player was added first, so index 0 gives the first turn to the local player.
	match.current = 0;
	StoreMatch( match );
	return match;
}

// Turns a request into JSON for Recorded and for a view's details. Texts pass through Storable,
// and the message key appears only when the request has a message.
GameCenterSimulation::Json
GameCenterSimulation::RequestRecord( const GameKit::MatchRequest& request )
{
	Json r = Json::object();
	r["minPlayers"] = request.minPlayers;
	r["maxPlayers"] = request.maxPlayers;
	r["playerGroup"] = request.playerGroup;
	r["playerAttributes"] = request.playerAttributes;
	Json invitees = Json::array();
	for ( const std::string& i : request.invitees ) { invitees.push_back( Storable( i ) ); }
	r["invitees"] = invitees;
	if ( request.hasInviteMessage ) { r["inviteMessage"] = Storable( request.inviteMessage ); }
	return r;
}

void
GameCenterSimulation::FindMatch( const GameKit::MatchRequest& request, MatchDone done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( MatchPtr(), e ); } ) ) { return; }
	fMatchRequests.push_back( RequestRecord( request ) );
	// The match is made and stored before the answer is queued, so a LoadMatches issued right
	// after this call already lists it.
	MatchPtr match = std::make_shared< GameKit::Match >( NewMatch( request, false ) );
	Log( "match '%s' made", match->matchID.c_str() );
	Later( [done, match]() { done( match, GameCenterError() ); } );
}

void
GameCenterSimulation::LoadMatches( std::function< void( const std::vector< MatchPtr >&, const GameCenterError& ) > done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, e ); } ) ) { return; }
	std::vector< MatchPtr > list;
	Json& matches = StoredMatches( State(), Settings() );
	// The library's default object type sorts its keys as text, so matches come in the order of
	// their identifiers: "match-10" stands before "match-2".
	for ( auto it = matches.begin(); it != matches.end(); ++it )
	{
		if ( it->is_object() ) { list.push_back( std::make_shared< GameKit::Match >( MatchFromJson( it.key(), *it ) ) ); }
	}
	Later( [done, list]() { done( list, GameCenterError() ); } );
}

void
GameCenterSimulation::RemoveMatch( const MatchPtr& match, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	// Erasing by key does nothing when the match is absent, so removing the same match twice still
	// answers without an error.
	StoredMatches( State(), Settings() ).erase( match->matchID );
	SaveState();
	Log( "match '%s' removed", match->matchID.c_str() );
	Later( [done]() { done( GameCenterError() ); } );
}

// Writes the new data and turn into the caller's match as well as the state, so other holders of
// the same pointer see them at once. The index is stored as given; MatchFromJson turns one that is
// out of range into -1 when the match is read back.
void
GameCenterSimulation::EndTurn( const MatchPtr& match, int next, const std::string& data, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	match->data = data;
	match->current = next;
	StoreMatch( *match );
	Log( "match '%s': the turn passes to participant %d", match->matchID.c_str(), next );
	Later( [done]() { done( GameCenterError() ); } );
}

void
GameCenterSimulation::EndMatch( const MatchPtr& match, const std::vector< int >& outcomes, const std::string& data, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	match->data = data;
	match->status = 2;
	for ( size_t i = 0; i < match->participants.size(); i++ )
	{
		// A short list leaves the remaining outcomes alone: with three participants and two
		// outcomes, the third keeps its old outcome, yet all three get status 5. Surplus outcomes
		// are ignored.
		if ( i < outcomes.size() ) { match->participants[i].outcome = outcomes[i]; }
		match->participants[i].status = 5;
	}
	StoreMatch( *match );
	Log( "match '%s' ended", match->matchID.c_str() );
	Later( [done]() { done( GameCenterError() ); } );
}

void
GameCenterSimulation::QuitInTurn( const MatchPtr& match, int outcome, int next, const std::string& data, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	int local = LocalIndex( *match );
	// For a local player who is not in the match, only the data and the turn change.
	if ( local >= 0 ) { match->participants[local].outcome = outcome; match->participants[local].status = 5; }
	match->data = data;
	match->current = next;
	StoreMatch( *match );
	Log( "match '%s': quit in turn, the turn passes to participant %d", match->matchID.c_str(), next );
	Later( [done]() { done( GameCenterError() ); } );
}

// Unlike QuitInTurn, this leaves the match data and the current participant as they are, since the
// turn belongs to someone else.
void
GameCenterSimulation::QuitOutOfTurn( const MatchPtr& match, int outcome, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	int local = LocalIndex( *match );
	if ( local >= 0 ) { match->participants[local].outcome = outcome; match->participants[local].status = 5; }
	StoreMatch( *match );
	Log( "match '%s': quit out of turn", match->matchID.c_str() );
	Later( [done]() { done( GameCenterError() ); } );
}

void
GameCenterSimulation::PresentMatchmaker( const GameKit::MatchRequest& request, bool showExisting, MatchmakerDone done )
{
	// The callback and request are kept before the view is presented, because FinishMatchmaker
	// needs both once the view is up.
	fMatchmaker = std::move( done );
	fMatchmakerRequest = request;
	Json details = RequestRecord( request );
	details["view"] = "matchmaker";
	details["showExistingMatches"] = showExisting;
	fMatchRequests.push_back( RequestRecord( request ) );
	PresentView( "matchmaker", details, [this]()
	{
		// Closed without an outcome: cancelled.
		MatchmakerDone finished = fMatchmaker;
		// Cleared before the call, so the callback can present another matchmaker without losing
		// its new registration.
		fMatchmaker = nullptr;
		if ( finished ) { finished( "cancelled", MatchPtr() ); }
	} );
	const Json& config = Settings();
	const Json maker = config.value( "matchmaker", Json::object() );
	const std::string outcome = maker.is_object() ? Text( maker, "outcome" ) : std::string();
	// A configured outcome closes the view by itself at a later turn. Without one, the view waits
	// for a script event or for the player to close it.
	if ( ! outcome.empty() )
	{
		Later( [this, outcome]()
		{
			std::string error;
			// The player may have closed the view before this turn; the empty callback then shows
			// that there is nothing left to finish.
			if ( fMatchmaker && ! FinishMatchmaker( outcome, error ) ) { Log( "%s", error.c_str() ); }
		} );
	}
}

bool
GameCenterSimulation::FinishMatchmaker( const std::string& outcome, std::string& error )
{
	// The matchmaker must be the topmost view, not merely present somewhere below another one.
	if ( ! fMatchmaker || fViews.empty() || "matchmaker" != fViews.back().name )
	{
		error = "no matchmaker view is presented";
		return false;
	}
	// The outcome is checked before closing, so a wrong word leaves the view and its callback in
	// place for another try.
	if ( "found" != outcome && "cancelled" != outcome && "failed" != outcome && "quit" != outcome )
	{
		error = "unknown matchmaker outcome '" + outcome + "'";
		return false;
	}
	// The ending given here replaces the view's own, which would report a cancellation. Only
	// "found" creates a match, with the configured participants added; the other outcomes pass a
	// null match.
	CloseView( "matchmaker", [this, outcome]()
	{
		MatchmakerDone finished = fMatchmaker;
		fMatchmaker = nullptr;
		MatchPtr match;
		if ( "found" == outcome ) { match = std::make_shared< GameKit::Match >( NewMatch( fMatchmakerRequest, true ) ); }
		Log( "the matchmaker ends: %s", outcome.c_str() );
		finished( outcome, match );
	} );
	return true;
}

GameCenterSimulation::Json
GameCenterSimulation::Recorded()
{
	// Works on a copy, so the keys added for the record do not enter the saved state.
	Json recorded = State();
	recorded["authenticated"] = fAuthenticated;
	recorded["signInPresented"] = fSignInUp;
	recorded["views"] = fShownViews;
	recorded["matchRequests"] = fMatchRequests;
	if ( ! fLastPhotoSize.empty() ) { recorded["lastPhotoSize"] = fLastPhotoSize; }
	return recorded;
}

// ----------------------------------------------------------------------------
// Achievements
// ----------------------------------------------------------------------------

void
GameCenterSimulation::ResetAchievements( Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	State().erase( "achievements" );
	SaveState();
	Later( [done]() { done( GameCenterError() ); } );
}

// Puts saved state into the expected types, from the top level down to each match's participants,
// so that later readers meet known shapes. The result is true when any of the passes reports a
// drop.
bool
GameCenterSimulation::TypeState( Json& state )
{
	static const SettingType kState[] = {
		{ "achievements", kObject }, { "scores", kList }, { "matches", kObject }, { "nextMatch", kNumber } };
	static const SettingType kAchievement[] = {
		{ "percentComplete", kNumber }, { "lastReportedDate", kNumber }, { "showsCompletionBanner", kFlag } };
	static const SettingType kScore[] = {
		{ "leaderboard", kText }, { "value", kNumber }, { "context", kNumber }, { "date", kNumber } };
	static const SettingType kMatch[] = {
		{ "matchID", kText }, { "data", kText }, { "dataHex", kText }, { "status", kNumber }, { "current", kNumber },
		{ "participants", kList } };
	static const SettingType kParticipant[] = { { "player", kText }, { "status", kNumber }, { "outcome", kNumber } };
	bool dropped = KeepTyped( state, kState );
	auto achievements = state.find( "achievements" );
	// The call stands before "|| dropped" on purpose: the other way round, an earlier drop would
	// short-circuit the expression and this part would go unchecked.
	if ( achievements != state.end() ) { dropped = KeepTypedObjects( *achievements, kAchievement ) || dropped; }
	auto scores = state.find( "scores" );
	if ( scores != state.end() ) { dropped = KeepTypedObjects( *scores, kScore ) || dropped; }
	auto matches = state.find( "matches" );
	if ( matches != state.end() )
	{
		dropped = KeepTypedObjects( *matches, kMatch ) || dropped;
		for ( Json& match : *matches )
		{
			auto participants = match.find( "participants" );
			if ( participants != match.end() ) { dropped = KeepTypedObjects( *participants, kParticipant ) || dropped; }
		}
	}
	return dropped;
}

void
GameCenterSimulation::LoadAchievements(
	std::function< void( const std::vector< GameKit::Achievement >&, const GameCenterError& ) > done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, e ); } ) ) { return; }
	std::vector< GameKit::Achievement > list;
	auto it = State().find( "achievements" );
	if ( it != State().end() && it->is_object() )
	{
		for ( auto entry = it->begin(); entry != it->end(); ++entry )
		{
			if ( ! entry->is_object() ) { continue; }
			GameKit::Achievement a;
			a.identifier = entry.key();
			a.percentComplete = Number( *entry, "percentComplete" );
			// Completion is derived from the percentage, not stored, so 100 or more counts as
			// completed and 99.9 does not.
			a.isCompleted = a.percentComplete >= 100.0;
			a.lastReportedDate = Number( *entry, "lastReportedDate" );
			a.showsCompletionBanner = Flag( *entry, "showsCompletionBanner" );
			for ( const GameKit::AchievementDescription& d : fDescriptions )
			{
				// A hidden achievement shows itself with its first progress: at 0 percent it stays
				// hidden, at 5 percent it does not.
				if ( d.identifier == a.identifier ) { a.isHidden = d.isHidden && a.percentComplete <= 0.0; }
			}
			list.push_back( a );
		}
	}
	Later( [done, list]() { done( list, GameCenterError() ); } );
}

void
GameCenterSimulation::ReportAchievement( const GameKit::Achievement& achievement, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	Json& all = State()["achievements"];
	if ( ! all.is_object() ) { all = Json::object(); }
	Json& entry = all[Storable( achievement.identifier )];
	// Progress never goes back.
	double before = entry.is_object() ? Number( entry, "percentComplete" ) : 0.0;
	entry = Json::object();
	// After 40 percent, a report of 25 keeps 40 and one of 60 gives 60. A value that is not finite
	// counts as 0 and so cannot damage the kept progress. The earlier percentage had to be read
	// before the entry was replaced; date and banner flag always come from the newest report.
	entry["percentComplete"] = std::max( before, std::isfinite( achievement.percentComplete ) ? achievement.percentComplete : 0.0 );
	entry["lastReportedDate"] = Services().Now();
	entry["showsCompletionBanner"] = achievement.showsCompletionBanner;
	// The path must use the same Storable text as the key above, or it would not name the entry
	// just written.
	SaveEntry( { "achievements", Storable( achievement.identifier ) } );
	Log( "achievement '%s' reported at %g percent", achievement.identifier.c_str(), achievement.percentComplete );
	// The answer waits for the write, so unlike most requests this one can report a disk failure
	// to the game.
	AnswerWhenSaved( done );
}

// ----------------------------------------------------------------------------
// Leaderboards and scores
// ----------------------------------------------------------------------------

void
GameCenterSimulation::ReportScore( const GameKit::Score& score, Done done )
{
	if ( NeedsAuthentication( done ) ) { return; }
	Json& scores = State()["scores"];
	if ( ! scores.is_array() ) { scores = Json::array(); }
	Json entry = Json::object();
	entry["leaderboard"] = Storable( score.leaderboardIdentifier );
	entry["value"] = score.value;
	entry["context"] = score.context;
	entry["date"] = Services().Now();
	// Every report is appended, even one below an earlier score; LoadScores later picks each
	// player's best.
	scores.push_back( entry );
	SaveAppended( { "scores" } );
	Log( "score %lld reported to '%s'", (long long)score.value, score.leaderboardIdentifier.c_str() );
	AnswerWhenSaved( done );
}

void
GameCenterSimulation::LoadLeaderboards( const std::vector< std::string >* ids,
	std::function< void( const std::vector< GameKit::Leaderboard >&, const GameCenterError& ) > done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, e ); } ) ) { return; }
	std::vector< GameKit::Leaderboard > list;
	for ( const GameKit::Leaderboard& l : fLeaderboards )
	{
		// A null list asks for all leaderboards, an empty one for none. Results follow the
		// configured order, and unknown identifiers are left out silently.
		if ( ! ids || std::find( ids->begin(), ids->end(), l.identifier ) != ids->end() ) { list.push_back( l ); }
	}
	Later( [done, list]() { done( list, GameCenterError() ); } );
}

void
GameCenterSimulation::LoadScores( const GameKit::ScoreQuery& query, ScoresDone done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, nullptr, e ); } ) ) { return; }
	std::string board = query.leaderboard;
	// A query without a leaderboard uses the first configured one. With none configured the name
	// stays empty.
	if ( board.empty() && ! fLeaderboards.empty() ) { board = fLeaderboards.front().identifier; }

	const double now = Services().Now();
	// The windows roll back from the current time, not from midnight: 86400 seconds for a day and
	// 604800 for a week. For any other scope the bound lies so far back that no real date falls
	// before it.
	const double since = GameKit::kToday == query.timeScope ? now - 86400.0 : GameKit::kWeek == query.timeScope ? now - 7 * 86400.0 : -1e300;

	// Every score of the leaderboard in the window, with its player.
	std::vector< GameKit::Score > all;
	// Filters both score sources by the same rules. A null player marks an identifier that is not
	// in the catalogue, and the friends scope still includes the local player.
	auto take = [&]( GameKit::Score s, const GameKit::Player* player )
	{
		if ( ! player || s.leaderboardIdentifier != board || s.date < since ) { return; }
		if ( GameKit::kFriendsOnly == query.playerScope && ! player->isLocal && ! player->isFriend ) { return; }
		s.player = *player;
		s.hasPlayer = true;
		all.push_back( s );
	};
	for ( const GameKit::Score& s : fCatalogueScores ) { take( s, FindPlayer( s.player.gamePlayerID ) ); }
	auto reported = State().find( "scores" );
	if ( reported != State().end() && reported->is_array() )
	{
		for ( const Json& r : *reported )
		{
			if ( ! r.is_object() ) { continue; }
			GameKit::Score s;
			s.leaderboardIdentifier = Text( r, "leaderboard" );
			s.value = Rtt_ToInt64( Number( r, "value" ) );
			s.context = Rtt_ToUInt64( Number( r, "context" ) );
			s.date = Number( r, "date" );
			s.hasDate = true;
			// Reported scores are stored without a player because only the local player reports
			// them.
			take( s, &fLocalPlayer );
		}
	}
	// Each player's best score, ranked: higher first, then the earlier.
	std::map< std::string, GameKit::Score > best;
	for ( const GameKit::Score& s : all )
	{
		auto it = best.find( s.player.gamePlayerID );
		// With 50 at time 10, 70 at time 20 and 70 at time 30, the score kept is 70 at time 20.
		// Scores are grouped by gamePlayerID, so configured and reported scores of the local
		// player compete with each other.
		if ( it == best.end() || s.value > it->second.value || ( s.value == it->second.value && s.date < it->second.date ) )
		{
			best[s.player.gamePlayerID] = s;
		}
	}
	std::vector< GameKit::Score > ranked;
	for ( auto& b : best ) { ranked.push_back( b.second ); }
	// Scores equal in value and date keep the map's order, which is by gamePlayerID, so the
	// ranking is the same on each load.
	std::stable_sort( ranked.begin(), ranked.end(), []( const GameKit::Score& a, const GameKit::Score& b )
	{
		return a.value != b.value ? a.value > b.value : a.date < b.date;
	} );
	// Ranks count from 1: an earlier start is the first rank (and keeps the sums in range).
	const int64_t start = std::max< int64_t >( query.start, 1 );
	std::vector< GameKit::Score > page;
	std::shared_ptr< GameKit::Score > local;
	for ( size_t i = 0; i < ranked.size(); i++ )
	{
		GameKit::Score& s = ranked[i];
		s.rank = (int64_t)i + 1;
		s.formattedValue = std::to_string( s.value );
		if ( s.player.isLocal ) { local = std::make_shared< GameKit::Score >( s ); }
		// Ranks are counted over the whole list before the page is cut: a start of 3 with a count
		// of 2 gives ranks 3 and 4. The local player's score is taken even when it falls outside
		// the page.
		if ( s.rank >= start && s.rank - start < query.count ) { page.push_back( s ); }
	}
	// The lambda owns the local score through the shared pointer, so the raw pointer lasts only
	// for the callback; a receiver that needs it longer must copy it. It is null when the local
	// player has no score in the query.
	Later( [done, page, local]() { done( page, local.get(), GameCenterError() ); } );
}

// ----------------------------------------------------------------------------
// Descriptions, players and images
// ----------------------------------------------------------------------------

void
GameCenterSimulation::LoadAchievementDescriptions(
	std::function< void( const std::vector< GameKit::AchievementDescription >&, const GameCenterError& ) > done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, e ); } ) ) { return; }
	std::vector< GameKit::AchievementDescription > list = fDescriptions;
	Later( [done, list]() { done( list, GameCenterError() ); } );
}

void
GameCenterSimulation::LoadRecentPlayers(
	std::function< void( const std::vector< GameKit::Player >&, const GameCenterError& ) > done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, e ); } ) ) { return; }
	std::vector< GameKit::Player > list;
	for ( const GameKit::Player& p : fPlayers )
	{
		if ( p.isRecent ) { list.push_back( p ); }
	}
	Later( [done, list]() { done( list, GameCenterError() ); } );
}

void
GameCenterSimulation::LoadPlayers( const std::vector< std::string >* ids,
	std::function< void( const std::vector< GameKit::Player >&, const GameCenterError& ) > done )
{
	if ( NeedsAuthentication( [done]( const GameCenterError& e ) { done( {}, e ); } ) ) { return; }
	// A missing list is an error, whereas an empty one is answered with an empty result.
	if ( ! ids )
	{
		GameCenterError e = GameCenterError::Make( kErrorInvalidParameter,
			"The requested operation could not be completed due to an invalid parameter." );
		Later( [done, e]() { done( {}, e ); } );
		return;
	}
	std::vector< GameKit::Player > list;
	for ( const std::string& id : *ids )
	{
		// Unknown identifiers are skipped, so the result can be shorter than the request and must
		// not be matched to it by position. The local player can be found this way too.
		if ( const GameKit::Player* p = FindPlayer( id ) ) { list.push_back( *p ); }
	}
	Later( [done, list]() { done( list, GameCenterError() ); } );
}

void
GameCenterSimulation::LoadPhoto( const GameKit::Player& player, bool normalSize,
	std::function< void( const GameKit::Image&, const GameCenterError& ) > done )
{
	// Kept so that Recorded can report which size was last asked for.
	fLastPhotoSize = normalSize ? "normal" : "small";
	Log( "the %s photo of '%s' is asked for", fLastPhotoSize.c_str(), player.alias.c_str() );
	// The file is read now and only the answer is queued. A missing or refused file gives an empty
	// image without an error, so the receiver has to check for emptiness.
	GameKit::Image image = ReadImage( normalSize ? player.photoNormal : player.photoSmall );
	Later( [done, image]() { done( image, GameCenterError() ); } );
}

void
GameCenterSimulation::LoadImage( const GameKit::AchievementDescription& description,
	std::function< void( const GameKit::Image&, const GameCenterError& ) > done )
{
	GameKit::Image image = ReadImage( description.image );
	Later( [done, image]() { done( image, GameCenterError() ); } );
}

GameKit::Image
GameCenterSimulation::PlaceholderCompletedAchievementImage() const
{
	GameKit::Image image = ReadImage( fPlaceholderImage );
	// The length is passed explicitly because the picture contains zero bytes, at which a plain C
	// string would end. The subtraction leaves out the terminator that the compiler adds to the
	// literal. The stock picture also stands in when the configured file cannot be read.
	return image.empty() ? GameKit::Image( kCompletedPNG, sizeof( kCompletedPNG ) - 1 ) : image;
}

GameKit::Image
GameCenterSimulation::IncompleteAchievementImage() const
{
	GameKit::Image image = ReadImage( fIncompleteImage );
	return image.empty() ? GameKit::Image( kIncompletePNG, sizeof( kIncompletePNG ) - 1 ) : image;
}

} // namespace Rtt
