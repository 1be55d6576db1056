/*
 * Shows a map as a native widget and connects it with Lua, the location service and the gazetteer.
 * Keys are answered by ValueForKey and SetValueForKey, and the map's methods are static Lua
 * functions that fetch their object through Check. Location passes from the service through
 * MapLocationObserver into fFix and the map; the observer is registered just while the map shows
 * the location or waits for permission. Address lookups run at once, but their events go out
 * through the main queue, so those closures own copies of what they need. Marker taps find their
 * listener by marker id.
 */
#include "Rtt_IPhoneMapViewObject.h"

#include "Core/Rtt_String.h"
#include "Events/Rtt_EventFields.h"
#include "Events/Rtt_EventNames.h"
#include "Events/Rtt_MapEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LuaResource.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Rtt_LumoraSystemResourceManager.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"
#include "platform/host/input/Rtt_HostMainQueue.h"
#include "platform/host/native/Rtt_HostGazetteer.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Rtt
{

// The map's registration with the location service; it outlives the map while registered,
// so the map clears its pointer when it goes.
class MapLocationObserver : public LumoraSystemResourceObserver
{
	public:
		explicit MapLocationObserver( IPhoneMapViewObject* map ) : fMap( map ) {}
		// After this the forwarding methods below do nothing, so a service that still holds the
		// observer cannot reach a map that has gone.
		void Detach() { fMap = nullptr; }

		void DidUpdateToLocation( const HostLocation& location, const HostLocation* ) override
		{
			if ( fMap ) { fMap->LocationChanged( location ); }
		}
		void DidChangeAuthorizationStatus( int status ) override
		{
			if ( fMap ) { fMap->AuthorizationChanged( status ); }
		}

	private:
		IPhoneMapViewObject* fMap;
};

namespace
{

// Adding and removing the observer use this same key.
const char kLocationKey[] = "Location";
const char kInvalidImage[] = "The image file specified was not valid.";

// A forward search that found nothing: an error without message, code 0.
class MapLocationNotFoundEvent : public MEvent
{
	public:
		// Keeps the pointer, not a copy: the caller's string has to last until the dispatch is
		// over.
		explicit MapLocationNotFoundEvent( const char* request ) : fRequest( request ) {}
		const char* Name() const override { return "mapLocation"; }
		int Push( lua_State* L ) const override
		{
			// The base call leaves the event table on top of the stack, and the fields below are
			// added to it.
			MEvent::Push( L );
			EventFields::SetInteger( L, "errorCode", 0 );
			EventFields::SetString( L, "type", EventNames::MapLocationType( MapLocationEvent::kRequest ) );
			EventFields::SetString( L, "request", fRequest );
			EventFields::SetBoolean( L, "isError", true );
			return 1;
		}

	private:
		const char* fRequest;
};

HostLocationManager&
Locations()
{
	return LumoraSystemResourceManager::SharedInstance().GetLocationManager();
}

const nlohmann::json&
Gazetteer()
{
	return HostServices::Shared().Section( "geocoding" );
}

// Coordinates and spans are used in single precision.
double
SingleArg( lua_State* L, int index )
{
	return (double)(float)lua_tonumber( L, index );
}

// Null for a missing key or a value of another type. The pointer refers to text inside the JSON,
// so a caller that needs it later has to copy it.
const char*
StringOrNull( const nlohmann::json& place, const char* key )
{
	auto it = place.find( key );
	return ( it != place.end() && it->is_string() ) ? it->get_ref< const std::string& >().c_str() : nullptr;
}

// Reads an image file into straight-alpha RGBA; false when it cannot be decoded.
bool
LoadMarkerImage( const char* path, HostMapView::Marker& marker )
{
	std::ifstream in( path, std::ios::binary );
	if ( ! in ) { return false; }
	std::vector< char > bytes( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() );
	HostImage::Pixels pixels;
	std::string error;
	// The cap handed to the decoder is 1,048,576 pixels, which bounds the memory one marker
	// picture can take.
	const U64 kMaxMarkerPixels = 1024 * 1024;
	if ( ! HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error, kMaxMarkerPixels ) ) { return false; }
	size_t count = (size_t)pixels.width * pixels.height;
	marker.image.resize( count * 4 );
	const U8* src = pixels.data.get();
	for ( size_t i = 0; i < count; ++i )
	{
		// Source and target step differently: for three channels, pixel 1 is read from byte 3 and
		// written to byte 4.
		const U8* s = src + i * pixels.channels;
		U8* d = &marker.image[i * 4];
		// With fewer than three channels the first byte becomes a grey in all three colours. Alpha
		// comes from the source for four channels and is otherwise opaque.
		if ( pixels.channels >= 3 ) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }
		else { d[0] = d[1] = d[2] = s[0]; }
		d[3] = 4 == pixels.channels ? s[3] : 255;
	}
	marker.imageWidth = (int)pixels.width;
	marker.imageHeight = (int)pixels.height;
	return true;
}

} // namespace

