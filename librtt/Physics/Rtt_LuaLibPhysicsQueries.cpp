// physics.rayCast, physics.reflectRay and physics.queryRegion: the display objects whose
// fixtures a segment crosses or a box overlaps. Fixtures of bodies without a display
// object (the ground body, bodies whose object is gone) never appear.
#include "Physics/Rtt_LuaLibPhysics.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsWorld.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Rtt
{

namespace
{

// Shortest reflected vector that ReflectRay will divide by its own length.
const float kEpsilon = 1.1920929e-7f;

// The display object of a fixture's body (null for the ground and for removed objects).
DisplayObject*
ObjectOf( b2Fixture* fixture )
{
	// The marker test has to come before the cast: the ground body carries a marker address
	// instead of a display object, and casting it would hand LuaProxy a pointer to something else.
	void* data = PhysicsKit::GetUserData( PhysicsKit::GetBody( fixture ) );
	return ( data && data != PhysicsWorld::GroundBodyMarker() ) ? static_cast< DisplayObject* >( data ) : nullptr;
}

void
PushPair( lua_State* L, float x, float y )
{
	lua_createtable( L, 0, 2 );
	lua_pushnumber( L, x );
	lua_setfield( L, -2, "x" );
	lua_pushnumber( L, y );
	lua_setfield( L, -2, "y" );
}

struct Hit
{
	DisplayObject* object;
	PhysicsKit::Vec2 point;
	PhysicsKit::Vec2 normal;
	float fraction;
};

// Stores the hit at index count + 1 of the results table on the top of the stack.
void
PushHit( lua_State* L, const Hit& hit, float ppm, int count )
{
	// Each value is pushed and then popped by lua_setfield, so the hit's table is at -2 for every
	// field and on top at the end. The point goes from metres back to pixels; the normal is a
	// direction and the fraction a ratio, so both go out unscaled.
	lua_createtable( L, 0, 4 );
	LuaProxy::PushObject( L, hit.object );
	lua_setfield( L, -2, "object" );
	PushPair( L, hit.point.x * ppm, hit.point.y * ppm );
	lua_setfield( L, -2, "position" );
	PushPair( L, hit.normal.x, hit.normal.y );
	lua_setfield( L, -2, "normal" );
	lua_pushnumber( L, hit.fraction );
	lua_setfield( L, -2, "fraction" );
	// Lua arrays begin at 1, so count 0 fills entry 1. The call pops the hit's table and leaves
	// the results table on top for the next hit.
	lua_rawseti( L, -2, count + 1 );
}

// Gathers the hits; the closest kind keeps only the nearest so far and clips the ray to it.
class RayHits : public PhysicsKit::RayObserver
{
	public:
		explicit RayHits( LuaLibPhysics::RayBehaviour behaviour ) : fBehaviour( behaviour ) {}

		float Hit( b2Fixture* fixture, PhysicsKit::Vec2 point, PhysicsKit::Vec2 normal, float fraction ) override
		{
			DisplayObject* object = ObjectOf( fixture );
			// Dropped before KeepRayHit sees it, so a fixture without an object cannot take the
			// place of the nearest hit.
			if ( ! object ) { return -1.0f; }
			// Inside this class the method Hit hides the type of the same name, so the type has to
			// be written with struct here and in the members below.
			const struct Hit hit = { object, point, normal, fraction };
			return LuaLibPhysics::KeepRayHit( fBehaviour, fHits, hit, fraction );
		}

		std::vector< struct Hit >& Hits() { return fHits; }

	private:
		LuaLibPhysics::RayBehaviour fBehaviour;
		std::vector< struct Hit > fHits;
};

// Adds one entry for each fixture reported and looks for no duplicates: an object reported through
// two fixtures is listed twice.
class RegionHits : public PhysicsKit::RegionObserver
{
	public:
		void Found( b2Fixture* fixture ) override
		{
			if ( DisplayObject* object = ObjectOf( fixture ) ) { fObjects.push_back( object ); }
		}

		std::vector< DisplayObject* > fObjects;
};

} // namespace

// ----------------------------------------------------------------------------

int
LuaLibPhysics::RayCast( lua_State* L )
{
	PhysicsWorld* world = StartedWorld( L, "physics.RayCast()" );
	if ( ! world ) { return 0; }
	const float ppm = world->GetPixelsPerMeter();
	// Lua gives pixels and the kit works in metres: at 30 pixels per metre an x of 90 becomes 3.
	const PhysicsKit::Vec2 p1 = { (float)( lua_tonumber( L, 1 ) / ppm ), (float)( lua_tonumber( L, 2 ) / ppm ) };
	const PhysicsKit::Vec2 p2 = { (float)( lua_tonumber( L, 3 ) / ppm ), (float)( lua_tonumber( L, 4 ) / ppm ) };

	const RayBehaviour behaviour = ToRayBehaviour( L, 5 );
	U16 mask = 0xFFFF;
	// Only a real number sets the mask; a numeric string leaves all 16 bits on. Higher bits are
	// cut off, so 65537 becomes 1.
	if ( LUA_TNUMBER == lua_type( L, 6 ) ) { mask = (U16)( Rtt_ToInt32( lua_tonumber( L, 6 ) ) & 0xFFFF ); }

	RayHits hits( behaviour );
	// A ray of zero length, or with points that are not finite, hits nothing.
	world->GetKit()->RayCast( p1, p2, mask, hits );
	std::vector< Hit >& list = hits.Hits();
	// No values returned reads as nil in Lua, so a script tests the result itself and not its
	// length.
	if ( list.empty() ) { return 0; }
	if ( kRaySorted == behaviour )
	{
		// Stable, so hits at equal fractions stay in the order they were gathered.
		std::stable_sort( list.begin(), list.end(), []( const Hit& a, const Hit& b ) { return a.fraction < b.fraction; } );
	}
	lua_createtable( L, (int)list.size(), 0 );
	for ( size_t i = 0; i < list.size(); ++i ) { PushHit( L, list[i], ppm, (int)i ); }
	return 1;
}

LuaLibPhysics::RayBehaviour
LuaLibPhysics::ToRayBehaviour( lua_State* L, int index )
{
	// The type is tested first because lua_tostring would turn a number argument into a string in
	// place. A missing or unknown name also ends as the closest kind.
	if ( LUA_TSTRING != lua_type( L, index ) ) { return kRayClosest; }
	const char* name = lua_tostring( L, index );
	if ( 0 == strcmp( name, "any" ) ) { return kRayAny; }
	if ( 0 == strcmp( name, "unsorted" ) ) { return kRayUnsorted; }
	if ( 0 == strcmp( name, "sorted" ) ) { return kRaySorted; }
	return kRayClosest;
}

int
LuaLibPhysics::ReflectRay( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) || ! lua_isnumber( L, 2 ) || ! lua_istable( L, 3 ) )
	{
		LumoraLuaError( L, "physics.reflectRay() requires 3 parameters (number, number, table)" );
		return 0;
	}
	// Field f of the table field t of the hit (0 when missing).
	auto field = [L]( const char* t, const char* f )
	{
		double v = 0.0;
		lua_getfield( L, 3, t );
		if ( lua_istable( L, -1 ) )
		{
			lua_getfield( L, -1, f );
			v = lua_tonumber( L, -1 );
			lua_pop( L, 1 );
		}
		lua_pop( L, 1 );
		return v;
	};
	// The incoming direction runs from the given start to the hit's position. Only its direction
	// matters in the end, so pixels need no conversion.
	const double dx = field( "position", "x" ) - lua_tonumber( L, 1 );
	const double dy = field( "position", "y" ) - lua_tonumber( L, 2 );
	const double nx = field( "normal", "x" ), ny = field( "normal", "y" );
	const double dot = dx * nx + dy * ny;
	// Mirrors d about the surface: r = d - 2 (d.n) n. From (0, 0) to a hit at (3, 4) with normal
	// (0, -1), the dot is -4 and r is (3, -4), which the division by 5 makes (0.6, -0.8).
	double rx = dx - 2.0 * dot * nx, ry = dy - 2.0 * dot * ny;
	const double length = std::sqrt( rx * rx + ry * ry );
	// A start that lies on the hit gives a zero vector, which is returned as it is rather than
	// divided by zero.
	if ( length >= kEpsilon )
	{
		rx /= length;
		ry /= length;
	}
	lua_pushnumber( L, rx );
	lua_pushnumber( L, ry );
	return 2;
}

