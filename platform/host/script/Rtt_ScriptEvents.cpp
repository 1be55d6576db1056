#include "Rtt_ScriptEvents.h"

#include "platform/host/input/Rtt_HostGameControllers.h"
#include "platform/host/input/Rtt_HostVirtualControllers.h"
#include "Events/Rtt_ApplicationEvents.h"
#include "Events/Rtt_InputEvents.h"
#include "Events/Rtt_PointerEvent.h"
#include "Events/Rtt_SystemEvent.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace Rtt
{

namespace
{

using Json = nlohmann::json;

// A parse failure of one line; the message is the reason.
struct LineError
{
	std::string reason;
};

const Json&
Field( const Json& object, const char* name )
{
	auto it = object.find( name );
	if ( it == object.end() ) { throw LineError{ std::string( "missing \"" ) + name + "\"" }; }
	return *it;
}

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
	if ( d != std::floor( d ) || d < (double)std::numeric_limits< int >::min() || d > (double)std::numeric_limits< int >::max() )
	{
		throw LineError{ std::string( "\"" ) + name + "\" must be an integer" };
	}
	return (int)d;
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
	if ( ! it->is_boolean() ) { throw LineError{ std::string( "\"" ) + name + "\" must be true or false" }; }
	return it->get< bool >();
}

// The index of value in names, or an error naming the field.
int
Choice( const std::string& value, const char* field, std::initializer_list< const char* > names )
{
	int i = 0;
	for ( const char* n : names )
	{
		if ( value == n ) { return i; }
		++i;
	}
	throw LineError{ std::string( "unknown " ) + field + " \"" + value + "\"" };
}

// Three finite numbers.
void
VectorField( const Json& object, const char* name, double out[3] )
{
	const Json& value = Field( object, name );
	if ( ! value.is_array() || 3 != value.size() ) { throw LineError{ std::string( "\"" ) + name + "\" must be an array of 3 numbers" }; }
	for ( size_t i = 0; i < 3; i++ )
	{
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
	Choice( e.name, "controller event", { "connect", "disconnect", "button", "axis", "pause", "motion" } );
	ScriptEvents::Event::Controller& c = e.controller;
	c.id = IntegerField( object, "id" );
	if ( c.id < 1 ) { throw LineError{ "\"id\" must be 1 or more" }; }
	if ( "connect" == e.name )
	{
		if ( object.contains( "name" ) ) { e.text = StringField( object, "name" ); }
		if ( object.contains( "profile" ) )
		{
			c.extended = 0 == Choice( StringField( object, "profile" ), "profile", { "extended", "gamepad" } );
		}
		c.motion = OptionalBool( object, "motion" );
	}
	else if ( "button" == e.name )
	{
		e.text = StringField( object, "name" );
		if ( ! HostVirtualControllers::IsButtonName( e.text ) ) { throw LineError{ "unknown button \"" + e.text + "\"" }; }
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

ScriptEvents::Event
ParseLine( const std::string& line, int lineNumber )
{
	Json object;
	try
	{
		object = Json::parse( line );
	}
	catch ( const Json::exception& )
	{
		throw LineError{ "not valid JSON" };
	}
	if ( ! object.is_object() ) { throw LineError{ "an event must be a JSON object" }; }

	ScriptEvents::Event e;
	e.line = lineNumber;
	e.frame = IntegerField( object, "frame" );
	if ( e.frame < 1 ) { throw LineError{ "\"frame\" must be 1 or more" }; }

	std::string type = StringField( object, "type" );
	e.type = (ScriptEvents::Type)Choice( type, "type", { "touch", "tap", "mouse", "key", "text", "system", "window", "controller" } );
	switch ( e.type )
	{
		case ScriptEvents::kTouch:
		{
			int phase = Choice( StringField( object, "phase" ), "phase", { "began", "moved", "ended", "cancelled" } );
			static const int kPhases[] = { TouchEvent::kBegan, TouchEvent::kMoved, TouchEvent::kEnded, TouchEvent::kCancelled };
			e.phase = kPhases[phase];
			e.x = CoordinateField( object, "x" );
			e.y = CoordinateField( object, "y" );
			e.id = OptionalInteger( object, "id", 1 );
			break;
		}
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
			if ( e.buttons < 0 || e.buttons > 7 ) { throw LineError{ "\"buttons\" must be 0 to 7" }; }
			break;
		case ScriptEvents::kKey:
			e.phase = Choice( StringField( object, "phase" ), "phase", { "down", "up" } ) == 0 ? KeyEvent::kDown : KeyEvent::kUp;
			e.name = StringField( object, "name" );
			if ( e.name.empty() ) { throw LineError{ "\"name\" must not be empty" }; }
			e.shift = OptionalBool( object, "shift" );
			e.alt = OptionalBool( object, "alt" );
			e.ctrl = OptionalBool( object, "ctrl" );
			e.command = OptionalBool( object, "command" );
			break;
		case ScriptEvents::kText:
			e.text = StringField( object, "text" );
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
		case ScriptEvents::kController:
			ParseController( object, e );
			break;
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

ScriptEvents::~ScriptEvents()
{
}

bool
ScriptEvents::Parse( const std::string& text, std::string& error )
{
	std::vector< Event > events;
	std::istringstream in( text );
	std::string line;
	int lineNumber = 0;
	while ( std::getline( in, line ) )
	{
		++lineNumber;
		if ( ! line.empty() && '\r' == line.back() ) { line.pop_back(); }
		if ( line.find_first_not_of( " \t" ) == std::string::npos ) { continue; }
		try
		{
			events.push_back( ParseLine( line, lineNumber ) );
		}
		catch ( const LineError& e )
		{
			error = "line " + std::to_string( lineNumber ) + ": " + e.reason;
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
	return Parse( contents.str(), error );
}

int
ScriptEvents::LastFrame() const
{
	return fEvents.empty() ? 0 : fEvents.back().frame;
}

// What the system does when it runs short of memory: tell the game, then collect garbage so
// whatever the listeners let go of is freed at once.
static void
DeliverMemoryWarning( Runtime& runtime )
{
	runtime.DispatchEvent( MemoryWarningEvent() );
	if ( lua_State* L = runtime.VMState() ) { lua_gc( L, LUA_GCCOLLECT, 0 ); }
}

int
ScriptEvents::Deliver( Runtime& runtime, int frame, Host* host )
{
	fNowMs = ( frame - 1 ) * fFrameIntervalMs;
	int applied = 0;
	// Events of frames that were passed over are dropped; nothing is delivered after exit.
	while ( fNext < fEvents.size() && fEvents[fNext].frame < frame ) { ++fNext; }
	while ( fNext < fEvents.size() && fEvents[fNext].frame == frame && ! fWantsExit )
	{
		const Event& e = fEvents[fNext++];
		++applied;
		switch ( e.type )
		{
			case kTouch:
				fInput.Touch( runtime, e.phase, e.x, e.y, e.id, fNowMs );
				break;
			case kTap:
				runtime.DispatchEvent( TapEvent( e.x, e.y, e.count ) );
				break;
			case kMouse:
				fInput.Mouse( runtime, e.x, e.y, e.buttons );
				break;
			case kKey:
				fInput.Key( runtime, e.phase, e.name.c_str(), HostInput::KeyCode( e.name.c_str() ), e.shift, e.alt, e.ctrl, e.command );
				break;
			case kText:
				fInput.Text( runtime, e.text.c_str() );
				break;
			case kSystem:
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
			case kController:
				DeliverController( e );
				break;
		}
	}
	return applied;
}

void
ScriptEvents::DeliverController( const Event& e )
{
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
	if ( ! done ) { fprintf( stderr, "lumora: script line %d: %s\n", e.line, error.c_str() ); }
}

} // namespace Rtt
