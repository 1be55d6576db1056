/*
 * Ties a display object to its physics body and lets Lua drive that body through the object's own
 * keys. Display code reaches the extensions through the hooks handed over by InstallHooks. A
 * property read or write is hashed to an index and switched to a kit call on the stored body,
 * while a method key yields a plain C function that finds the body again from its first argument.
 * Lengths are divided by the world's pixels per metre on the way in, and angles turn from degrees
 * to radians. Most paths first check that the world still has a kit, since it can lose it while
 * this record lives on.
 */
#include "Physics/Rtt_DisplayObjectExtensions.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Display/Objects/Rtt_DisplayObject.h"
#include "Core/Rtt_String.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Physics/Rtt_LuaLibPhysics.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsWorld.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

const double kPi = 3.141592653589793;

// Ownership goes to the caller: the object made here is freed only through DestroyExtensions, the
// matching hook.
DisplayObjectExtensions*
CreateExtensions( DisplayObject& owner )
{
	return new DisplayObjectExtensions( owner );
}

void
DestroyExtensions( DisplayObjectExtensions* extensions )
{
	delete extensions;
}

// The conversion to the base class needs the full class definition, which is known here; a null
// pointer stays null.
const LuaProxyVTable*
ExtensionsTable( DisplayObjectExtensions* extensions )
{
	return extensions;
}

void
SyncExtensionsBody( DisplayObjectExtensions& extensions, DisplayObject& owner, bool rotate )
{
	extensions.SyncBody( owner, rotate );
}

// The entries are positional and must stay in the order create, destroy, table, sync. The record
// has static lifetime because InstallHooks hands out its address.
const DisplayObject::ExtensionsHooks kHooks =
{
	&CreateExtensions, &DestroyExtensions, &ExtensionsTable, &SyncExtensionsBody,
};

// Indexed directly by the kit's body type, so the order must match its values: static first, then
// kinematic, then dynamic.
const char* const kBodyTypeNames[] = { "static", "kinematic", "dynamic" };

typedef PhysicsKit::Vec2 Vec2;

// Each value is the position of its name in kReadKeys, which is how the hash result can be
// switched on. Insert a key at the same place in both lists: a name out of step makes every later
// key answer for its neighbour.
enum ReadKey
{
	kReadIsAwake = 0,
	kReadIsBodyActive,
	kReadIsBullet,
	kReadIsSleepingAllowed,
	kReadIsFixedRotation,
	kReadAngularVelocity,
	kReadLinearDamping,
	kReadAngularDamping,
	kReadBodyType,
	kReadSetLinearVelocity,
	kReadGetLinearVelocity,
	kReadApplyForce,
	kReadApplyTorque,
	kReadApplyLinearImpulse,
	kReadApplyAngularImpulse,
	kReadResetMassData,
	kReadIsSensor,
	kReadMass,
	kReadGravityScale,
	kReadGetMassWorldCenter,
	kReadGetMassLocalCenter,
	kReadGetWorldVector,
	kReadGetInertia,
	kReadGetLinearVelocityFromWorldPoint,
	kReadGetLinearVelocityFromLocalPoint,

	// Sizes kReadKeys: an enumerator added without a name would leave a null pointer at the end of
	// that array.
	kNumReadKeys
};

const char* const kReadKeys[kNumReadKeys] =
{
	"isAwake", "isBodyActive", "isBullet", "isSleepingAllowed", "isFixedRotation", "angularVelocity",
	"linearDamping", "angularDamping", "bodyType", "setLinearVelocity", "getLinearVelocity", "applyForce",
	"applyTorque", "applyLinearImpulse", "applyAngularImpulse", "resetMassData", "isSensor", "mass",
	"gravityScale", "getMassWorldCenter", "getMassLocalCenter", "getWorldVector", "getInertia",
	"getLinearVelocityFromWorldPoint", "getLinearVelocityFromLocalPoint",
};

// Follows the same pairing rule with kWriteKeys. Keys that can be read but are absent here, such
// as mass and the method names, make SetValueForKey answer false.
enum WriteKey
{
	kWriteIsAwake = 0,
	kWriteIsBodyActive,
	kWriteIsBullet,
	kWriteIsSleepingAllowed,
	kWriteIsFixedRotation,
	kWriteAngularVelocity,
	kWriteLinearDamping,
	kWriteAngularDamping,
	kWriteBodyType,
	kWriteIsSensor,
	kWriteGravityScale,