int
LuaLibPhysics::QueryRegion( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) || ! lua_isnumber( L, 2 ) || ! lua_isnumber( L, 3 ) || ! lua_isnumber( L, 4 ) )
	{
		LumoraLuaError( L, "physics.queryRegion() requires 4 parameters (number, number, number, number)" );
		return 0;
	}
	PhysicsWorld* world = StartedWorld( L, "physics.queryRegion()" );
	if ( ! world ) { return 0; }
	const float ppm = world->GetPixelsPerMeter();
	const PhysicsKit::Vec2 lower = { (float)( lua_tonumber( L, 1 ) / ppm ), (float)( lua_tonumber( L, 2 ) / ppm ) };
	const PhysicsKit::Vec2 upper = { (float)( lua_tonumber( L, 3 ) / ppm ), (float)( lua_tonumber( L, 4 ) / ppm ) };
	RegionHits hits;
	world->GetKit()->QueryRegion( lower, upper, hits );
	if ( hits.fObjects.empty() ) { return 0; }
	lua_createtable( L, (int)hits.fObjects.size(), 0 );
	for ( size_t i = 0; i < hits.fObjects.size(); ++i )
	{
		LuaProxy::PushObject( L, hits.fObjects[i] );
		lua_rawseti( L, -2, (int)i + 1 );
	}
	return 1;
}

} // namespace Rtt
