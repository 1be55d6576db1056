#include "Rtt_ScriptEvents.h"

#include "platform/host/Rtt_HostReachability.h"
#include "platform/host/services/Rtt_HostServices.h"

#include "platform/host/input/Rtt_HostGameControllers.h"
#include "platform/host/input/Rtt_HostVirtualControllers.h"
#include "platform/host/native/Rtt_HostAlerts.h"
#include "platform/host/native/Rtt_HostKeyboard.h"
#include "platform/host/native/Rtt_HostMediaPicker.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"
#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_DeviceOrientation.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "Events/Rtt_SystemEvent.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/ios/Rtt_LumoraView.h"
#include "platform/ios/Rtt_TapEventWrapper.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include "platform/host/video/Rtt_HostVideoPlayback.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace Rtt
{

// ParseLine casts an index into this table straight to Type, so an entry added or moved here needs
// the same change in the enum. "view", for instance, sits at index 12, which is kView.
const char* const ScriptEvents::kVerbNames[] = { "touch", "tap", "mouse", "key", "text", "system", "window",
	"accelerometer", "gyroscope", "location", "heading", "press", "view", "controller", "network", "orientation", "microphone", "service",
	"alert", "keyboard", "picker", "video" };
// The header declares the table without a size, so its length can be taken only here, where the
// initializer is visible.
const int ScriptEvents::kVerbCount = (int)( sizeof( kVerbNames ) / sizeof( kVerbNames[0] ) );

namespace
{

using Json = nlohmann::json;

// A parse failure of one line; the message is the reason.
struct LineError
{
	// Holds the bare reason without a position; Parse puts "line N: " in front when it catches the
	// error.
	std::string reason;
};

// The reference points into object, so it is good only as long as that JSON value lives. A field
// that must be present goes through here, and its absence ends the line.
const Json&
Field( const Json& object, const char* name )
{
	auto it = object.find( name );
	if ( it == object.end() ) { throw LineError{ std::string( "missing \"" ) + name + "\"" }; }
	return *it;
}

// The integer, range and coordinate readers build on this one, so a quoted number such as "5" is
// refused by them too.
double
NumberField( const Json& object, const char* name )
{
	const Json& value = Field( object, name );
	if ( ! value.is_number() ) { throw LineError{ std::string( "\"" ) + name + "\" must be a number" }; }
	double d = value.get< double >();
	if ( ! std::isfinite( d ) ) { throw LineError{ std::string( "\"" ) + name + "\" must be finite" }; }
	return d;
}

// A whole number within int's range.
int
IntegerField( const Json& object, const char* name )
{
	double d = NumberField( object, name );
	// The range is tested before the cast because converting a double that does not fit an int is
	// undefined behaviour. A value written as 2.0 passes as 2, while 2.5 is refused.
	if ( d != std::floor( d ) || d < (double)std::numeric_limits< int >::min() || d > (double)std::numeric_limits< int >::max() )
	{
		throw LineError{ std::string( "\"" ) + name + "\" must be an integer" };
	}
	return (int)d;
}

double
OptionalNumber( const Json& object, const char* name, double fallback )
{
	// The fallback stands in only for an absent field. One that is present with the wrong type,
	// null included, is still an error.
	return object.contains( name ) ? NumberField( object, name ) : fallback;
}

// A number within [low, high].
double
RangeField( const Json& object, const char* name, double low, double high )
{
	double d = NumberField( object, name );
	if ( d < low || d > high )
	{
		// The bounds are cut to whole numbers for the message, so callers should pass whole
		// limits, as they do with 90, 180 and 360.
		throw LineError{ std::string( "\"" ) + name + "\" must be " + std::to_string( (int)low ) + " to " + std::to_string( (int)high ) };
	}
	return d;
}

// An optional sensor time stamp "t" in seconds.
void
ParseTimestamp( const Json& object, ScriptEvents::Event& e )
{
	e.hasTimestamp = object.contains( "t" );
	// Without "t" the flag stays false, and Deliver stamps the sample with the script clock
	// instead.
	if ( e.hasTimestamp )
	{
		e.timestamp = NumberField( object, "t" );
		if ( e.timestamp < 0.0 ) { throw LineError{ "\"t\" must not be negative" }; }
	}
}

int
OptionalInteger( const Json& object, const char* name, int fallback )
{
	return object.contains( name ) ? IntegerField( object, name ) : fallback;
}

// Coordinates fit a float.
float
CoordinateField( const Json& object, const char* name )
{
	double d = NumberField( object, name );
	// The limit is checked on the double, before the value is narrowed to float.
	if ( std::fabs( d ) > 1.0e9 ) { throw LineError{ std::string( "\"" ) + name + "\" is out of range" }; }
	return (float)d;
}

std::string
StringField( const Json& object, const char* name )
{
	const Json& value = Field( object, name );
	if ( ! value.is_string() ) { throw LineError{ std::string( "\"" ) + name + "\" must be a string" }; }
	return value.get< std::string >();
}

bool
OptionalBool( const Json& object, const char* name )
{
	auto it = object.find( name );
	if ( it == object.end() ) { return false; }
	// Numbers and strings do not count as booleans: 1 or "true" is an error, and only a missing
	// field reads as false.
	if ( ! it->is_boolean() ) { throw LineError{ std::string( "\"" ) + name + "\" must be true or false" }; }
	return it->get< bool >();
}

// The index of value in names, or an error naming the field.
int
Choice( const std::string& value, const char* field, const char* const* names, size_t count )
{
	// The match is exact and case-sensitive. Callers either use the index as a value or call this
	// only for the error it throws on an unknown name.
	for ( size_t i = 0; i < count; ++i )
	{
		if ( value == names[i] ) { return (int)i; }
	}
	throw LineError{ std::string( "unknown " ) + field + " \"" + value + "\"" };
}

int
Choice( const std::string& value, const char* field, std::initializer_list< const char* > names )
{
	return Choice( value, field, names.begin(), names.size() );
}

// One finger of a touch line: its position, and its force and kind when given.
HostInput::FingerChange
ParseFinger( const Json& object, long long fallbackId )
{
	HostInput::FingerChange finger;
	finger.x = CoordinateField( object, "x" );
	finger.y = CoordinateField( object, "y" );
	// An explicit id may be any int, negative ones included; the fallback is the finger's place in
	// the list, counted from 1.
	finger.id = OptionalInteger( object, "id", (int)fallbackId );
	if ( object.contains( "pressure" ) )
	{
		double pressure = NumberField( object, "pressure" );
		if ( pressure < 0.0 || pressure > 1.0e6 ) { throw LineError{ "\"pressure\" must be 0 or more" }; }
		// hasForce separates a given pressure of 0 from no pressure at all.
		finger.hasForce = true;
		finger.force = (float)pressure;
	}
	finger.stylus = OptionalBool( object, "stylus" );
	return finger;
}

void
ParseTouches( const Json& object, ScriptEvents::Event& e )
{
	const size_t kMostFingers = 10;
	auto list = object.find( "touches" );
	if ( list == object.end() )
	{
		e.fingers.push_back( ParseFinger( object, 1 ) );
	}
	else
	{
		if ( ! list->is_array() || list->empty() || list->size() > kMostFingers )
		{
			throw LineError{ "\"touches\" must be a list of 1 to 10 fingers" };
		}
		for ( const Json& item : *list )
		{
			if ( ! item.is_object() ) { throw LineError{ "each of \"touches\" must be an object" }; }
			// The fallback id is the place in the list, so three fingers without ids become 1, 2
			// and 3. Mixing styles can collide: if the first finger says "id":2 and the second
			// gives none, the second also gets 2 and the line is refused as a duplicate.
			HostInput::FingerChange finger = ParseFinger( item, (long long)e.fingers.size() + 1 );
			for ( const HostInput::FingerChange& other : e.fingers )
			{
				if ( other.id == finger.id ) { throw LineError{ "finger " + std::to_string( finger.id ) + " is listed twice" }; }
			}
			e.fingers.push_back( finger );
		}
	}
	// Both branches above leave at least one finger in the list, which is what makes index 0 valid
	// here.
	e.x = e.fingers[0].x;
	e.y = e.fingers[0].y;
	e.id = e.fingers[0].id;
}

void
ParseKey( const Json& object, ScriptEvents::Event& e )
{
	e.phase = Choice( StringField( object, "phase" ), "phase", { "down", "up" } ) == 0 ? KeyEvent::kDown : KeyEvent::kUp;
	// "code" wins when both are given, and the name is then looked up from it, so a "name" on the
	// same line is ignored.
	if ( object.contains( "code" ) )
	{
		e.code = IntegerField( object, "code" );
		if ( e.code < 0 || e.code > 0xFFFF ) { throw LineError{ "\"code\" must be 0 to 65535" }; }
		e.name = HostInput::KeyName( e.code );
	}
	else
	{
		e.name = StringField( object, "name" );
		if ( e.name.empty() ) { throw LineError{ "\"name\" must not be empty" }; }
		e.code = HostInput::KeyCode( e.name.c_str() );
		// A lookup result of 0 is taken as an unknown name, yet an explicit "code":0 is accepted
		// by the branch above.
		if ( 0 == e.code ) { throw LineError{ "unknown key name \"" + e.name + "\"" }; }
	}
	e.shift = OptionalBool( object, "shift" );
	e.alt = OptionalBool( object, "alt" );
	e.ctrl = OptionalBool( object, "ctrl" );
	e.command = OptionalBool( object, "command" );
	e.capsLock = OptionalBool( object, "capsLock" );
	if ( object.contains( "characters" ) )
	{
		e.text = StringField( object, "characters" );
		// Set even for an empty string, so Deliver can pass on an empty text as distinct from no
		// text.
		e.hasCharacters = true;
	}
}

// Three finite numbers.
void
VectorField( const Json& object, const char* name, double out[3] )
{
	const Json& value = Field( object, name );
	if ( ! value.is_array() || 3 != value.size() ) { throw LineError{ std::string( "\"" ) + name + "\" must be an array of 3 numbers" }; }
	for ( size_t i = 0; i < 3; i++ )
	{
		// Elements are written to out as they pass, so a bad third number leaves two already
		// stored. That does no harm because the error discards the whole event.
		if ( ! value[i].is_number() || ! std::isfinite( value[i].get< double >() ) )
		{
			throw LineError{ std::string( "\"" ) + name + "\" must be an array of 3 numbers" };
		}
		out[i] = value[i].get< double >();
	}
}

void
ParseController( const Json& object, ScriptEvents::Event& e )
{
	e.name = StringField( object, "event" );
	// Called only to reject unknown names; the index is not needed because DeliverController
	// compares the name again. A new event name has to be added here, in the branches below and
	// there.
	Choice( e.name, "controller event", { "connect", "disconnect", "button", "axis", "pause", "motion" } );
	ScriptEvents::Event::Controller& c = e.controller;
	c.id = IntegerField( object, "id" );
	if ( c.id < 1 ) { throw LineError{ "\"id\" must be 1 or more" }; }
	if ( "connect" == e.name )
	{
		if ( object.contains( "name" ) ) { e.text = StringField( object, "name" ); }
		if ( object.contains( "profile" ) )
		{
			// "extended" is index 0, so the comparison yields true for it and false for "gamepad".
			// Without "profile" the field keeps its default of true.
			c.extended = 0 == Choice( StringField( object, "profile" ), "profile", { "extended", "gamepad" } );
		}
		c.motion = OptionalBool( object, "motion" );
	}
	else if ( "button" == e.name )
	{
		e.text = StringField( object, "name" );
		if ( ! HostVirtualControllers::IsButtonName( e.text ) ) { throw LineError{ "unknown button \"" + e.text + "\"" }; }
		// Read as a required field, not with OptionalBool, so that a line lacking "pressed" is an
		// error and not a silent release.
		const Json& pressed = Field( object, "pressed" );
		if ( ! pressed.is_boolean() ) { throw LineError{ "\"pressed\" must be true or false" }; }
		c.pressed = pressed.get< bool >();
	}
	else if ( "axis" == e.name )
	{
		e.text = StringField( object, "name" );
		if ( ! HostVirtualControllers::IsAxisName( e.text ) ) { throw LineError{ "unknown axis \"" + e.text + "\"" }; }
		double value = NumberField( object, "value" );
		bool trigger = "leftTrigger" == e.text || "rightTrigger" == e.text;
		// The lower limit depends on the axis: -0.5 is valid for "leftY" but refused for
		// "leftTrigger", whose range starts at 0.
		if ( value > 1.0 || value < ( trigger ? 0.0 : -1.0 ) )
		{
			throw LineError{ trigger ? "a trigger's \"value\" must be 0 to 1" : "a stick's \"value\" must be -1 to 1" };
		}
		c.value = (float)value;
	}
	else if ( "motion" == e.name )
	{
		VectorField( object, "gravity", c.gravity );
		VectorField( object, "user", c.user );
	}
}

// Checks the frame and verb first, then reads only the fields that verb uses; other fields on the
// line are ignored. Several Event members serve more than one verb: count, for example, is a tap
// count, an alert button or a picker choice.
ScriptEvents::Event
ParseLine( const std::string& line, int lineNumber )
{
	// The parser would stop at a NUL byte and take the line for what comes before it.
	if ( std::string::npos != line.find( '\0' ) ) { throw LineError{ "a line must not hold a NUL byte" }; }
	Json object;
	try
	{
		object = Json::parse( line );
	}
	catch ( const Json::exception& )
	{
		// The library's exception becomes a LineError because that is the only type Parse catches
		// for a line.
		throw LineError{ "not valid JSON" };
	}
	if ( ! object.is_object() ) { throw LineError{ "an event must be a JSON object" }; }

	ScriptEvents::Event e;
	e.line = lineNumber;
	e.frame = IntegerField( object, "frame" );
	if ( e.frame < 1 ) { throw LineError{ "\"frame\" must be 1 or more" }; }

	std::string type = StringField( object, "type" );
	e.type = (ScriptEvents::Type)Choice( type, "type", ScriptEvents::kVerbNames, (size_t)ScriptEvents::kVerbCount );
	switch ( e.type )
	{
		case ScriptEvents::kTouch:
		{
			int phase = Choice( StringField( object, "phase" ), "phase", { "began", "moved", "ended", "cancelled" } );
			// The index from Choice is translated through this table, so the phase names need not
			// follow the numeric order of the TouchEvent constants.
			static const int kPhases[] = { TouchEvent::kBegan, TouchEvent::kMoved, TouchEvent::kEnded, TouchEvent::kCancelled };
			e.phase = kPhases[phase];
			ParseTouches( object, e );
			break;
		}
		case ScriptEvents::kPress:
			e.phase = Choice( StringField( object, "phase" ), "phase", { "down", "up" } ) == 0 ? KeyEvent::kDown : KeyEvent::kUp;
			e.name = StringField( object, "press" );
			// The names are the view's press types in order.
			e.code = Choice( e.name, "press", { "up", "down", "left", "right", "buttonA", "menu", "buttonX" } );
			break;
		case ScriptEvents::kView:
			e.inhibit = IntegerField( object, "inhibit" );
			if ( e.inhibit < 0 ) { throw LineError{ "\"inhibit\" must be 0 or more" }; }
			break;
		case ScriptEvents::kTap:
			e.x = CoordinateField( object, "x" );
			e.y = CoordinateField( object, "y" );
			e.count = OptionalInteger( object, "count", 1 );
			if ( e.count < 1 ) { throw LineError{ "\"count\" must be 1 or more" }; }
			break;
		case ScriptEvents::kMouse:
			e.x = CoordinateField( object, "x" );
			e.y = CoordinateField( object, "y" );
			e.buttons = OptionalInteger( object, "buttons", 0 );
			// The value is a set of bits, so 3 means primary and secondary together, and 7 is all
			// three buttons.
			if ( e.buttons < 0 || e.buttons > 7 ) { throw LineError{ "\"buttons\" must be 0 to 7" }; }
			break;
		case ScriptEvents::kKey:
			ParseKey( object, e );
			break;
		case ScriptEvents::kText:
			e.text = StringField( object, "text" );
			break;
		case ScriptEvents::kAlert:
			e.count = IntegerField( object, "button" );
			if ( e.count < 1 ) { throw LineError{ "\"button\" must be 1 or more" }; }
			break;
		case ScriptEvents::kPicker:
			// hasError carries the cancel flag for this verb. "cancel":false counts as no cancel,
			// so "pick" is then required; with "cancel":true any "pick" on the line is ignored.
			e.hasError = object.contains( "cancel" ) && object["cancel"].is_boolean() && object["cancel"].get< bool >();
			if ( ! e.hasError )
			{
				e.count = IntegerField( object, "pick" );
				if ( e.count < 1 ) { throw LineError{ "\"pick\" must be 1 or more" }; }
			}
			break;
		case ScriptEvents::kVideo:
			e.name = StringField( object, "event" );
			if ( "dismiss" != e.name ) { throw LineError{ "unknown video event \"" + e.name + "\"" }; }
			break;
		case ScriptEvents::kKeyboard:
			e.height = IntegerField( object, "height" );
			if ( e.height < 0 || e.height > 16384 ) { throw LineError{ "\"height\" must be 0 to 16384" }; }
			break;
		case ScriptEvents::kMicrophone:
			e.text = StringField( object, "file" );
			if ( e.text.empty() ) { throw LineError{ "\"file\" must not be empty" }; }
			break;
		case ScriptEvents::kSystem:
			e.name = StringField( object, "event" );
			Choice( e.name, "system event",
				{ "suspend", "resume", "exit", "memoryWarning", "resign", "active", "background", "foreground", "open" } );
			if ( "open" == e.name )
			{
				e.text = StringField( object, "url" );
				if ( e.text.empty() ) { throw LineError{ "\"url\" must not be empty" }; }
			}
			break;
		case ScriptEvents::kWindow:
			e.name = StringField( object, "event" );
			Choice( e.name, "window event", { "resize", "close" } );
			if ( "resize" == e.name )
			{
				e.width = IntegerField( object, "width" );
				e.height = IntegerField( object, "height" );
				if ( e.width < 1 || e.height < 1 || e.width > 16384 || e.height > 16384 )
				{
					throw LineError{ "\"width\" and \"height\" must be 1 to 16384" };
				}
			}
			break;
		case ScriptEvents::kAccelerometer:
		case ScriptEvents::kGyroscope:
			e.vx = NumberField( object, "x" );
			e.vy = NumberField( object, "y" );
			e.vz = NumberField( object, "z" );
			ParseTimestamp( object, e );
			break;
		case ScriptEvents::kLocation:
			// The mere presence of "errorCode" makes the line a failure, and the coordinates are
			// then neither required nor read.
			e.hasError = object.contains( "errorCode" );
			if ( e.hasError )
			{
				e.errorCode = IntegerField( object, "errorCode" );
				e.text = object.contains( "errorMessage" ) ? StringField( object, "errorMessage" ) : std::string();
				break;
			}
			e.location.latitude = RangeField( object, "latitude", -90.0, 90.0 );
			e.location.longitude = RangeField( object, "longitude", -180.0, 180.0 );
			e.location.altitude = OptionalNumber( object, "altitude", 0.0 );
			e.location.horizontalAccuracy = OptionalNumber( object, "accuracy", 0.0 );
			e.location.speed = OptionalNumber( object, "speed", -1.0 );
			e.location.course = OptionalNumber( object, "course", -1.0 );
			// Kept apart from the value so that an explicit time of 0 is not mistaken for a
			// missing one when Deliver fills in the clock.
			e.hasLocationTime = object.contains( "time" );
			e.location.timestamp = OptionalNumber( object, "time", 0.0 );
			break;
		case ScriptEvents::kHeading:
			e.heading.trueHeading = RangeField( object, "geographic", 0.0, 360.0 );
			e.heading.magneticHeading = RangeField( object, "magnetic", 0.0, 360.0 );
			break;
		case ScriptEvents::kController:
			ParseController( object, e );
			break;
		case ScriptEvents::kNetwork:
		{
			e.text = StringField( object, "address" );
			if ( ! object.contains( "flags" ) || ! object["flags"].is_array() ) { throw LineError{ "\"flags\" must be a list" }; }
			for ( const auto& flag : object["flags"] )
			{
				if ( ! flag.is_string() ) { throw LineError{ "\"flags\" must be a list of names" }; }
				// Each name switches on its own flag, so repeats change nothing and an empty list
				// leaves both false.
				int which = Choice( flag.get< std::string >(), "flags", { "reachable", "wwan" } );
				( which == 0 ? e.reachable : e.wwan ) = true;
			}
			break;
		}
		case ScriptEvents::kService:
			e.name = StringField( object, "service" );
			// The result is dropped: the call only makes sure that "event" exists and is a string
			// before the run begins.
			StringField( object, "event" );
			// The event keeps the object as text, which spares the header a dependency on the JSON
			// library; Deliver parses it again when the frame comes.
			e.text = object.dump();
			break;
		case ScriptEvents::kOrientation:
		{
			// The names are those of the "orientation" event.
			static const int kTypes[] = { DeviceOrientation::kUpright, DeviceOrientation::kUpsideDown,
				DeviceOrientation::kSidewaysLeft, DeviceOrientation::kSidewaysRight };
			e.name = StringField( object, "orientation" );
			e.code = kTypes[Choice( e.name, "orientation", { "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight" } )];
			break;
		}
	}
	return e;
}

} // namespace

ScriptEvents::ScriptEvents( double frameIntervalMs )
:	fEvents(),
	fInput(),
	fFrameIntervalMs( frameIntervalMs ),
	fNowMs( 0.0 ),
	fWantsExit( false ),
	fNext( 0 )
{
}

// Defined here, not in the header, because deleting the unique_ptr's HostVirtualControllers needs
// the complete type, which the header only forward-declares.
ScriptEvents::~ScriptEvents()
{
}

bool
ScriptEvents::Parse( const std::string& text, std::string& error )
{
	// Events gather in a local list and replace fEvents only once every line has parsed, so a
	// half-read script can never be delivered.
	std::vector< Event > events;
	std::istringstream in( text );
	std::string line;
	int lineNumber = 0;
	while ( std::getline( in, line ) )
	{
		// Counted before blank lines are skipped, so the numbers in messages match what a text
		// editor shows.
		++lineNumber;
		// getline strips only the newline, so a file with Windows line endings would otherwise
		// leave a carriage return on each line, and a blank line would no longer look blank.
		if ( ! line.empty() && '\r' == line.back() ) { line.pop_back(); }
		if ( line.find_first_not_of( " \t" ) == std::string::npos ) { continue; }
		try
		{
			events.push_back( ParseLine( line, lineNumber ) );
			Event& e = events.back();
			if ( kMicrophone == e.type )
			{
				// Read now: the run confines itself before the frame comes.
				std::string path = ( '/' == e.text[0] || fBaseDir.empty() ) ? e.text : fBaseDir + "/" + e.text;
				std::string problem;
				// An empty pointer signals failure, and the reason in problem is then reported
				// like any other error of this line.
				e.feed = HostMicrophone::ReadFeed( path, problem );
				if ( ! e.feed ) { throw LineError{ problem }; }
			}
		}
		catch ( const LineError& e )
		{
			error = "line " + std::to_string( lineNumber ) + ": " + e.reason;
			// Drops the events of an earlier successful parse as well, so a failed call leaves
			// nothing to deliver.
			fEvents.clear();
			fNext = 0;
			return false;
		}
	}
	// Delivery walks the events in frame order with a cursor; within a frame they keep the
	// file's order.
	std::stable_sort( events.begin(), events.end(), []( const Event& a, const Event& b ) { return a.frame < b.frame; } );
	fEvents.swap( events );
	fNext = 0;
	return true;
}

bool
ScriptEvents::Load( const char* path, std::string& error )
{
	// Building a stream from a null pointer is undefined, hence the substitute. Binary mode passes
	// the bytes through unchanged, and Parse deals with carriage returns itself.
	std::ifstream file( path ? path : "", std::ios::binary );
	if ( ! file )
	{
		error = std::string( "cannot read " ) + ( path ? path : "(null)" );
		fEvents.clear();
		fNext = 0;
		return false;
	}
	std::ostringstream contents;
	contents << file.rdbuf();
	std::string folder( path );
	size_t slash = folder.rfind( '/' );
	// Files named in the script are looked up next to it: "tests/run.jsonl" gives "tests", and a
	// bare "run.jsonl" gives ".". This must be set before Parse, which reads those files.
	fBaseDir = ( std::string::npos == slash ) ? std::string( "." ) : folder.substr( 0, slash );
	bool ok = Parse( contents.str(), error );
	// Cleared so that a later direct call to Parse does not resolve names against this script's
	// folder.
	fBaseDir.clear();
	return ok;
}

int
ScriptEvents::LastFrame() const
{
	// The list is sorted by frame, so its last element holds the highest one.
	return fEvents.empty() ? 0 : fEvents.back().frame;
}

// What the system does when it runs short of memory: tell the game, then collect garbage so
// whatever the listeners let go of is freed at once.
static void
DeliverMemoryWarning( Runtime& runtime )
{
	runtime.DispatchEvent( MemoryWarningEvent() );
	// The collection is skipped when the runtime has no Lua state.
	if ( lua_State* L = runtime.VMState() ) { lua_gc( L, LUA_GCCOLLECT, 0 ); }
}

int
ScriptEvents::Deliver( LumoraView& view, int frame, Host* host )
{
	if ( ! view.GetRuntime() ) { return 0; }
	Runtime& runtime = *view.GetRuntime();
	// Script time depends on the frame number alone, not on real time, which keeps tap timing
	// repeatable. Frame 1 is at 0 ms, and at the default interval frame 31 is at 30 × 33.33 = 1000
	// ms.
	fNowMs = ( frame - 1 ) * fFrameIntervalMs;
	int applied = 0;
	// Events of frames that were passed over are dropped; nothing is delivered after exit.
	while ( fNext < fEvents.size() && fEvents[fNext].frame < frame ) { ++fNext; }
	while ( fNext < fEvents.size() && fEvents[fNext].frame == frame && ! fWantsExit )
	{
		// The cursor moves on before the event is handled, so each event is taken once. The
		// reference points into fEvents, so nothing called from the switch may run Parse or Load
		// on this object.
		const Event& e = fEvents[fNext++];
		// Counted before handling, so lines that turn out to be dropped or refused are part of the
		// result too.
		++applied;
		switch ( e.type )
		{
			case kTouch:
			{
				// A finger moves or lifts only after it began: other lines are dropped.
				const bool begins = TouchEvent::kBegan == e.phase;
				const bool lifts = TouchEvent::kEnded == e.phase || TouchEvent::kCancelled == e.phase;
				fDelivered.clear();
				for ( const HostInput::FingerChange& finger : e.fingers )
				{
					// The test is made per finger, not per line. If only finger 1 has begun, a
					// "moved" line for fingers 1 and 2 still delivers finger 1 and reports finger
					// 2.
					if ( ! begins && ! fDownFingers.count( finger.id ) )
					{
						fprintf( stderr, "lumora: script line %d: finger %lld never began; its touch is dropped\n", e.line,
							finger.id );
						continue;
					}
					if ( begins ) { fDownFingers.insert( finger.id ); }
					// A lifted finger is forgotten, so it must begin again before another move or
					// end is accepted for it.
					if ( lifts ) { fDownFingers.erase( finger.id ); }
					fDelivered.push_back( finger );
				}
				if ( ! fDelivered.empty() )
				{
					// The remaining fingers go in a single call so that they stay one touch
					// message with one phase and time. When all were dropped, no call is made.
					fInput.Touches( view, e.phase, fDelivered.data(), (int)fDelivered.size(), fNowMs );
				}
				break;
			}
			case kTap:
			{
				// A tap on one of the platform's own views is that view's.
				HostNativeLayer& layer = HostNativeLayer::Shared();
				// The layer is asked with the raw surface position, before any displacement is
				// added. If it takes the press it also gets the matching end, and the scene sees
				// no tap.
				if ( layer.Touch( HostNativePanel::kBegan, e.x, e.y ) )
				{
					layer.Touch( HostNativePanel::kEnded, e.x, e.y );
					break;
				}
				LumoraView::HostTouch touch;
				touch.x = e.x;
				// With a displacement of 50, for example, a tap at y 200 is sent to the scene at y
				// 250.
				touch.y = e.y + layer.GetDisplacement(); // the scene drawn there
				touch.tapCount = e.count;
				view.DispatchTapEvent( TapEventWrapper( touch, view ) );
				break;
			}
			case kMouse:
				fInput.Mouse( view, e.x, e.y, e.buttons );
				break;
			case kKey:
				// A null pointer tells Key that the line gave no characters, as opposed to giving
				// empty ones.
				fInput.Key( view, e.phase, e.code, HostInput::ModifierFlags( e.shift, e.alt, e.ctrl, e.command, e.capsLock ),
					e.hasCharacters ? e.text.c_str() : nullptr );
				break;
			case kPress:
				fInput.Press( view, e.phase, e.code );
				break;
			case kView:
				view.SetInhibitCount( e.inhibit );
				break;
			case kText:
				fInput.Text( view, e.text.c_str() );
				break;
			case kMicrophone:
				// The start time comes from the platform's own clock, unlike the sensor and touch
				// times, which use fNowMs.
				HostMicrophone::Shared().Start( e.feed, runtime.Platform().GetAbsoluteTime() );
				break;
			case kSystem:
				// The order of these tests matters: "exit" is handled before the host is asked,
				// and the runtime is used only when there is no host or its System answers false.
				if ( "exit" == e.name )
				{
					fWantsExit = true; // the host ends the run and sends applicationExit
				}
				else if ( host && host->System( e ) ) {}
				else if ( "suspend" == e.name || "resign" == e.name || "background" == e.name ) { runtime.Suspend(); }
				else if ( "resume" == e.name || "active" == e.name || "foreground" == e.name ) { runtime.Resume(); }
				else if ( "memoryWarning" == e.name ) { DeliverMemoryWarning( runtime ); }
				else if ( "open" == e.name ) { runtime.DispatchEvent( SystemOpenEvent( e.text.c_str() ) ); }
				break;
			case kWindow:
				if ( host ) { host->Window( e ); }
				break;
			case kAccelerometer:
				// The script clock is in milliseconds and sensor stamps are in seconds. Frame 16
				// at the default interval is 500 ms, so an unstamped sample gets 0.5.
				HostSensors::Shared().Accelerometer().Deliver( e.vx, e.vy, e.vz, e.hasTimestamp ? e.timestamp : fNowMs / 1000.0 );
				break;
			case kGyroscope:
			{
				HostGyroData sample;
				sample.x = e.vx;
				sample.y = e.vy;
				sample.z = e.vz;
				sample.timestamp = e.hasTimestamp ? e.timestamp : fNowMs / 1000.0;
				HostSensors::Shared().MotionManager().Deliver( sample );
				break;
			}
			case kLocation:
				if ( e.hasError )
				{
					HostSensors::Shared().LocationManager().DeliverError( e.errorCode, e.text );
				}
				else
				{
					// Copied because the stored event is const and the missing time has to be
					// filled in.
					HostLocation location = e.location;
					if ( ! e.hasLocationTime ) { location.timestamp = fNowMs / 1000.0; }
					HostSensors::Shared().LocationManager().DeliverLocation( location );
				}
				break;
			case kHeading:
				HostSensors::Shared().LocationManager().DeliverHeading( e.heading );
				break;
			case kController:
				DeliverController( e );
				break;
			case kNetwork:
				HostReachability::Shared().SetOverride( e.text, e.reachable, e.wwan );
				break;
			case kOrientation:
				if ( host ) { host->Orientation( e ); }
				break;
			case kService:
			{
				std::string error;
				if ( ! HostServices::Shared().Dispatch( Json::parse( e.text ), error ) )
				{
					fprintf( stderr, "lumora: script line %d: %s\n", e.line, error.c_str() );
				}
				break;
			}
			case kAlert:
			{
				std::string message;
				if ( ! HostAlerts::Shared().Press( e.count, message ) )
				{
					fprintf( stderr, "lumora: script line %d: %s\n", e.line, message.c_str() );
				}
				break;
			}
			case kKeyboard:
				HostKeyboard::Shared().SetHeight( (float)e.height );
				break;
			case kPicker:
			{
				std::string message;
				// On a cancel line count still holds its default of 1, so the flag has to be
				// passed along to mark the answer as a cancel.
				if ( ! HostMediaPicker::Shared().Answer( e.count, e.hasError, message ) )
				{
					fprintf( stderr, "lumora: script line %d: %s\n", e.line, message.c_str() );
				}
				break;
			}
			case kVideo:
				if ( ! HostVideoPlayback::DismissFullScreen() )
				{
					fprintf( stderr, "lumora: script line %d: no full-screen video is showing\n", e.line );
				}
				break;
		}
	}
	return applied;
}

void
ScriptEvents::DeliverController( const Event& e )
{
	// Made on first use, so a script without controller lines never sets up virtual controllers.
	// The object is then kept, because later lines refer to the ids connected through it.
	if ( ! fControllers ) { fControllers.reset( new HostVirtualControllers( HostGameControllers::Shared() ) ); }
	const Event::Controller& c = e.controller;
	std::string error;
	bool done = false;
	if ( "connect" == e.name )
	{
		HostVirtualControllers::Description description;
		description.name = e.text;
		description.extended = c.extended;
		description.motion = c.motion;
		done = fControllers->Connect( c.id, description, error );
	}
	else if ( "disconnect" == e.name ) { done = fControllers->Disconnect( c.id, error ); }
	else if ( "button" == e.name ) { done = fControllers->SetButton( c.id, e.text, c.pressed, error ); }
	else if ( "axis" == e.name ) { done = fControllers->SetAxis( c.id, e.text, c.value, error ); }
	else if ( "pause" == e.name ) { done = fControllers->Pause( c.id, error ); }
	else if ( "motion" == e.name )
	{
		HostGameController::Motion motion;
		std::copy( c.gravity, c.gravity + 3, motion.gravity );
		std::copy( c.user, c.user + 3, motion.userAcceleration );
		done = fControllers->Motion( c.id, motion, error );
	}
	// Every branch reports through done and error, so one message covers all refusals.
	// ParseController admits just the names tested above, so a new one without a branch would end
	// here with an empty reason.
	if ( ! done ) { fprintf( stderr, "lumora: script line %d: %s\n", e.line, error.c_str() ); }
}

} // namespace Rtt