IPhoneMapViewObject::IPhoneMapViewObject( const Rect& bounds )
:	IPhoneDisplayObject( bounds ),
	fMap(),
	fNextMarkerId( 1 ),
	fTrackAfterAuthorization( false ),
	fAwaitingAuthorization( false ),
	fObserver(),
	fMarkerListeners(),
	fFix()
{
}

IPhoneMapViewObject::~IPhoneMapViewObject()
{
	// Cleared first, so the map view makes no further calls to a delegate that is being destroyed.
	fMap.SetDelegate( nullptr );
	if ( fObserver )
	{
		// Detached before removal, so a notification that arrives during the removal no longer
		// reaches this object.
		fObserver->Detach();
		LumoraSystemResourceManager::SharedInstance().RemoveObserver( fObserver, kLocationKey );
	}
	if ( GetNativeView() ) { GetNativeView()->SetWillDraw( nullptr ); }
}

// Relies on the order of the status constants: each value above kDenied counts as permission. A
// status added to the enumeration has to fall on the right side of it.
bool
IPhoneMapViewObject::LocationAuthorized( int status )
{
	return status > HostLocationManager::kDenied;
}

bool
IPhoneMapViewObject::Initialize()
{
	fMap.SetDelegate( this );
	AttachView( &fMap.GetPanel() );
	// The casts give the starting region the same single precision as values that come from Lua
	// through SingleArg: 37.47 is stored as about 37.4700012.
	fMap.SetRegion( (double)37.47f, (double)122.12f, (double)0.01f, (double)0.01f );
	// Shows the location just when permission already exists; the user is not asked at creation.
	if ( Locations().ServicesEnabled() && LocationAuthorized( Locations().GetAuthorizationStatus() ) ) { ShowUserLocation( true ); }
	// Permission granted later, after getUserLocation asked for it, will then switch the location
	// on.
	fTrackAfterAuthorization = true;
	fNextMarkerId = 1;
	fMap.Invalidate();
	return true;
}

// Changing the map's flag can start or end the need for location events, so the registration is
// checked right after.
void
IPhoneMapViewObject::ShowUserLocation( bool shows )
{
	fMap.SetShowsUserLocation( shows );
	UpdateObserving();
}

// Brings the registration in line with the present need and may be called at any time: if observer
// and need already agree, nothing happens.
void
IPhoneMapViewObject::UpdateObserving()
{
	LumoraSystemResourceManager& manager = LumoraSystemResourceManager::SharedInstance();
	bool wants = fAwaitingAuthorization || fMap.ShowsUserLocation();
	if ( wants && ! fObserver )
	{
		// Stored before AddObserver, so a call that comes back here during the registration finds
		// an observer and adds no second one.
		fObserver = std::make_shared< MapLocationObserver >( this );
		manager.AddObserver( fObserver, kLocationKey );
	}
	else if ( ! wants && fObserver )
	{
		// The local copy keeps the observer alive through the removal, while the emptied field
		// already tells a nested call that none is registered.
		std::shared_ptr< MapLocationObserver > observer = fObserver;
		fObserver.reset();
		observer->Detach();
		manager.RemoveObserver( observer, kLocationKey );
	}
}

void
IPhoneMapViewObject::AskForPermission()
{
	// Set before the request, because AuthorizationChanged ignores an answer nobody waits for.
	fAwaitingAuthorization = true;
	UpdateObserving();
	// The service answers the first request while the observer is being added, before it
	// hears of it; a later map asks again itself.
	HostLocationManager& locations = Locations();
	if ( HostLocationManager::kNotDetermined == locations.GetAuthorizationStatus() ) { locations.RequestWhenInUseAuthorization(); }
	// The status is read again after the request. If it is decided, the answer is applied
	// directly; should the observer have delivered it already, the waiting flag is down and the
	// second call returns at once.
	int status = locations.GetAuthorizationStatus();
	if ( HostLocationManager::kNotDetermined != status ) { AuthorizationChanged( status ); }
}

