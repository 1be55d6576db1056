/*
 * Passes contact callbacks from the physics kit to Lua listeners. Each callback first checks the
 * world's listener flag, so a contact nobody listens for costs one test. Report and ReportParticle
 * then gather the two sides, scale positions as needed and dispatch an event synchronously through
 * the runtime. The contact travels in a userdata wrapper that is valid just for that dispatch; the
 * metatable functions at the top read and write the contact through it and treat an emptied
 * wrapper as absent. InitializeContactMetatable has to run on the Lua state before scripts can use
 * those fields.
 */
#include "Physics/Rtt_PhysicsContactListener.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Events/Rtt_CollisionEvents.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

// The kit contact of a physics.contact object (null once its event is over).
b2Contact*
ToContact( lua_State* L, int index )
{
	// The userdata holds a pointer to the wrapper, so there are two ways to be empty: the inner
	// pointer is null after ContactGC, and the wrapper's object is null once Report has finished.
	// Both give a null contact here.
	UserdataWrapper** p = static_cast< UserdataWrapper** >( Lua::CheckKind( L, index, PhysicsContactListener::kContactMetatable ) );
	return ( p && *p ) ? static_cast< b2Contact* >( ( *p )->GetObject() ) : nullptr;
}

int
ContactIndex( lua_State* L )
{
	b2Contact* contact = ToContact( L, 1 );
	const char* key = lua_tostring( L, 2 );
	// Returning 0 results makes the Lua expression read nil, for an expired contact and for an
	// unknown key alike, so a script that kept the contact gets no error.
	if ( ! contact || ! key ) { return 0; }
	if ( 0 == strcmp( key, "isTouching" ) ) { lua_pushboolean( L, PhysicsKit::IsTouching( contact ) ); }
	else if ( 0 == strcmp( key, "isEnabled" ) ) { lua_pushboolean( L, PhysicsKit::IsEnabled( contact ) ); }
	else if ( 0 == strcmp( key, "friction" ) ) { lua_pushnumber( L, PhysicsKit::GetFriction( contact ) ); }
	else if ( 0 == strcmp( key, "bounce" ) ) { lua_pushnumber( L, PhysicsKit::GetRestitution( contact ) ); }
	else if ( 0 == strcmp( key, "tangentSpeed" ) ) { lua_pushnumber( L, PhysicsKit::GetTangentSpeed( contact ) ); }
	else { return 0; }
	return 1;
}

int
ContactNewIndex( lua_State* L )
{
	b2Contact* contact = ToContact( L, 1 );
	const char* key = lua_tostring( L, 2 );
	// Writes to an expired contact are dropped silently. Keys not tested below, "isTouching" among
	// them, are ignored too, which makes that one read-only.
	if ( ! contact || ! key ) { return 0; }
	if ( 0 == strcmp( key, "isEnabled" ) ) { PhysicsKit::SetEnabled( contact, lua_toboolean( L, 3 ) ); }
	else if ( 0 == strcmp( key, "friction" ) ) { PhysicsKit::SetFriction( contact, (float)lua_tonumber( L, 3 ) ); }
	else if ( 0 == strcmp( key, "bounce" ) ) { PhysicsKit::SetRestitution( contact, (float)lua_tonumber( L, 3 ) ); }
	else if ( 0 == strcmp( key, "tangentSpeed" ) ) { PhysicsKit::SetTangentSpeed( contact, (float)lua_tonumber( L, 3 ) ); }
	return 0;
}

int
ContactGC( lua_State* L )
{
	// Another kind's userdata given this metatable is left alone.
	UserdataWrapper** p = static_cast< UserdataWrapper** >( Lua::FinalizedKind( L, PhysicsContactListener::kContactMetatable ) );
	if ( p && *p )
	{
		// The slot is emptied before the delete, so a later access to the same userdata finds null
		// and not a dangling wrapper.
		UserdataWrapper* wrapper = *p;
		*p = nullptr;
		delete wrapper;
	}
	return 0;
}

} // namespace

const char PhysicsContactListener::kContactMetatable[] = "physics.contact";

void
PhysicsContactListener::InitializeContactMetatable( lua_State* L )
{
	const luaL_Reg kMethods[] =
	{
		{ "__index", &ContactIndex },
		{ "__newindex", &ContactNewIndex },
		{ "__gc", &ContactGC },
		{ nullptr, nullptr }
	};
	luaL_newmetatable( L, kContactMetatable );
	luaL_register( L, nullptr, kMethods );
	// The stack still has the metatable on top here, hence index -1; the pop afterwards restores
	// the caller's stack.
	Lua::GuardFinalizer( L, -1, kContactMetatable );
	lua_pop( L, 1 );
}

PhysicsContactListener::PhysicsContactListener( Runtime* runtime, PhysicsWorld& world )
:	fRuntime( runtime ),
	fWorld( world )
{
}

PhysicsContactListener::~PhysicsContactListener()
{
}

void
PhysicsContactListener::BeginContact( b2Contact* contact )
{
	if ( fWorld.IsProperty( PhysicsWorld::kCollisionListenerExists ) ) { Report( contact, kBegan, 0.0f, 0.0f ); }
}

void
PhysicsContactListener::EndContact( b2Contact* contact )
{
	if ( fWorld.IsProperty( PhysicsWorld::kCollisionListenerExists ) ) { Report( contact, kEnded, 0.0f, 0.0f ); }
}