	kNumWriteKeys
};

const char* const kWriteKeys[kNumWriteKeys] =
{
	"isAwake", "isBodyActive", "isBullet", "isSleepingAllowed", "isFixedRotation", "angularVelocity",
	"linearDamping", "angularDamping", "bodyType", "isSensor", "gravityScale",
};

// The body of the display object given as argument 1 of a method, and its world; null
// when it is not a display object with a body (the method then does nothing).
b2Body*
BodyArgument( lua_State* L, PhysicsWorld*& world )
{
	// The table test comes first so that a call such as object.applyForce( 1, 2 ), where argument
	// 1 is a number, ends in a null body. The casts and tests below then pass that null along.
	MLuaProxyable* p = lua_istable( L, 1 ) ? LuaProxy::ToObject( L, 1 ) : nullptr;
	DisplayObject* object = dynamic_cast< DisplayObject* >( p );
	DisplayObjectExtensions* e = object ? object->GetExtensions() : nullptr;
	world = e ? e->GetWorld() : nullptr;
	// The kit test keeps a body pointer from being used once its world has none. Callers may
	// therefore use both world and its kit freely when the answer is not null.
	return ( e && world && world->GetKit() ) ? e->GetBody() : nullptr;
}

// Reads two neighbouring arguments, x at index and y at index + 1. Missing or non-numeric ones
// count as 0. With 30 pixels per metre the scale is 1/30, so (60, 90) becomes (2, 3) metres.
Vec2
PointArgument( lua_State* L, int index, float scale )
{
	return Vec2{ (float)( lua_tonumber( L, index ) * scale ), (float)( lua_tonumber( L, index + 1 ) * scale ) };
}

// Answers 2, the number of values pushed, so that a Lua function can return the result directly.
int
PushVec( lua_State* L, Vec2 v, float scale )
{
	lua_pushnumber( L, v.x * scale );
	lua_pushnumber( L, v.y * scale );
	return 2;
}

int
SetLinearVelocity( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	if ( b2Body* body = BodyArgument( L, world ) )
	{
		// Content units per second become metres per second: at 30 pixels per metre, 300 becomes
		// 10.
		PhysicsKit::SetLinearVelocity( body, PointArgument( L, 2, 1.0f / world->GetPixelsPerMeter() ) );
	}
	return 0;
}

int
GetLinearVelocity( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	return body ? PushVec( L, PhysicsKit::GetLinearVelocity( body ), world->GetPixelsPerMeter() ) : 0;
}

// applyForce and applyLinearImpulse (object, x, y, px, py): the vector as given, at the
// point (px, py) in content units.
template < bool ( *Apply )( b2Body*, Vec2, Vec2 ) >
int
ApplyAtPoint( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	if ( b2Body* body = BodyArgument( L, world ) )
	{
		// Arguments 2 and 3 are the vector, left unscaled; 4 and 5 are the point, which alone is
		// converted to metres. The kit's bool answer is dropped, so a refused call is silent for
		// Lua.
		Apply( body, PointArgument( L, 2, 1.0f ), PointArgument( L, 4, 1.0f / world->GetPixelsPerMeter() ) );
	}
	return 0;
}

// applyTorque and applyAngularImpulse: both add to the torque.
int
ApplyTorque( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	if ( b2Body* body = BodyArgument( L, world ) ) { PhysicsKit::ApplyTorque( body, (float)lua_tonumber( L, 2 ) ); }
	return 0;
}

int
ResetMassData( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	if ( b2Body* body = BodyArgument( L, world ) ) { world->GetKit()->ResetMassData( body ); }
	return 0;
}

int
GetMassWorldCenter( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	return body ? PushVec( L, PhysicsKit::GetWorldCenter( body ), world->GetPixelsPerMeter() ) : 0;
}

int
GetMassLocalCenter( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	return body ? PushVec( L, PhysicsKit::GetLocalCenter( body ), world->GetPixelsPerMeter() ) : 0;
}

// In metres: the vector is not scaled back.
int
GetWorldVector( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	if ( ! body ) { return 0; }
	// Only the input is scaled. At 30 pixels per metre, (30, 0) on an unrotated body answers (1,
	// 0).
	return PushVec( L, PhysicsKit::GetWorldVector( body, PointArgument( L, 2, 1.0f / world->GetPixelsPerMeter() ) ), 1.0f );
}