void
IPhoneMapViewObject::AuthorizationChanged( int status )
{
	if ( HostLocationManager::kNotDetermined == status || ! fAwaitingAuthorization ) { return; }
	fAwaitingAuthorization = false;
	// Uses the wish stored last: if a script sets isLocationUpdating to false while the question
	// is open, a later grant leaves the location hidden. A refusal leaves the map's flag as it
	// was.
	if ( LocationAuthorized( status ) ) { fMap.SetShowsUserLocation( fTrackAfterAuthorization ); }
	// The wait is over, so the observer goes unless the location is shown.
	UpdateObserving();
}

void
IPhoneMapViewObject::LocationChanged( const HostLocation& location )
{
	// The whole fix is kept for getUserLocation; the map itself takes just the coordinates.
	fFix = location;
	fMap.SetUserLocation( location.latitude, location.longitude );
}

void
IPhoneMapViewObject::DidTapMarker( int markerId, double latitude, double longitude )
{
	// A tap on a marker without a listener ends here.
	auto it = fMarkerListeners.find( markerId );
	if ( it == fMarkerListeners.end() || ! it->second ) { return; }
	// The listener and the map stay while it runs, whatever it removes.
	std::shared_ptr< LuaResource > listener = it->second;
	CallHoldingObjects( [&listener, markerId, latitude, longitude]()
	{
		listener->DispatchEvent( MapMarkerEvent( markerId, latitude, longitude ) );
	} );
}

void
IPhoneMapViewObject::DidTapMap( double latitude, double longitude )
{
	// Goes to the map object's own listeners, marked as coming from the user and not from
	// requestLocation.
	DispatchEventWithTarget( MapLocationEvent( latitude, longitude, MapLocationEvent::kUI ) );
}

// ----------------------------------------------------------------------------
// Lua keys
// ----------------------------------------------------------------------------

int
IPhoneMapViewObject::ValueForKey( lua_State* L, const char* key ) const
{
	if ( ! key ) { return 0; }
	// Indexed by the map type, so the order has to match the values of kStandard, kSatellite and
	// kHybrid.
	static const char* const kTypes[] = { "standard", "satellite", "hybrid" };
	static const luaL_Reg kMethods[] = {
		{ "getUserLocation", getUserLocation },
		{ "setRegion", setRegion },
		{ "setCenter", setCenter },
		{ "requestLocation", requestLocation },
		{ "getAddressLocation", getAddressLocation },
		{ "addMarker", addMarker },
		{ "removeMarker", removeMarker },
		{ "removeAllMarkers", removeAllMarkers },
		{ "nearestAddress", nearestAddress },
	};
	if ( 0 == strcmp( key, "mapType" ) ) { lua_pushstring( L, kTypes[fMap.GetMapType()] ); }
	else if ( 0 == strcmp( key, "isZoomEnabled" ) ) { lua_pushboolean( L, fMap.IsZoomEnabled() ); }
	else if ( 0 == strcmp( key, "isScrollEnabled" ) ) { lua_pushboolean( L, fMap.IsScrollEnabled() ); }
	else if ( 0 == strcmp( key, "isLocationUpdating" ) ) { lua_pushboolean( L, const_cast< HostMapView& >( fMap ).ShowsUserLocation() ); }
	else if ( 0 == strcmp( key, "isLocationVisible" ) ) { lua_pushboolean( L, fMap.IsUserLocationVisible() ); }
	else
	{
		// Methods are looked up like properties: map.setRegion pushes the C function. A name found
		// nowhere here goes to the base keys.
		for ( const luaL_Reg& m : kMethods )
		{
			if ( 0 == strcmp( key, m.name ) )
			{
				lua_pushcfunction( L, m.func );
				return 1;
			}
		}
		return IPhoneDisplayObject::ValueForKey( L, key );
	}
	return 1;
}