void
PhysicsContactListener::PreSolve( b2Contact* contact )
{
	if ( fWorld.IsProperty( PhysicsWorld::kPreCollisionListenerExists ) ) { Report( contact, kPre, 0.0f, 0.0f ); }
}

void
PhysicsContactListener::PostSolve( b2Contact* contact, float normalImpulse, float tangentImpulse )
{
	if ( fWorld.IsProperty( PhysicsWorld::kPostCollisionListenerExists ) ) { Report( contact, kPost, normalImpulse, tangentImpulse ); }
}

void
PhysicsContactListener::Report( b2Contact* contact, Kind kind, float force, float friction )
{
	lua_State* L = fRuntime ? fRuntime->VMState() : nullptr;
	if ( ! L ) { return; }

	PhysicsKit::ContactInfo info;
	PhysicsKit::GetContactInfo( contact, info );

	float x = 0.0f, y = 0.0f;
	if ( info.pointCount > 0 )
	{
		// Without averaging just the first point counts. Sums are divided by count below: with
		// averaging, x values of 1 and 3 metres at 30 pixels per metre give 4 / 2 * 30 = 60;
		// without it, 1 * 30 = 30.
		int count = fWorld.GetAverageCollisionPositions() ? info.pointCount : 1;
		const PhysicsKit::Vec2* points = fWorld.GetReportCollisionsInContentCoordinates() ? info.worldPoints : info.localPoints;
		for ( int i = 0; i < count; ++i )
		{
			x += points[i].x;
			y += points[i].y;
		}
		const float ppm = fWorld.GetPixelsPerMeter();
		x = x / count * ppm;
		y = y / count * ppm;
	}

	DisplayObject* object1 = static_cast< DisplayObject* >( info.object1 );
	DisplayObject* object2 = static_cast< DisplayObject* >( info.object2 );
	void* ground = PhysicsWorld::GroundBodyMarker();
	// The order matters: null and the ground marker are ruled out before GetStage is called,
	// because the marker is not a display object. Objects that are off the stage get no event.
	if ( ! object1 || ! object2 || ground == info.object1 || ground == info.object2
		|| ! object1->GetStage() || ! object2->GetStage() )
	{
		return;
	}

	LuaContext* context = fRuntime->VMContext();
	int top = lua_gettop( L );
	// Held on the stack while the event is out, so that it cannot be collected meanwhile;
	// Lua owns the wrapper (its __gc deletes it).
	UserdataWrapper* wrapper = new UserdataWrapper( L, context->GetHandle(), contact, kContactMetatable );
	const int element1 = (int)info.element1, element2 = (int)info.element2;
	switch ( kind )
	{
		case kBegan:
		case kEnded:
			fRuntime->DispatchEvent( CollisionEvent( *object1, *object2, x, y, element1, element2,
				kBegan == kind ? "began" : "ended", wrapper ) );
			break;
		case kPre:
			fRuntime->DispatchEvent( PreCollisionEvent( *object1, *object2, x, y, element1, element2, wrapper ) );
			break;
		case kPost:
			fRuntime->DispatchEvent( PostCollisionEvent( *object1, *object2, x, y, element1, element2, force, friction, wrapper ) );
			break;
	}
	// Scripts may keep the contact beyond the event. Clearing the object makes such a copy read
	// nil instead of reaching a contact the library may have freed.
	wrapper->SetObject( nullptr );
	// Restoring the saved top drops the wrapper and whatever else was left on the stack.
	lua_settop( L, top );
}

void
PhysicsContactListener::BeginParticleContact( const PhysicsKit::ParticleContact& contact )
{
	ReportParticle( contact, true );
}

void
PhysicsContactListener::EndParticleContact( const PhysicsKit::ParticleContact& contact )
{
	ReportParticle( contact, false );
}

void
PhysicsContactListener::ReportParticle( const PhysicsKit::ParticleContact& contact, bool began )
{
	if ( ! fWorld.IsProperty( PhysicsWorld::kParticleCollisionListenerExists ) ) { return; }
	lua_State* L = fRuntime ? fRuntime->VMState() : nullptr;
	if ( ! L ) { return; }

	// A fixture of the ground body, or of a body without user data, yields a null object; the
	// event is still sent, unlike in Report.
	void* data = PhysicsKit::GetUserData( PhysicsKit::GetBody( contact.fixture ) );
	DisplayObject* object = ( data && data != PhysicsWorld::GroundBodyMarker() ) ? static_cast< DisplayObject* >( data ) : nullptr;
	DisplayObject* system = static_cast< DisplayObject* >( contact.userData );
	const int element = (int)PhysicsKit::GetElement( contact.fixture );
	// The position stays in metres here; the scale is handed to the event along with it.
	const ParticleCollisionEvent::Particle particle = { contact.position.x, contact.position.y,
		contact.r, contact.g, contact.b, contact.a };
	const float ppm = fWorld.GetPixelsPerMeter();
	int top = lua_gettop( L );
	if ( began )
	{
		fRuntime->DispatchEvent( ParticleCollisionBeganEvent( object, element, system, particle, ppm,
			contact.normal.x, contact.normal.y ) );
	}
	else
	{
		fRuntime->DispatchEvent( ParticleCollisionEndedEvent( object, element, system, particle, ppm ) );
	}
	lua_settop( L, top );
}

} // namespace Rtt