int
GetInertia( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	if ( ! body ) { return 0; }
	lua_pushnumber( L, world->GetPixelsPerMeter() * PhysicsKit::GetInertia( body ) );
	return 1;
}

// In metres per second.
int
GetLinearVelocityFromWorldPoint( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	if ( ! body ) { return 0; }
	Vec2 p = PointArgument( L, 2, 1.0f / world->GetPixelsPerMeter() );
	return PushVec( L, PhysicsKit::GetLinearVelocityFromWorldPoint( body, p ), 1.0f );
}

int
GetLinearVelocityFromLocalPoint( lua_State* L )
{
	PhysicsWorld* world = nullptr;
	b2Body* body = BodyArgument( L, world );
	if ( ! body ) { return 0; }
	// The kit's velocity query takes a world point, so the local one, already in metres, is first
	// carried through the body's transform.
	Vec2 p = PhysicsKit::GetWorldPoint( body, PointArgument( L, 2, 1.0f / world->GetPixelsPerMeter() ) );
	return PushVec( L, PhysicsKit::GetLinearVelocityFromWorldPoint( body, p ), 1.0f );
}

} // namespace

// ----------------------------------------------------------------------------

void
DisplayObjectExtensions::InstallHooks()
{
	// Only the address is passed, and the setting is process-wide, so it concerns all display
	// objects, not one runtime's.
	DisplayObject::SetExtensionsHooks( &kHooks );
}

b2Body*
DisplayObjectExtensions::GetBody( const DisplayObject& object )
{
	const DisplayObjectExtensions* e = object.GetExtensions();
	return e ? e->fBody : nullptr;
}

// Starts without body or world. Until SetBody is called, both key methods decline every key and
// SyncBody does nothing.
DisplayObjectExtensions::DisplayObjectExtensions( DisplayObject& owner )
:	fOwner( owner ),
	fBody( nullptr ),
	fWorld( nullptr ),
	fWarnedLockedMove( false )
{
}

DisplayObjectExtensions::~DisplayObjectExtensions()
{
	// Also for objects without a parent: no later step may write to this object.
	if ( fBody ) { PhysicsKit::SetUserData( fBody, nullptr ); }
}

void
DisplayObjectExtensions::SetBody( b2Body* body, PhysicsWorld& world )
{
	// Without this test, setting the current body again would destroy it below and then keep the
	// dead pointer.
	if ( body == fBody ) { return; }
	if ( fBody && fWorld && fWorld->GetKit() )
	{
		// Destroyed now when the world allows it, else by the next step.
		PhysicsKit::SetUserData( fBody, nullptr );
		// The user data is cleared before this call because destruction may wait for the next
		// step, and until then the old body must not lead back to the object.
		fWorld->GetKit()->DestroyBody( fBody );
	}
	// A null body is accepted too: it detaches the object, and its body keys are then declined.
	fBody = body;
	fWorld = &world;
}

void
DisplayObjectExtensions::SyncBody( DisplayObject& owner, bool rotate )
{
	PhysicsKit* kit = fWorld ? fWorld->GetKit() : nullptr;
	// The world pointer outlives its kit, so both are tested; without a kit the body must not be
	// touched.
	if ( ! fBody || ! kit ) { return; }
	const float ppm = fWorld->GetPixelsPerMeter();
	const Transform& t = owner.GetTransform();
	// Degrees become radians: 90 gives about 1.5708. Without rotate the body's present angle is
	// passed back, so that a plain move does not undo a turn the simulation has made.
	float angle = rotate ? (float)( t.GetRotation() * kPi / 180.0 ) : PhysicsKit::GetAngle( fBody );
	// A body moved by hand wakes, so that it does not hang where it was put.
	if ( kit->SetTransform( fBody, t.GetX() / ppm, t.GetY() / ppm, angle ) )
	{
		PhysicsKit::SetAwake( fBody, true );
	}
	else if ( kit->IsLocked() && ! fWarnedLockedMove )
	{
		// Said once per object: a listener that moves its object every contact would
		// otherwise fill the log.
		fWarnedLockedMove = true;
		// The line of the game's call that moved it, in a coroutine too.
		if ( lua_State* L = CallingThreadScope::Get( fWorld->GetLuaState() ) )
		{
			// With no calling thread to blame, nothing is logged, yet the flag above is already
			// set, so this object stays quiet from then on.
			LumoraLuaWarning( L, "a physics body's position and rotation cannot be set while the world is locked, "
				"such as during a collision event: the next step puts the object back where its body is" );
		}
	}
}