bool
IPhoneMapViewObject::SetValueForKey( lua_State* L, const char* key, int valueIndex )
{
	if ( ! key ) { return false; }
	if ( 0 == strcmp( key, "mapType" ) )
	{
		// A string that is neither "satellite" nor "hybrid" selects the standard map. A value of
		// another type leaves the map as it is, yet the key still counts as handled.
		if ( LUA_TSTRING == lua_type( L, valueIndex ) )
		{
			const char* name = lua_tostring( L, valueIndex );
			int type = 0 == strcmp( name, "satellite" ) ? HostMapView::kSatellite
				: 0 == strcmp( name, "hybrid" ) ? HostMapView::kHybrid : HostMapView::kStandard;
			fMap.SetMapType( type );
		}
		return true;
	}
	if ( 0 == strcmp( key, "isZoomEnabled" ) )
	{
		fMap.SetZoomEnabled( lua_toboolean( L, valueIndex ) );
		return true;
	}
	if ( 0 == strcmp( key, "isScrollEnabled" ) )
	{
		fMap.SetScrollEnabled( lua_toboolean( L, valueIndex ) );
		return true;
	}
	if ( 0 == strcmp( key, "isLocationUpdating" ) )
	{
		bool on = lua_toboolean( L, valueIndex );
		if ( on ) { AskForPermission(); }
		// Comes after the request, which may have been granted on the spot using the previous
		// wish. With that wish false, AskForPermission leaves the location hidden and this line
		// then shows it.
		if ( Locations().ServicesEnabled() && LocationAuthorized( Locations().GetAuthorizationStatus() ) ) { ShowUserLocation( on ); }
		// Stored for an answer that is still to come.
		fTrackAfterAuthorization = on;
		return true;
	}
	// Accepted without effect, since visibility is for reading; the base class does not see the
	// key.
	if ( 0 == strcmp( key, "isLocationVisible" ) ) { return true; }
	return IPhoneDisplayObject::SetValueForKey( L, key, valueIndex );
}

// ----------------------------------------------------------------------------
// Methods
// ----------------------------------------------------------------------------

IPhoneMapViewObject*
IPhoneMapViewObject::Check( lua_State* L )
{
	MLuaProxyable* object = LuaProxy::ToObject( L, 1 );
	IPhoneMapViewObject* map = dynamic_cast< IPhoneMapViewObject* >( object );
	// luaL_argerror does not return, so callers may use the result without a null check. A call
	// with a dot, such as map.setRegion(1, 2), ends here because its first argument is a number.
	if ( ! map ) { luaL_argerror( L, 1, "map view expected (call the method with a colon)" ); }
	return map;
}

// Answers one table in each case: either errorCode and errorMessage, or the last fix received.
// Scripts can tell them apart by errorCode.
int
IPhoneMapViewObject::getUserLocation( lua_State* L )
{
	IPhoneMapViewObject* map = Check( L );
	HostLocationManager& locations = Locations();
	int status = locations.GetAuthorizationStatus();
	lua_newtable( L );
	if ( ! locations.ServicesEnabled() )
	{
		EventFields::SetInteger( L, "errorCode", -1 );
		EventFields::SetString( L, "errorMessage", "Location services are disabled." );
		return 1;
	}
	if ( HostLocationManager::kDenied == status )
	{
		EventFields::SetInteger( L, "errorCode", 2 );
		EventFields::SetString( L, "errorMessage", "Location is denied by user." );
		return 1;
	}
	if ( HostLocationManager::kNotDetermined == status || HostLocationManager::kRestricted == status )
	{
		// The unfinished table is taken off before asking, so the stack is as the caller left it
		// while permission is handled.
		lua_pop( L, 1 );
		map->AskForPermission();
		lua_newtable( L );
		// This is the status from before the request. Even if permission is granted at once, this
		// call reports it as pending and the next one returns the fix.
		EventFields::SetInteger( L, "errorCode", status );
		EventFields::SetString( L, "errorMessage", "Pending user authorization." );
		return 1;
	}
	const HostLocation& fix = map->fFix;
	EventFields::SetNumber( L, "latitude", (float)fix.latitude );
	EventFields::SetNumber( L, "longitude", (float)fix.longitude );
	EventFields::SetNumber( L, "altitude", (float)fix.altitude );
	EventFields::SetNumber( L, "accuracy", (float)fix.horizontalAccuracy );
	EventFields::SetNumber( L, "speed", (float)fix.speed );
	EventFields::SetNumber( L, "time", (float)fix.timestamp );
	// Both must hold: the map shows the location and the service is running.
	EventFields::SetBoolean( L, "isUpdating", map->fMap.ShowsUserLocation() && locations.IsUpdatingLocation() );
	return 1;
}

int
IPhoneMapViewObject::setRegion( lua_State* L )
{
	IPhoneMapViewObject* map = Check( L );
	// Missing arguments read as 0, as lua_tonumber does for anything that is not a number.
	map->fMap.SetRegion( SingleArg( L, 2 ), SingleArg( L, 3 ), SingleArg( L, 4 ), SingleArg( L, 5 ) );
	return 0;
}

