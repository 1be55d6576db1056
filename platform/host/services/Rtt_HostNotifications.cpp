/*
 * Simulates an application's local and remote notifications on the host, keeping schedule, badge,
 * authorization, token and a delivery log as JSON in the service's state. A scheduled notification
 * waits in a map sorted by date until a timer takes it out; it then joins remote ones in Arrive,
 * which posts it to an active application or otherwise shows it. Shown notifications are held
 * until a desktop click or an "open" event hands them back to the application. Messages to the
 * application go through the services' main queue and wait in a list while no application is
 * attached. The in-memory schedule and its saved copy must change together, and the schedule owns
 * one reference to each notification in it.
 */
#include "Rtt_HostNotifications.h"

#include "Rtt_HostDesktopNotification.h"

#include "Core/Rtt_NumberConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace Rtt
{

// The names that start with kDid are passed to NotifyDelegates; the two kLaunch names are keys
// that AddLaunchOptions sets in the launch options.
const char HostNotifications::kDidReceiveLocal[] = "application:didReceiveLocalNotification:";
const char HostNotifications::kDidReceiveRemote[] = "application:didReceiveRemoteNotification:";
const char HostNotifications::kDidRegister[] = "application:didRegisterForRemoteNotificationsWithDeviceToken:";
const char HostNotifications::kDidFailToRegister[] = "application:didFailToRegisterForRemoteNotificationsWithError:";
const char HostNotifications::kLaunchLocalKey[] = "UIApplicationLaunchOptionsLocalNotificationKey";
const char HostNotifications::kLaunchRemoteKey[] = "UIApplicationLaunchOptionsRemoteNotificationKey";

namespace
{

using Json = nlohmann::json;

HostServices::Definition< HostNotifications > sDefinition;

// How many delivered notifications the state remembers.
const size_t kKeptDelivered = 64;

// The state's object of scheduled notifications, by id.
const char kScheduled[] = "scheduled";

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD (JSON holds only
// UTF-8 text).
std::string
ValidUtf8( const std::string& text )
{
	// Each turn of the loop either copies one whole valid sequence or replaces a single byte, so
	// it always advances and ends.
	std::string out;
	out.reserve( text.size() );
	size_t i = 0, n = text.size();
	while ( i < n )
	{
		unsigned char c = (unsigned char)text[i];
		// The length comes from the lead byte. Stray continuation bytes, 0xC0 and 0xC1 (which
		// could only begin overlong forms) and everything from 0xF5 up get 0, which marks them
		// invalid.
		size_t length = c < 0x80 ? 1 : ( c >= 0xC2 && c <= 0xDF ) ? 2 : ( c >= 0xE0 && c <= 0xEF ) ? 3 : ( c >= 0xF0 && c <= 0xF4 ) ? 4 : 0;
		bool ok = length > 0 && i + length <= n;
		// Continuation bytes have the form 10xxxxxx. The length check before this loop keeps
		// text[i + k] inside the text.
		for ( size_t k = 1; ok && k < length; k++ ) { ok = 0x80 == ( (unsigned char)text[i + k] & 0xC0 ); }
		if ( ok && length == 3 )
		{
			unsigned char d = (unsigned char)text[i + 1];
			// After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one
			// above 0x9F would encode a UTF-16 surrogate; neither is valid UTF-8.
			ok = ! ( c == 0xE0 && d < 0xA0 ) && ! ( c == 0xED && d > 0x9F );
		}
		if ( ok && length == 4 )
		{
			unsigned char d = (unsigned char)text[i + 1];
			// After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
			// would lie beyond U+10FFFF.
			ok = ! ( c == 0xF0 && d < 0x90 ) && ! ( c == 0xF4 && d > 0x8F );
		}
		if ( ok )
		{
			out.append( text, i, length );
			i += length;
		}
		else
		{
			// Only one byte is skipped, so good text after a broken sequence survives: the bytes
			// E2 82 41 become U+FFFD, U+FFFD and "A".
			out += "\xEF\xBF\xBD";
			i++;
		}
	}
	return out;
}

// True for exactly 64 hex digits in either case, that is 32 bytes, the amount Token generates.
// Text that passes can go to BytesOfHex without std::stoi meeting a character it cannot parse.
bool
IsHexToken( const std::string& text )
{
	if ( 64 != text.size() ) { return false; }
	for ( char c : text )
	{
		if ( ! ( ( c >= '0' && c <= '9' ) || ( c >= 'a' && c <= 'f' ) || ( c >= 'A' && c <= 'F' ) ) ) { return false; }
	}
	return true;
}

// Two digits make one byte, so "1fA0" gives the bytes 0x1F and 0xA0; an odd last digit is left
// out. The input must be hex, since std::stoi throws on a pair that does not start with a digit.
std::string
BytesOfHex( const std::string& hex )
{
	std::string bytes;
	for ( size_t i = 0; i + 1 < hex.size(); i += 2 )
	{
		bytes += (char)std::stoi( hex.substr( i, 2 ), nullptr, 16 );
	}
	return bytes;
}

// A value of another type is treated like a missing key: both give null.
const NativeValue*
FindString( const NativeValue& dictionary, const char* key )
{
	const NativeValue* v = dictionary.Find( key );
	return v && NativeValue::kString == v->GetType() ? v : nullptr;
}

// The badge a notification sets when shown: the local notification's number, the remote
// payload's aps badge; 0 leaves the badge as it is.
int
BadgeOf( bool remote, const NativeValue& value )
{
	const NativeValue* badge = nullptr;
	if ( remote )
	{
		const NativeValue* aps = value.Find( "aps" );
		badge = aps ? aps->Find( "badge" ) : nullptr;
	}
	else
	{
		badge = value.Find( "applicationIconBadgeNumber" );
	}
	// A badge that is missing or not a number counts as 0. The callers store only values above 0,
	// so a notification cannot clear the badge this way.
	return badge && NativeValue::kNumber == badge->GetType() ? Rtt_ToInt32( badge->GetNumber() ) : 0;
}

// The title and text a shown notification displays.
void
TextsOf( bool remote, const NativeValue& value, std::string& title, std::string& body )
{
	auto text = []( const NativeValue* v ) { return v && NativeValue::kString == v->GetType() ? v->GetString() : std::string(); };
	if ( ! remote )
	{
		title = text( value.Find( "alertTitle" ) );
		body = text( value.Find( "alertBody" ) );
		return;
	}
	// The texts are looked for in "notification", then in "aps", then in the payload itself; the
	// first of these that exists is used, even when it holds no texts.
	const NativeValue* source = value.Find( "notification" );
	if ( ! source ) { source = value.Find( "aps" ); }
	if ( ! source ) { source = &value; }
	const NativeValue* alert = source->Find( "alert" );
	if ( alert && NativeValue::kDictionary == alert->GetType() )
	{
		title = text( alert->Find( "title" ) );
		body = text( alert->Find( "body" ) );
	}
	else
	{
		title = text( source->Find( "title" ) );
		body = text( source->Find( "body" ) );
		// A plain text alert serves as the body when there is no "body": { "aps": { "alert": "Hi"
		// } } gives an empty title and the body "Hi".
		if ( body.empty() ) { body = text( alert ); }
	}
}

} // namespace

// ----------------------------------------------------------------------------
// HostLocalNotification
// ----------------------------------------------------------------------------

HostLocalNotification::HostLocalNotification()
:	id( 0 ),
	fireDate( 0.0 ),
	hasAlertTitle( false ),
	hasAlertBody( false ),
	hasAlertAction( false ),
	hasAlertLaunchImage( false ),
	hasSoundName( false ),
	badge( 0 ),
	fRefCount( 1 )
{
}

// The count starts at 1 for whoever created the object, so every creator owes one Release and
// every Retain another. The object may be gone after this call.
void
HostLocalNotification::Release()
{
	if ( --fRefCount <= 0 ) { delete this; }
}

// Texts are written only when their flag is set, which keeps an empty text apart from one never
// given. The id is not part of the value; StoreScheduled adds it to the saved entry.
NativeValue
HostLocalNotification::ToValue() const
{
	NativeValue v = NativeValue::NewDictionary();
	v.Set( "fireDate", NativeValue::Number( fireDate ) );
	if ( hasAlertTitle ) { v.Set( "alertTitle", NativeValue::String( alertTitle ) ); }
	if ( hasAlertBody ) { v.Set( "alertBody", NativeValue::String( alertBody ) ); }
	if ( hasAlertAction ) { v.Set( "alertAction", NativeValue::String( alertAction ) ); }
	if ( hasAlertLaunchImage ) { v.Set( "alertLaunchImage", NativeValue::String( alertLaunchImage ) ); }
	if ( hasSoundName ) { v.Set( "soundName", NativeValue::String( soundName ) ); }
	v.Set( "applicationIconBadgeNumber", NativeValue::Number( badge ) );
	if ( NativeValue::kDictionary == userInfo.GetType() ) { v.Set( "userInfo", userInfo ); }
	return v;
}

// Reads back what ToValue writes; members of the wrong type are skipped and keep their defaults.
// The caller owns the one reference of the result and must set its id, which is still 0.
HostLocalNotification*
HostLocalNotification::FromValue( const NativeValue& value )
{
	HostLocalNotification* n = new HostLocalNotification;
	const NativeValue* date = value.Find( "fireDate" );
	if ( date && NativeValue::kNumber == date->GetType() ) { n->fireDate = date->GetNumber(); }
	// Ties each key to the text and the flag it fills, so that the loop below always sets the two
	// together.
	struct { const char* key; std::string* text; bool* has; } texts[] =
	{
		{ "alertTitle", &n->alertTitle, &n->hasAlertTitle },
		{ "alertBody", &n->alertBody, &n->hasAlertBody },
		{ "alertAction", &n->alertAction, &n->hasAlertAction },
		{ "alertLaunchImage", &n->alertLaunchImage, &n->hasAlertLaunchImage },
		{ "soundName", &n->soundName, &n->hasSoundName },
	};
	for ( const auto& t : texts )
	{
		if ( const NativeValue* s = FindString( value, t.key ) ) { *t.text = s->GetString(); *t.has = true; }
	}
	const NativeValue* badge = value.Find( "applicationIconBadgeNumber" );
	if ( badge && NativeValue::kNumber == badge->GetType() ) { n->badge = Rtt_ToInt32( badge->GetNumber() ); }
	const NativeValue* info = value.Find( "userInfo" );
	if ( info && NativeValue::kDictionary == info->GetType() ) { n->userInfo = *info; }
	return n;
}

// Takes the shorter form of options ("alert", "badge", "sound", "custom") instead of the keys
// ToValue uses. The fire date stays 0 for the caller to set, and the caller owns the returned
// reference.
HostLocalNotification*
HostLocalNotification::FromOptions( const NativeValue& options )
{
	HostLocalNotification* n = new HostLocalNotification;
	if ( const NativeValue* alert = options.Find( "alert" ) )
	{
		// An alert given as plain text is the body alone; a dictionary can also set the title,
		// action and launch image.
		if ( NativeValue::kString == alert->GetType() )
		{
			n->alertBody = alert->GetString();
			n->hasAlertBody = true;
		}
		else if ( NativeValue::kDictionary == alert->GetType() )
		{
			struct { const char* key; std::string* text; bool* has; } texts[] =
			{
				{ "title", &n->alertTitle, &n->hasAlertTitle },
				{ "body", &n->alertBody, &n->hasAlertBody },
				{ "action", &n->alertAction, &n->hasAlertAction },
				{ "launchImage", &n->alertLaunchImage, &n->hasAlertLaunchImage },
			};
			for ( const auto& t : texts )
			{
				if ( const NativeValue* s = FindString( *alert, t.key ) ) { *t.text = s->GetString(); *t.has = true; }
			}
		}
	}
	const NativeValue* badge = options.Find( "badge" );
	if ( badge && NativeValue::kNumber == badge->GetType() ) { n->badge = Rtt_ToInt32( badge->GetNumber() ); }
	if ( const NativeValue* sound = FindString( options, "sound" ) )
	{
		n->soundName = sound->GetString();
		n->hasSoundName = true;
	}
	const NativeValue* custom = options.Find( "custom" );
	if ( custom && NativeValue::kDictionary == custom->GetType() ) { n->userInfo = *custom; }
	return n;
}

// ----------------------------------------------------------------------------
// HostNotifications
// ----------------------------------------------------------------------------

HostNotifications::HostNotifications( HostServices& services )
:	HostServiceSimulation( services, kName ),
	fApplication( nullptr ),
	fScheduled(),
	fScheduledKeys(),
	fScheduleOrder( 0 ),
	fShownCount( 0 ),
	fArmed( false ),
	fArmedFor( 0.0 ),
	fWarnedNoDesktop( false ),
	fDesktop( nullptr )
{
	Start();
}

HostNotifications::~HostNotifications()
{
	// Gives back the schedule's own reference; a notification someone else still holds lives on.
	for ( auto& scheduled : fScheduled ) { scheduled.second->Release(); }
	// This does not end the helper process, whose socket is shared by the whole process;
	// HostDesktopNotification::StopHelper does that.
	delete static_cast< HostDesktopNotification* >( fDesktop );
}

HostNotifications&
HostNotifications::Shared()
{
	return HostServices::Shared().Get< HostNotifications >();
}

NativeValue
HostNotifications::ValueFromJson( const Json& json, int depth )
{
	// Deeper than any notification needs: left out rather than followed.
	if ( depth > kMaxDepth ) { return NativeValue(); }
	switch ( json.type() )
	{
		case Json::value_t::boolean: return NativeValue::Boolean( json.get< bool >() );
		// All numbers become doubles, exact for integers only up to 2^53. LoadScheduled therefore
		// reads ids and orders from the JSON itself, not from the converted value.
		case Json::value_t::number_integer:
		case Json::value_t::number_unsigned:
		case Json::value_t::number_float: return NativeValue::Number( json.get< double >() );
		case Json::value_t::string: return NativeValue::String( json.get< std::string >() );
		case Json::value_t::array:
		{
			NativeValue a = NativeValue::NewArray();
			for ( const Json& e : json ) { a.Append( ValueFromJson( e, depth + 1 ) ); }
			return a;
		}
		case Json::value_t::object:
		{
			NativeValue d = NativeValue::NewDictionary();
			for ( const auto& item : json.items() ) { d.Add( NativeValue::String( item.key() ), ValueFromJson( item.value(), depth + 1 ) ); }
			return d;
		}
		default: return NativeValue();
	}
}

// The reverse of ValueFromJson, except that data comes back as hex text and numeric dictionary
// keys come back as strings. Values nested deeper than kMaxDepth become null.
Json
HostNotifications::JsonFromValue( const NativeValue& value, int depth )
{
	if ( depth > kMaxDepth ) { return Json(); }
	switch ( value.GetType() )
	{
		case NativeValue::kBoolean: return Json( value.GetBoolean() );
		case NativeValue::kNumber:
		{
			double n = value.GetNumber();
			// JSON has no infinity or NaN, so these are stored as null.
			if ( ! std::isfinite( n ) ) { return Json(); }
			// Whole numbers below 2^53 are written as integers, 5 rather than 5.0. The bound also
			// keeps the cast to long long in range.
			if ( n == std::floor( n ) && std::fabs( n ) < 9007199254740992.0 ) { return Json( (long long)n ); }
			return Json( n );
		}
		case NativeValue::kString: return Json( ValidUtf8( value.GetString() ) );
		case NativeValue::kData:
		{
			// Bytes as hex text.
			static const char kHex[] = "0123456789abcdef";
			std::string hex;
			// The bytes are taken as unsigned, so the shift gives an index from 0 to 15 for bytes
			// above 0x7F too.
			for ( unsigned char c : value.GetString() ) { hex += kHex[c >> 4]; hex += kHex[c & 15]; }
			return Json( hex );
		}
		case NativeValue::kArray:
		{
			Json a = Json::array();
			for ( const NativeValue& e : value.GetArray() ) { a.push_back( JsonFromValue( e, depth + 1 ) ); }
			return a;
		}
		case NativeValue::kDictionary:
		{
			Json o = Json::object();
			for ( const auto& entry : value.GetDictionary() )
			{
				std::string key;
				// JSON keys are text, so a number key is formatted (1 becomes "1", 1.5 becomes
				// "1.5") and entries with other key types are left out. A string "1" and a number
				// 1 share one key, and the later entry replaces the earlier.
				if ( NativeValue::kString == entry.first.GetType() ) { key = ValidUtf8( entry.first.GetString() ); }
				else if ( NativeValue::kNumber == entry.first.GetType() )
				{
					char text[32];
					snprintf( text, sizeof( text ), "%.14g", entry.first.GetNumber() );
					key = text;
				}
				else { continue; }
				o[key] = JsonFromValue( entry.second, depth + 1 );
			}
			return o;
		}
		default: return Json();
	}
}

void
HostNotifications::Start()
{
	Json& state = State();
	// The other methods look up members in the state directly, so it has to be an object before
	// any of them runs.
	if ( ! state.is_object() ) { state = Json::object(); }
	LoadScheduled();
	// Armed once the application is there: by then the services' clock is the engine's.
}

void
HostNotifications::LoadScheduled()
{
	// What was scheduled in an earlier run comes back; what fell due meanwhile was shown
	// while the game was not running: recorded, never delivered.
	Json& state = State();
	const double now = Now();
	Json saved = Json::object();
	auto found = state.find( kScheduled );
	// The saved entries are moved out and the section starts empty; only those still to come are
	// put back. The loaded list points into "saved", which must stay unchanged in size until the
	// loop is done.
	if ( found != state.end() ) { saved = std::move( *found ); }
	state[kScheduled] = Json::object();
	// In the order they were scheduled: an object by id with each entry's "order", or a
	// list (as earlier versions saved it) in that order. Anything else is written anew.
	struct Loaded
	{
		// False when the entry has no usable order; the order is then 0 and means nothing.
		bool hasOrder;
		unsigned long long order;
		// The entry's key in the saved object, empty for an entry from a list.
		std::string name;
		Json* entry;
	};
	std::vector< Loaded > loaded;
	// A missing section was replaced by an empty object above and is not rewritten. For a list or
	// any other kind, the emptied section is saved first and each kept entry is then stored under
	// its id.
	const bool rewrite = ! saved.is_object();
	if ( saved.is_array() )
	{
		for ( size_t i = 0; i < saved.size(); i++ ) { loaded.push_back( Loaded{ true, i, std::string(), &saved[i] } ); }
	}
	else if ( saved.is_object() )
	{
		for ( auto it = saved.begin(); it != saved.end(); ++it )
		{
			auto order = it->is_object() ? it->find( "order" ) : it->end();
			const bool has = order != it->end() && order->is_number_unsigned();
			loaded.push_back( Loaded{ has, has ? order->get< unsigned long long >() : 0, it.key(), &*it } );
		}
		// The object yields its keys in text order, "10" before "2", so the saved order decides.
		// Entries without one go last, and the stable sort keeps them in key order.
		std::stable_sort( loaded.begin(), loaded.end(), []( const Loaded& a, const Loaded& b )
		{
			return a.hasOrder != b.hasOrder ? a.hasOrder : a.order < b.order;
		} );
	}
	if ( rewrite ) { SaveEntry( { kScheduled } ); }

	// Answers 0 for an entry without a usable id, the same value that marks a notification not yet
	// given one.
	auto idOf = []( const Json& entry )
	{
		auto id = entry.find( "id" );
		return id != entry.end() && id->is_number_unsigned() ? id->get< unsigned long long >() : 0ULL;
	};
	// Ids given to entries without one (or with one another entry has) follow every id
	// in use, and the next one scheduled follows them.
	unsigned long long next = state.contains( "nextId" ) && state["nextId"].is_number_unsigned() ? state["nextId"].get< unsigned long long >() : 1;
	const unsigned long long nextSaved = next;
	for ( const Loaded& l : loaded )
	{
		// Every saved id counts, including those of entries dropped below. With a saved nextId of
		// 3 and entries 2 and 7, next becomes 8.
		if ( l.entry->is_object() ) { next = std::max( next, idOf( *l.entry ) + 1 ); }
	}
	std::unordered_set< unsigned long long > ids;
	bool any = false;
	unsigned long long last = 0;
	for ( const Loaded& l : loaded )
	{
		Json& entry = *l.entry;
		if ( ! entry.is_object() )
		{
			// The entry is already gone from the state; saving its path carries the removal over
			// to the saved copy.
			if ( ! rewrite ) { SaveEntry( { kScheduled, l.name } ); }
			continue;
		}
		HostLocalNotification* n = HostLocalNotification::FromValue( ValueFromJson( entry ) );
		n->id = idOf( entry );
		if ( n->fireDate <= now )
		{
			int badge = BadgeOf( false, n->ToValue() );
			if ( badge > 0 )
			{
				state["badge"] = badge;
				SaveEntry( { "badge" } );
			}
			Record( "notRunning", false, n->ToValue() );
			// This entry never joins the schedule, so the reference from FromValue ends here.
			n->Release();
			if ( ! rewrite ) { SaveEntry( { kScheduled, l.name } ); }
			continue;
		}
		bool changed = false;
		// Of two entries with the same id, the one scheduled first keeps it and the later one gets
		// a new id.
		if ( 0 == n->id || ! ids.insert( n->id ).second )
		{
			n->id = next++;
			ids.insert( n->id );
			changed = true;
		}
		// Orders stay as saved while they rise (a damaged one follows the one before).
		const unsigned long long order = l.hasOrder && ( ! any || l.order > last ) ? l.order : ( any ? last + 1 : 0 );
		// Only entries whose stored form is out of date are saved again. Saved orders 4, 9, 9
		// become 4, 9, 10, so just the third changes; a key that differs from the id counts as a
		// change too.
		changed = changed || ! l.hasOrder || order != l.order || l.name != std::to_string( n->id );
		any = true;
		last = order;
		// The schedule takes over the reference FromValue returned, so there is neither a Retain
		// nor a Release here.
		AddScheduled( n, order );
		if ( rewrite || changed )
		{
			// The old key is saved as removed before the entry is stored under its id; in the
			// other order an entry that keeps its key would lose what was just stored.
			if ( ! rewrite ) { SaveEntry( { kScheduled, l.name } ); }
			StoreScheduled( n );
		}
		else
		{
			// An unchanged entry goes back as it was, and needs no saving because the saved copy
			// already matches. It is moved only after the notification has been built from it.
			state[kScheduled][l.name] = std::move( entry );
		}
	}
	// Later calls to Schedule get higher orders than anything loaded, so they sort behind loaded
	// notifications of the same date.
	if ( any ) { fScheduleOrder = std::max( fScheduleOrder, last + 1 ); }
	if ( next != nextSaved )
	{
		state["nextId"] = next;
		SaveEntry( { "nextId" } );
	}
}

// Drops what is held in memory only. Should a timer set earlier still run, FireDue finds an empty
// schedule and Arm sets no new one.
void
HostNotifications::OnReset()
{
	for ( auto& scheduled : fScheduled ) { scheduled.second->Release(); }
	fScheduled.clear();
	fScheduledKeys.clear();
	fShown.clear();
}

void
HostNotifications::SetApplication( HostNotificationsApplication* application )
{
	fApplication = application;
	// Delivery and the first timer are queued on the main queue, not run inside this call. With a
	// null application nothing is queued, and later messages collect in fWaiting.
	if ( application && ( ! fWaiting.empty() || ! fScheduled.empty() ) )
	{
		Services().Main( [this]()
		{
			Flush();
			Arm();
		} );
	}
}

void
HostNotifications::Flush()
{
	// The application may have been detached between queueing and this call; the messages then
	// stay waiting for the next one.
	if ( ! fApplication ) { return; }
	std::vector< std::pair< std::string, NativeValue > > waiting;
	// The list is emptied before delivery, so a message queued by a delegate does not disturb the
	// loop.
	waiting.swap( fWaiting );
	for ( const auto& m : waiting ) { fApplication->NotifyDelegates( m.first.c_str(), m.second ); }
}

void
HostNotifications::Post( const char* message, const NativeValue& argument )
{
	// The lambda runs later, when the caller's pointer may no longer be valid, so it captures a
	// string of its own.
	std::string name = message;
	Services().Main( [this, name, argument]()
	{
		// Checked when the message is delivered, not when it is posted: an application attached in
		// between still gets it directly.
		if ( ! fApplication )
		{
			fWaiting.emplace_back( name, argument );
			return;
		}
		NativeValue a = argument;
		// A state already in the argument wins. OpenShown relies on this to report the application
		// as inactive, whatever its state is by the time of delivery.
		if ( ! a.Find( "applicationState" ) ) { a.Set( "applicationState", NativeValue::Number( fApplication->GetApplicationState() ) ); }
		fApplication->NotifyDelegates( name.c_str(), a );
	} );
}

NativeValue
HostNotifications::LaunchNotification( bool remote )
{
	// The result is null when the settings hold no launch object of the wanted kind, and
	// AddLaunchOptions then adds nothing.
	const Json& launch = Config().contains( "launch" ) ? Config()["launch"] : Json();
	if ( ! launch.is_object() ) { return NativeValue(); }
	auto it = launch.find( remote ? "remote" : "local" );
	if ( it == launch.end() || ! it->is_object() ) { return NativeValue(); }
	NativeValue value = ValueFromJson( *it );
	if ( remote ) { return value; }
	HostLocalNotification* n = HostLocalNotification::FromOptions( value );
	// A local launch notification is written in the options form, which has no date, so it counts
	// as having fired now. A remote one is passed on exactly as configured.
	n->fireDate = Now();
	NativeValue result = n->ToValue();
	n->Release();
	return result;
}

void
HostNotifications::AddLaunchOptions( NativeValue& options )
{
	NativeValue local = LaunchNotification( false ), remote = LaunchNotification( true );
	if ( ! local.IsNull() )
	{
		options.Set( kLaunchLocalKey, local );
		Record( "launch", false, local );
	}
	if ( ! remote.IsNull() )
	{
		options.Set( kLaunchRemoteKey, remote );
		Record( "launch", true, remote );
	}
}

void
HostNotifications::RequestAuthorization( int options, std::function< void( bool granted ) > completion )
{
	Json& state = State();
	state["requestedOptions"] = options;
	auto status = state.find( "authorization" );
	if ( status == state.end() || ! status->is_string() )
	{
		// The user is asked once; later requests get the first answer.
		std::string answer = "granted";
		auto configured = Config().find( "authorization" );
		if ( configured != Config().end() && configured->is_string() && "denied" == configured->get< std::string >() ) { answer = "denied"; }
		state["authorization"] = answer;
	}
	// Read back from the state, so an answer from an earlier run holds even if the setting has
	// changed since. Any stored text other than "granted" means denied.
	bool granted = "granted" == state["authorization"].get< std::string >();
	SaveEntry( { "requestedOptions" } );
	SaveEntry( { "authorization" } );
	Log( "authorization requested with options %d: %s", options, granted ? "granted" : "denied" );
	// The completion is queued after the answer is saved, so it never runs inside this call.
	if ( completion ) { Services().Main( [completion, granted]() { completion( granted ); } ); }
}

void
HostNotifications::RegisterUserNotificationSettings( int types )
{
	// The types are only remembered; registering them does not grant or change the authorization.
	State()["settingsTypes"] = types;
	SaveEntry( { "settingsTypes" } );
}

bool
HostNotifications::IsAuthorized() const
{
	// State() is not const; the cast serves reading only. Until a request has been answered there
	// is no status, and the result is false.
	Json& state = const_cast< HostNotifications* >( this )->State();
	auto status = state.find( "authorization" );
	return status != state.end() && status->is_string() && "granted" == status->get< std::string >();
}

std::string
HostNotifications::Token()
{
	auto configured = Config().find( "deviceToken" );
	// A configured token comes first and is not copied into the state, so removing the setting
	// brings back the kept or generated one.
	if ( configured != Config().end() && configured->is_string() && IsHexToken( configured->get< std::string >() ) )
	{
		return configured->get< std::string >();
	}
	Json& state = State();
	auto kept = state.find( "deviceToken" );
	if ( kept != state.end() && kept->is_string() && IsHexToken( kept->get< std::string >() ) ) { return kept->get< std::string >(); }
	// Made once, then kept: the device keeps its token.
	std::string bytes = Services().GeneratedBytes( 32 );
	std::string hex;
	static const char kHex[] = "0123456789abcdef";
	for ( char c : bytes )
	{
		// Taken as unsigned so that both indexes stay from 0 to 15; the byte 0xA7 gives "a7".
		unsigned byte = (unsigned char)c;
		hex += kHex[byte >> 4];
		hex += kHex[byte & 15];
	}
	state["deviceToken"] = hex;
	SaveEntry( { "deviceToken" } );
	return hex;
}

void
HostNotifications::RegisterForRemoteNotifications()
{
	// A configured error makes the registration fail with that text, before any token is made.
	auto failure = Config().find( "registrationError" );
	if ( failure != Config().end() && failure->is_string() )
	{
		Log( "registration for remote notifications failed: %s", failure->get< std::string >().c_str() );
		NativeValue argument = NativeValue::NewDictionary();
		argument.Set( "error", NativeValue::String( failure->get< std::string >() ) );
		Post( kDidFailToRegister, argument );
		return;
	}
	std::string token = Token();
	Log( "registered for remote notifications" );
	NativeValue argument = NativeValue::NewDictionary();
	// The application receives the token as 32 raw bytes, not as the hex text kept in the state.
	argument.Set( "deviceToken", NativeValue::Data( BytesOfHex( token ) ) );
	Post( kDidRegister, argument );
}

void
HostNotifications::StoreScheduled( const HostLocalNotification* notification )
{
	// The order comes from fScheduledKeys, so AddScheduled must have run first; a notification
	// that is not scheduled is not stored.
	auto key = fScheduledKeys.find( notification );
	if ( key == fScheduledKeys.end() ) { return; }
	Json entry = JsonFromValue( notification->ToValue() );
	// The id and order are not part of ToValue, and LoadScheduled needs both to restore the
	// schedule.
	entry["id"] = notification->id;
	entry["order"] = key->second.order;
	std::string name = std::to_string( notification->id );
	Json& scheduled = State()[kScheduled];
	// The lookup above creates a null member when the section is missing, so it is made an object
	// before use.
	if ( ! scheduled.is_object() ) { scheduled = Json::object(); }
	scheduled[name] = std::move( entry );
	SaveEntry( { kScheduled, std::move( name ) } );
}

void
HostNotifications::UnstoreScheduled( const HostLocalNotification* notification )
{
	// Works from the id alone, so the notification may have left the schedule already but must not
	// have been released yet.
	std::string name = std::to_string( notification->id );
	Json& scheduled = State()[kScheduled];
	if ( scheduled.is_object() ) { scheduled.erase( name ); }
	SaveEntry( { kScheduled, std::move( name ) } );
}

HostServiceSimulation::Json
HostNotifications::Recorded()
{
	// Works on a copy, so turning the schedule into a list leaves the state as it is.
	Json recorded = State();
	Json list = Json::array();
	const Json& scheduled = recorded[kScheduled];
	// Walks the schedule, which puts the list in the order the notifications will fire instead of
	// by id.
	for ( const auto& s : fScheduled )
	{
		auto entry = scheduled.is_object() ? scheduled.find( std::to_string( s.second->id ) ) : scheduled.end();
		if ( entry == scheduled.end() ) { continue; }
		list.push_back( *entry );
		list.back().erase( "order" );
	}
	// Replaced only after the loop, because "scheduled" refers to this same member.
	recorded[kScheduled] = std::move( list );
	return recorded;
}

void
HostNotifications::AddScheduled( HostLocalNotification* notification, unsigned long long order )
{
	// After those of the same date; a date that is no number goes last.
	double date = std::isnan( notification->fireDate ) ? HUGE_VAL : notification->fireDate;
	// The date as filed is kept in the key, so RemoveScheduled still finds the entry if fireDate
	// is changed afterwards. With equal dates the lower order comes first.
	ScheduledKey key = { date, order };
	fScheduled.emplace( key, notification );
	fScheduledKeys[notification] = key;
}

// Looks the notification up by address and takes it out of both maps. The result carries the
// schedule's reference, which the caller must release; null means it was not scheduled.
HostLocalNotification*
HostNotifications::RemoveScheduled( const HostLocalNotification* notification )
{
	auto key = fScheduledKeys.find( notification );
	if ( key == fScheduledKeys.end() ) { return nullptr; }
	auto it = fScheduled.find( key->second );
	fScheduledKeys.erase( key );
	if ( it == fScheduled.end() ) { return nullptr; }
	HostLocalNotification* n = it->second;
	fScheduled.erase( it );
	return n;
}

void
HostNotifications::Schedule( HostLocalNotification* notification )
{
	if ( ! notification ) { return; }
	Json& state = State();
	unsigned long long next = state.contains( "nextId" ) && state["nextId"].is_number_unsigned() ? state["nextId"].get< unsigned long long >() : 1;
	// A notification scheduled again keeps its id, so its saved entry is replaced and not doubled.
	if ( 0 == notification->id )
	{
		notification->id = next++;
		state["nextId"] = next;
		SaveEntry( { "nextId" } );
	}
	// Scheduling one that is scheduled already moves it.
	if ( HostLocalNotification* scheduled = RemoveScheduled( notification ) ) { scheduled->Release(); }
	// The schedule takes its own reference and the caller keeps the one it had. The caller must
	// hold one, since releasing the old place above could otherwise delete the object before this
	// line.
	notification->Retain();
	AddScheduled( notification, fScheduleOrder++ );
	StoreScheduled( notification );
	Arm();
}

void
HostNotifications::Cancel( const HostLocalNotification* notification )
{
	HostLocalNotification* n = RemoveScheduled( notification );
	// One that has fired already, or was never scheduled, is ignored.
	if ( ! n ) { return; }
	// The saved entry goes first because it is found through the id, and Release may delete the
	// object.
	UnstoreScheduled( n );
	n->Release();
}

void
HostNotifications::CancelAll()
{
	for ( auto& scheduled : fScheduled ) { scheduled.second->Release(); }
	fScheduled.clear();
	fScheduledKeys.clear();
	// The section is emptied and saved once, not entry by entry. Notifications already shown and
	// the armed timer are left alone.
	State()[kScheduled] = Json::object();
	SaveEntry( { kScheduled } );
}

int
HostNotifications::GetBadgeNumber()
{
	const Json& state = State();
	auto badge = state.find( "badge" );
	return badge != state.end() && badge->is_number_integer() ? badge->get< int >() : 0;
}

void
HostNotifications::SetBadgeNumber( int badge )
{
	State()["badge"] = badge;
	SaveEntry( { "badge" } );
}

void
HostNotifications::Arm()
{
	if ( fScheduled.empty() ) { return; }
	double due = fScheduled.begin()->second->fireDate;
	// A timer set for the same or an earlier time is enough, since FireDue arms again. Armed for
	// 100 with the next due at 130, nothing is added; with one due at 60, a second timer is set.
	if ( fArmed && fArmedFor <= due ) { return; }
	fArmed = true;
	fArmedFor = due;
	// Dates are in seconds and the timer takes milliseconds: 2.5 seconds ahead gives 2500, and a
	// date already past gives 0.
	double ms = std::max( 0.0, ( due - Now() ) * 1000.0 );
	Services().After( ms, [this]()
	{
		// Cleared before FireDue, whose closing call to Arm would otherwise take this spent timer
		// for a pending one and set none.
		fArmed = false;
		FireDue();
	} );
}

void
HostNotifications::FireDue()
{
	double now = Now();
	std::vector< HostLocalNotification* > due;
	// Everything due leaves the schedule and the saved state before the first one fires, so firing
	// works on a list that no change to the schedule can disturb. The schedule's references pass
	// to "due".
	while ( ! fScheduled.empty() && fScheduled.begin()->second->fireDate <= now )
	{
		due.push_back( fScheduled.begin()->second );
		fScheduledKeys.erase( fScheduled.begin()->second );
		fScheduled.erase( fScheduled.begin() );
		UnstoreScheduled( due.back() );
	}
	for ( HostLocalNotification* n : due )
	{
		Fire( n );
		n->Release();
	}
	Arm();
}

bool
HostNotifications::IsRunning() const
{
	// With no application attached, or one in any state but active, a notification is shown
	// instead of delivered.
	return fApplication && HostNotificationsApplication::kActive == fApplication->GetApplicationState();
}

void
HostNotifications::Fire( HostLocalNotification* notification )
{
	Arrive( false, notification->ToValue() );
}

void
HostNotifications::ReceiveRemote( const NativeValue& payload )
{
	Arrive( true, payload );
}

void
HostNotifications::Arrive( bool remote, const NativeValue& value )
{
	if ( ! IsRunning() )
	{
		Show( remote, value );
		return;
	}
	Record( "active", remote, value );
	NativeValue argument = NativeValue::NewDictionary();
	// A remote payload travels as "userInfo" and a local notification as "notification"; OpenShown
	// uses the same keys.
	argument.Set( remote ? "userInfo" : "notification", value );
	Post( remote ? kDidReceiveRemote : kDidReceiveLocal, argument );
}

void
HostNotifications::Show( bool remote, const NativeValue& value )
{
	int badge = BadgeOf( remote, value );
	if ( badge > 0 )
	{
		State()["badge"] = badge;
		SaveEntry( { "badge" } );
	}
	Record( "shown", remote, value );
	// Keys start at 1, which leaves 0 free to mean the first shown one in OpenShown.
	unsigned long long key = ++fShownCount;
	fShown.push_back( Shown{ key, remote, value, Now() } );
	std::string title, body;
	TextsOf( remote, value, title, body );
	Log( "%s notification shown: %s%s%s", remote ? "remote" : "local", title.c_str(), title.empty() ? "" : ": ", body.c_str() );
	HostDesktopNotification* desktop = static_cast< HostDesktopNotification* >( fDesktop );
	// Null until ShowOnDesktop has been called; the notification is then only recorded and logged.
	if ( desktop )
	{
		std::string problem;
		// The desktop is asked every time, but a failure is logged only once. The call waits for
		// the helper's answer; a click that arrives meanwhile is kept until the next Pump.
		if ( ! desktop->Show( key, title, body, problem ) && ! fWarnedNoDesktop )
		{
			fWarnedNoDesktop = true;
			Log( "WARNING: no desktop notification service (%s); notifications are only recorded", problem.c_str() );
		}
	}
}

bool
HostNotifications::OpenShown( unsigned long long key )
{
	// A key of 0 matches the first entry, the one shown longest ago.
	auto it = std::find_if( fShown.begin(), fShown.end(), [key]( const Shown& s ) { return 0 == key || s.key == key; } );
	if ( it == fShown.end() ) { return false; }
	// Taken out before the erase, which ends the iterator. Since the entry is then gone, a second
	// click on the same notification finds nothing and answers false.
	Shown shown = *it;
	fShown.erase( it );
	Record( "opened", shown.remote, shown.value );
	NativeValue argument = NativeValue::NewDictionary();
	argument.Set( shown.remote ? "userInfo" : "notification", shown.value );
	// Opened from the notification, the application is inactive until it is in front.
	argument.Set( "applicationState", NativeValue::Number( HostNotificationsApplication::kInactive ) );
	Post( shown.remote ? kDidReceiveRemote : kDidReceiveLocal, argument );
	// Queued after the message, and the application is checked again because it may be detached by
	// then.
	Services().Main( [this]() { if ( fApplication ) { fApplication->BringToFront(); } } );
	return true;
}

void
HostNotifications::Record( const char* how, bool remote, const NativeValue& value )
{
	Json& state = State();
	Json entry = Json::object();
	entry["how"] = how;
	entry["type"] = remote ? "remote" : "local";
	entry["date"] = Now();
	entry[remote ? "payload" : "notification"] = JsonFromValue( value );
	// A "delivered" member that is missing or not a list is started afresh, so the append below
	// always has an array.
	if ( ! state.contains( "delivered" ) || ! state["delivered"].is_array() ) { state["delivered"] = Json::array(); }
	Json& delivered = state["delivered"];
	delivered.push_back( entry );
	// The device's notification centre keeps the recent ones only.
	if ( delivered.size() > kKeptDelivered ) { delivered.erase( delivered.begin(), delivered.begin() + ( delivered.size() - kKeptDelivered ) ); }
	SaveEntry( { "delivered" } );
}

// Stops at the first problem. An unknown key is refused, not ignored, so a misspelt setting is
// reported.
bool
HostNotifications::CheckSettings( const Json& section, std::string& problem )
{
	for ( const auto& item : section.items() )
	{
		const std::string& key = item.key();
		const Json& value = item.value();
		if ( "authorization" == key )
		{
			if ( ! value.is_string() || ( "granted" != value.get< std::string >() && "denied" != value.get< std::string >() ) )
			{
				problem = "\"authorization\" must be \"granted\" or \"denied\"";
				return false;
			}
		}
		else if ( "deviceToken" == key )
		{
			// The same test Token applies before it uses a configured token.
			if ( ! value.is_string() || ! IsHexToken( value.get< std::string >() ) )
			{
				problem = "\"deviceToken\" must be 64 hexadecimal digits";
				return false;
			}
		}
		else if ( "registrationError" == key )
		{
			if ( ! value.is_string() )
			{
				problem = "\"registrationError\" must be a text";
				return false;
			}
		}
		else if ( "launch" == key )
		{
			bool ok = value.is_object();
			// For a value that is no object, ok is already false and the loop does not run. An
			// empty object passes, and one may hold both kinds.
			for ( auto it = value.begin(); ok && it != value.end(); ++it )
			{
				ok = ( "local" == it.key() || "remote" == it.key() ) && it.value().is_object();
			}
			if ( ! ok )
			{
				problem = "\"launch\" must hold a \"local\" or \"remote\" object";
				return false;
			}
		}
		else
		{
			problem = "unknown key \"" + key + "\"";
			return false;
		}
	}
	return true;
}

bool
HostNotifications::OnEvent( const Json& line, std::string& error )
{
	// A line without an event gives an empty text, which ends in the unknown event error below.
	const std::string event = line.value( "event", "" );
	if ( "remote" == event )
	{
		auto payload = line.find( "payload" );
		if ( payload == line.end() || ! payload->is_object() )
		{
			error = "a remote notification needs a \"payload\" object";
			return false;
		}
		// Takes the same way as any arriving notification: delivered to an active application,
		// otherwise shown, with the badge set from its payload.
		ReceiveRemote( ValueFromJson( *payload ) );
		return true;
	}
	if ( "open" == event )
	{
		if ( OpenShown() ) { return true; }
		error = "no notification is shown";
		return false;
	}
	error = "unknown notifications event '" + event + "' (remote, open)";
	return false;
}

void
HostNotifications::ShowOnDesktop( const std::string& appName )
{
	// Only the first call has an effect; a later one with another name changes nothing. The
	// callback captures this object, which owns the desktop object and deletes it in its
	// destructor.
	if ( ! fDesktop ) { fDesktop = new HostDesktopNotification( appName, [this]( unsigned long long key ) { OpenShown( key ); } ); }
}

void
HostNotifications::PumpDesktop()
{
	// Clicks reach OpenShown inside this call, while the messages they cause go through the main
	// queue. Without a desktop it does nothing.
	if ( fDesktop ) { static_cast< HostDesktopNotification* >( fDesktop )->Pump(); }
}

} // namespace Rtt