// ----------------------------------------------------------------------------
// Lua keys
// ----------------------------------------------------------------------------

int
DisplayObjectExtensions::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool ) const
{
	// Answering 0 means no value was pushed: without a body, none of these names exists on the
	// object.
	if ( ! key || ! fBody ) { return 0; }
	if ( 0 == strcmp( key, "_properties" ) )
	{
		String properties;
		// The dump is given the list of read names, which does not hold "_properties" itself. The
		// cast only suits the parameter type.
		DumpObjectProperties( L, object, const_cast< const char** >( kReadKeys ), kNumReadKeys, properties );
		lua_pushstring( L, properties.GetString() ? properties.GetString() : "" );
		return 1;
	}
	// Built on the first call and shared by all objects, which works because the names are
	// constant.
	static const PerfectKeyHash sHash( nullptr, kReadKeys, kNumReadKeys );
	b2Body* body = fBody;
	switch ( sHash.Lookup( key ) )
	{
		case kReadIsAwake: lua_pushboolean( L, PhysicsKit::IsAwake( body ) ); return 1;
		case kReadIsBodyActive: lua_pushboolean( L, PhysicsKit::IsEnabled( body ) ); return 1;
		case kReadIsBullet: lua_pushboolean( L, PhysicsKit::IsBullet( body ) ); return 1;
		case kReadIsSleepingAllowed: lua_pushboolean( L, PhysicsKit::IsSleepingAllowed( body ) ); return 1;
		case kReadIsFixedRotation: lua_pushboolean( L, PhysicsKit::IsFixedRotation( body ) ); return 1;
		// Radians per second become degrees per second, the reverse of the conversion in
		// SetValueForKey: pi gives 180.
		case kReadAngularVelocity: lua_pushnumber( L, PhysicsKit::GetAngularVelocity( body ) * 180.0 / kPi ); return 1;
		case kReadLinearDamping: lua_pushnumber( L, PhysicsKit::GetLinearDamping( body ) ); return 1;
		case kReadAngularDamping: lua_pushnumber( L, PhysicsKit::GetAngularDamping( body ) ); return 1;
		case kReadBodyType: lua_pushstring( L, kBodyTypeNames[PhysicsKit::GetType( body )] ); return 1;
		// The pushed functions carry no upvalue and know nothing of this object. They rely on
		// being called as object:setLinearVelocity( x, y ), which passes the object as argument 1.
		case kReadSetLinearVelocity: lua_pushcfunction( L, &SetLinearVelocity ); return 1;
		case kReadGetLinearVelocity: lua_pushcfunction( L, &GetLinearVelocity ); return 1;
		case kReadApplyForce: lua_pushcfunction( L, &ApplyAtPoint< &PhysicsKit::ApplyForce > ); return 1;
		case kReadApplyTorque: lua_pushcfunction( L, &ApplyTorque ); return 1;
		case kReadApplyLinearImpulse: lua_pushcfunction( L, &ApplyAtPoint< &PhysicsKit::ApplyLinearImpulse > ); return 1;
		case kReadApplyAngularImpulse: lua_pushcfunction( L, &ApplyTorque ); return 1;
		case kReadResetMassData: lua_pushcfunction( L, &ResetMassData ); return 1;
		// The sensor state can be set but not read back. Answering 1 with nil still counts as a
		// pushed value, unlike the 0 for an unknown key.
		case kReadIsSensor: lua_pushnil( L ); return 1;
		case kReadMass: lua_pushnumber( L, PhysicsKit::GetMass( body ) ); return 1;
		case kReadGravityScale: lua_pushnumber( L, PhysicsKit::GetGravityScale( body ) ); return 1;
		case kReadGetMassWorldCenter: lua_pushcfunction( L, &GetMassWorldCenter ); return 1;
		case kReadGetMassLocalCenter: lua_pushcfunction( L, &GetMassLocalCenter ); return 1;
		case kReadGetWorldVector: lua_pushcfunction( L, &GetWorldVector ); return 1;
		case kReadGetInertia: lua_pushcfunction( L, &GetInertia ); return 1;
		case kReadGetLinearVelocityFromWorldPoint: lua_pushcfunction( L, &GetLinearVelocityFromWorldPoint ); return 1;
		case kReadGetLinearVelocityFromLocalPoint: lua_pushcfunction( L, &GetLinearVelocityFromLocalPoint ); return 1;
		default: return 0;
	}
}