int
IPhoneMapViewObject::setCenter( lua_State* L )
{
	IPhoneMapViewObject* map = Check( L );
	map->fMap.SetCenter( SingleArg( L, 2 ), SingleArg( L, 3 ) );
	return 0;
}

int
IPhoneMapViewObject::requestLocation( lua_State* L )
{
	Check( L );
	// Checked before the lookup, so a wrong third argument raises a Lua error and queues nothing.
	if ( ! Lua::IsListener( L, 3, "mapLocation" ) )
	{
		char message[128];
		snprintf( message, sizeof( message ), "A function, or an object able to respond to %s, is expected", "mapLocation" );
		luaL_argerror( L, 3, message );
	}
	LuaContext* context = LuaContext::GetContext( L );
	if ( ! context ) { return 0; }
	std::shared_ptr< LuaResource > listener = std::make_shared< LuaResource >( context->GetHandle(), L, 3 );
	std::string address = luaL_checkstring( L, 2 );
	// The gazetteer answers at once; the listener hears it at the next main-queue turn.
	const nlohmann::json* place = HostGazetteer::Find( Gazetteer(), address );
	bool found = nullptr != place;
	double latitude = found ? ( *place )["latitude"].get< double >() : 0.0;
	double longitude = found ? ( *place )["longitude"].get< double >() : 0.0;
	// Everything is captured by value because this function has returned by the time the closure
	// runs. The event borrows the text of address, which the closure keeps alive during the
	// dispatch.
	HostMainQueue::Main().Add( [listener, address, found, latitude, longitude]() {
		if ( found ) { listener->DispatchEvent( MapLocationEvent( latitude, longitude, MapLocationEvent::kRequest, address.c_str() ) ); }
		else { listener->DispatchEvent( MapLocationNotFoundEvent( address.c_str() ) ); }
	} );
	return 0;
}

int
IPhoneMapViewObject::getAddressLocation( lua_State* L )
{
	Check( L );
	LumoraLuaLog( L, "WARNING: getAddressLocation is deprecated. Use requestLocation instead.\n" );
	// Answers at once with two numbers. A missing address and a failed search both give 0, 0.
	const char* address = lua_tostring( L, 2 );
	const nlohmann::json* place = address ? HostGazetteer::Find( Gazetteer(), address ) : nullptr;
	lua_pushnumber( L, place ? (float)( *place )["latitude"].get< double >() : 0.0 );
	lua_pushnumber( L, place ? (float)( *place )["longitude"].get< double >() : 0.0 );
	return 2;
}

int
IPhoneMapViewObject::nearestAddress( lua_State* L )
{
	Check( L );
	LuaContext* context = LuaContext::GetContext( L );
	if ( ! context ) { return 0; }
	std::shared_ptr< LuaResource > listener = std::make_shared< LuaResource >( context->GetHandle(), L, 4 );
	const nlohmann::json* place = HostGazetteer::Nearest( Gazetteer(), SingleArg( L, 2 ), SingleArg( L, 3 ) );
	bool found = nullptr != place;
	// Two parallel lists, so that a field the place lacks stays distinct from one that is present
	// but empty. The texts are copied because the closure runs later.
	std::vector< std::string > fields( 9 );
	std::vector< bool > present( 9, false );
	for ( size_t i = 0; found && i < 9; ++i )
	{
		if ( const char* value = StringOrNull( *place, HostGazetteer::kFields[i] ) )
		{
			fields[i] = value;
			present[i] = true;
		}
	}
	HostMainQueue::Main().Add( [listener, found, fields, present]() {
		if ( ! found )
		{
			listener->DispatchEvent( MapAddressEvent( "No address was found near this location.", 8 ) );
			return;
		}
		const char* f[9];
		// Absent fields become null. The pointers lead into the closure's own strings and last for
		// the dispatch; their order is that of HostGazetteer::kFields.
		for ( size_t i = 0; i < 9; ++i ) { f[i] = present[i] ? fields[i].c_str() : nullptr; }
		listener->DispatchEvent( MapAddressEvent( f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8] ) );
	} );
	return 0;
}

int
IPhoneMapViewObject::addMarker( lua_State* L )
{
	IPhoneMapViewObject* map = Check( L );
	HostMapView::Marker marker;
	// The number is used up even if the image fails below: when the first marker is refused, the
	// next one gets 2. An id is thus not given out twice by this counter.
	marker.id = map->fNextMarkerId++;
	marker.latitude = SingleArg( L, 2 );
	marker.longitude = SingleArg( L, 3 );
	// Held here until the image has been accepted, so a refused marker leaves no listener behind.
	std::unique_ptr< LuaResource > listener;
	if ( lua_istable( L, 4 ) )
	{
		lua_getfield( L, 4, "title" );
		if ( lua_isstring( L, -1 ) ) { marker.title = lua_tostring( L, -1 ); }
		lua_getfield( L, 4, "subtitle" );
		if ( lua_isstring( L, -1 ) ) { marker.subtitle = lua_tostring( L, -1 ); }
		// Both fields are removed together, once their texts are in the marker.
		lua_pop( L, 2 );

		lua_getfield( L, 4, "listener" );
		LuaContext* context = LuaContext::GetContext( L );
		if ( context && Lua::IsListener( L, -1, "mapMarker" ) ) { listener.reset( new LuaResource( context->GetHandle(), L, -1 ) ); }
		lua_pop( L, 1 );

		const char* filename = nullptr;
		int directory = MPlatform::kResourceDir;
		lua_getfield( L, 4, "imageFile" );
		// An absolute index, because the fields pushed below move the top of the stack.
		int imageIndex = lua_gettop( L );
		if ( LUA_TSTRING == lua_type( L, imageIndex ) ) { filename = lua_tostring( L, imageIndex ); }
		else if ( lua_istable( L, imageIndex ) )
		{
			lua_getfield( L, imageIndex, "filename" );
			// The value stays on the stack until the function returns, which keeps the pointer
			// valid.
			filename = LUA_TSTRING == lua_type( L, -1 ) ? lua_tostring( L, -1 ) : nullptr;
			lua_getfield( L, imageIndex, "baseDir" );
			if ( lua_islightuserdata( L, -1 ) )
			{
				const char* base = (const char*)LuaLibSystem::GetDirectoryKeyBase();
				const char* value = (const char*)lua_touserdata( L, -1 );
				// A directory key is a light pointer at a small offset from a common base: base +
				// 2 means directory 2. A pointer outside the range gives -1, which makes the image
				// invalid below.
				directory = ( value >= base && value < base + MPlatform::kNumDirs ) ? (int)( value - base ) : -1;
			}
		}
		if ( filename )
		{
			Runtime* runtime = LuaContext::GetRuntime( L );
			String path;
			bool valid = false;
			if ( runtime && directory >= 0 )
			{
				String name;
				// If the runtime offers no name of its own for the image, the given name is used.
				if ( ! runtime->GetImageFilename( filename, (MPlatform::Directory)directory, name ) ) { name.Set( filename ); }
				runtime->Platform().PathForFile( name.GetString(), (MPlatform::Directory)directory, MPlatform::kTestFileExists, path );
				valid = ! path.IsEmpty() && LoadMarkerImage( path.GetString(), marker );
			}
			if ( ! valid )
			{
				LumoraLuaLog( L, "%s\n", kInvalidImage );
				// A failure is reported as nil plus a message, and the marker is not added.
				// Without a filename this block is skipped and the marker keeps its default look.
				lua_pushnil( L );
				lua_pushstring( L, kInvalidImage );
				return 2;
			}
		}
	}
	if ( listener ) { map->fMarkerListeners[marker.id] = std::move( listener ); }
	// Taken before the marker is moved into the map, as it is the script's handle for
	// removeMarker.
	int id = marker.id;
	map->fMap.AddMarker( std::move( marker ) );
	lua_pushinteger( L, id );
	return 1;
}

int
IPhoneMapViewObject::removeMarker( lua_State* L )
{
	IPhoneMapViewObject* map = Check( L );
	// The id is the last argument; requiring at least two keeps the map object itself from being
	// taken for it. A fraction is cut off, so 3.9 removes marker 3.
	int last = lua_gettop( L );
	if ( last >= 2 && LUA_TNUMBER == lua_type( L, last ) )
	{
		int id = (int)lua_tonumber( L, last );
		// The listener goes only if the map really had the marker.
		if ( map->fMap.RemoveMarker( id ) ) { map->fMarkerListeners.erase( id ); }
	}
	return 0;
}

int
IPhoneMapViewObject::removeAllMarkers( lua_State* L )
{
	IPhoneMapViewObject* map = Check( L );
	map->fMap.RemoveAllMarkers();
	// Listeners go with their markers. The id counter runs on, so an old id does not come to name
	// a new marker.
	map->fMarkerListeners.clear();
	return 0;
}

} // namespace Rtt