// Answers true for every name in kWriteKeys, even when the value is refused or the world is
// locked. False is left for unknown names and for an object without a body.
bool
DisplayObjectExtensions::SetValueForKey( lua_State* L, MLuaProxyable&, const char key[], int valueIndex ) const
{
	if ( ! key || ! fBody ) { return false; }
	static const PerfectKeyHash sHash( nullptr, kWriteKeys, kNumWriteKeys );
	b2Body* body = fBody;
	PhysicsKit* kit = fWorld ? fWorld->GetKit() : nullptr;
	// Both readings are taken up front and neither raises an error: a non-number gives 0, and only
	// nil and false give false, so the number 0 is true.
	const float number = (float)lua_tonumber( L, valueIndex );
	const bool truth = lua_toboolean( L, valueIndex );
	switch ( sHash.Lookup( key ) )
	{
		case kWriteIsAwake:
			PhysicsKit::SetAwake( body, truth );
			return true;
		case kWriteIsBodyActive:
			// Enabling is left out while the world is locked; UnlockedWorld reports that itself,
			// using this text as the start of its message.
			if ( LuaLibPhysics::UnlockedWorld( L, "display object property isBodyActive cannot be set" ) && kit )
			{
				kit->SetEnabled( body, truth );
			}
			return true;
		case kWriteIsBullet:
			PhysicsKit::SetBullet( body, truth );
			return true;
		case kWriteIsSleepingAllowed:
			PhysicsKit::SetSleepingAllowed( body, truth );
			return true;
		case kWriteIsFixedRotation:
			// The kit is tried first and its refusal explained afterwards. A refusal outside a
			// locked world passes without a message.
			if ( kit && ! kit->SetFixedRotation( body, truth ) && kit->IsLocked() )
			{
				LumoraLuaWarning( L, "display object property isFixedRotation cannot be set while the world is locked" );
			}
			return true;
		case kWriteAngularVelocity:
			PhysicsKit::SetAngularVelocity( body, (float)( number * kPi / 180.0 ) );
			return true;
		case kWriteLinearDamping:
			PhysicsKit::SetLinearDamping( body, number );
			return true;
		case kWriteAngularDamping:
			PhysicsKit::SetAngularDamping( body, number );
			return true;
		case kWriteBodyType:
		{
			int type = lua_type( L, valueIndex );
			// Other types, nil included, are dropped here, before strcmp could be given the null
			// that lua_tostring answers for them.
			if ( LUA_TSTRING != type && LUA_TNUMBER != type ) { return true; }
			const char* name = lua_tostring( L, valueIndex );
			// Dynamic is the fallback for any other text: "dynamic", a misspelt name and the
			// number 5, read as "5", all end up here.
			PhysicsKit::BodyType t = PhysicsKit::kDynamicBody;
			if ( 0 == strcmp( name, "static" ) ) { t = PhysicsKit::kStaticBody; }
			else if ( 0 == strcmp( name, "kinematic" ) ) { t = PhysicsKit::kKinematicBody; }
			if ( kit && kit->IsLocked() )
			{
				LumoraLuaWarning( L, "display object property bodyType cannot be set while the world is locked" );
			}
			else if ( kit )
			{
				kit->SetType( body, t );
			}
			return true;
		}
		case kWriteIsSensor:
			if ( kit ) { kit->SetSensor( body, truth ); }
			return true;
		case kWriteGravityScale:
			PhysicsKit::SetGravityScale( body, number );
			return true;
		default:
			return false;
	}
}

// Names itself as its parent, so there is no further table to find: a walk up the parents must
// stop when the parent equals the table it came from.
const LuaProxyVTable&
DisplayObjectExtensions::Parent() const
{
	return *this;
}

} // namespace Rtt
