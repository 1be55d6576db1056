// physics.newJoint and the physics.joint objects through which a game reads and changes
// its joints. Lengths are content units (metres × pixels per metre), angles degrees; each
// key answers only for the kinds that have it.
#include "Physics/Rtt_LuaLibPhysics.h"

#include "Display/Objects/Rtt_DisplayObject.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Physics/Rtt_DisplayObjectExtensions.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

const char kJointMetatable[] = "physics.joint";
// One factor serves both ways: values read from the kit are multiplied by it and values written
// are divided by it. A limit of 45 degrees is stored as about 0.785 radians.
const double kDegreesPerRadian = 57.29577951308232;

typedef PhysicsKit::JointValue Value;
typedef PhysicsKit::JointType Type;

// The body of the display object at index (null for anything else).
b2Body*
BodyAt( lua_State* L, int index )
{
	// Every step may answer null and the next one accepts it: a value that is not a table, a table
	// that is no display object, or a display object without a body all end as null.
	MLuaProxyable* proxyable = lua_istable( L, index ) ? LuaProxy::ToObject( L, index ) : nullptr;
	DisplayObject* object = dynamic_cast< DisplayObject* >( proxyable );
	return object ? DisplayObjectExtensions::GetBody( *object ) : nullptr;
}

// The Lua userdata holds a pointer to the wrapper, not the wrapper itself. JointGC empties that
// slot when it deletes the wrapper, which is why the slot's content is tested as well.
UserdataWrapper*
WrapperAt( lua_State* L, int index )
{
	UserdataWrapper** p = static_cast< UserdataWrapper** >( Lua::CheckKind( L, index, kJointMetatable ) );
	return p ? *p : nullptr;
}

// The joint of the physics.joint object at index; null once released or destroyed.
b2Joint*
JointAt( lua_State* L, int index )
{
	UserdataWrapper* wrapper = WrapperAt( L, index );
	// The wrapper outlives the joint. Its object is set to null by removeSelf and by
	// JointDestroyed, so a game may keep the Lua object and its keys then simply answer nothing.
	return wrapper ? static_cast< b2Joint* >( wrapper->GetObject() ) : nullptr;
}

float
PixelsPerMeter( lua_State* L )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// The fallback keeps the result usable as a divisor when there is no world, since the setters
	// divide lengths by it.
	return world ? world->GetPixelsPerMeter() : 30.0f;
}

float
FrameRate( lua_State* L )
{
	Runtime* runtime = LuaContext::GetRuntime( L );
	// A runtime with no positive rate gets the fallback too, so GetJointValue is not handed a rate
	// of 0.
	return runtime && runtime->GetFPS() > 0 ? (float)runtime->GetFPS() : 30.0f;
}

struct TypeName
{
	const char* name;
	Type type;
};

const TypeName kTypes[] =
{
	{ "pivot", PhysicsKit::kPivotJoint },
	{ "piston", PhysicsKit::kPistonJoint },
	{ "distance", PhysicsKit::kDistanceJoint },
	{ "pulley", PhysicsKit::kPulleyJoint },
	{ "touch", PhysicsKit::kTouchJoint },
	{ "gear", PhysicsKit::kGearJoint },
	{ "wheel", PhysicsKit::kWheelJoint },
	{ "weld", PhysicsKit::kWeldJoint },
	{ "friction", PhysicsKit::kFrictionJoint },
	{ "rope", PhysicsKit::kRopeJoint },
};

// How a kit value reads in Lua.
enum Unit
{
	kRaw,
	kLength, // × pixels per metre
	kAngle, // degrees
	kTurnOrSlide // degrees for a pivot or a wheel (they turn), a length for a piston (it slides)
};

// The form decides what reading a key gives. Getters, setters and removeSelf answer a function
// that KeyFunction later carries out, while the others are answered at once by JointIndex.
enum Form
{
	kNumber,
	kBoolean,
	kGetter, // a function answering two numbers
	kSetter, // a function taking two numbers
	kLimitState,
	kGearJoint1,
	kGearJoint2,
	kRemoveSelf
};

// One kit value can stand under several names, with its own unit for each kind of joint. The kit's
// limits are setRotationLimits in degrees for a pivot and setLimits in lengths for a piston, told
// apart by only.
struct Key
{
	const char* name;
	Value value;
	Unit unit;
	Form form;
	// This concerns plain assignment, as in joint.motorSpeed = 90. The setter keys hold false
	// although they change the joint, because the game calls them and does not assign to them.
	bool writable;
	Type only; // kNoJoint: every kind that has the value
};

// A row's position is its identity: it is the number each function carries as upvalue and, plus 1,
// its place in the function table. Rows can be added or moved freely, since both are built from
// this array when the metatable is made.
const Key kKeys[] =
{
	{ "getAnchorA", PhysicsKit::kAnchorA, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "getAnchorB", PhysicsKit::kAnchorB, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "getReactionForce", PhysicsKit::kReactionForce, kRaw, kGetter, false, PhysicsKit::kNoJoint },
	{ "reactionTorque", PhysicsKit::kReactionTorque, kRaw, kNumber, false, PhysicsKit::kNoJoint },
	{ "removeSelf", PhysicsKit::kActive, kRaw, kRemoveSelf, false, PhysicsKit::kNoJoint },
	{ "isActive", PhysicsKit::kActive, kRaw, kBoolean, false, PhysicsKit::kNoJoint },
	{ "isCollideConnected", PhysicsKit::kCollideConnected, kRaw, kBoolean, false, PhysicsKit::kNoJoint },
	{ "getLocalAnchorA", PhysicsKit::kLocalAnchorA, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "getLocalAnchorB", PhysicsKit::kLocalAnchorB, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "isMotorEnabled", PhysicsKit::kMotorEnabled, kRaw, kBoolean, true, PhysicsKit::kNoJoint },
	{ "motorSpeed", PhysicsKit::kMotorSpeed, kTurnOrSlide, kNumber, true, PhysicsKit::kNoJoint },
	{ "motorTorque", PhysicsKit::kMotorTorque, kRaw, kNumber, false, PhysicsKit::kNoJoint },
	{ "maxMotorTorque", PhysicsKit::kMaxMotorTorque, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "motorForce", PhysicsKit::kMotorForce, kRaw, kNumber, false, PhysicsKit::kNoJoint },
	{ "maxMotorForce", PhysicsKit::kMaxMotorForce, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "referenceAngle", PhysicsKit::kReferenceAngle, kAngle, kNumber, false, PhysicsKit::kNoJoint },
	{ "jointAngle", PhysicsKit::kJointAngle, kAngle, kNumber, false, PhysicsKit::kNoJoint },
	{ "jointSpeed", PhysicsKit::kJointSpeed, kTurnOrSlide, kNumber, false, PhysicsKit::kNoJoint },
	{ "jointTranslation", PhysicsKit::kJointTranslation, kLength, kNumber, false, PhysicsKit::kNoJoint },
	{ "isLimitEnabled", PhysicsKit::kLimitEnabled, kRaw, kBoolean, true, PhysicsKit::kNoJoint },
	{ "setRotationLimits", PhysicsKit::kLimits, kAngle, kSetter, false, PhysicsKit::kPivotJoint },
	{ "getRotationLimits", PhysicsKit::kLimits, kAngle, kGetter, false, PhysicsKit::kPivotJoint },
	{ "setLimits", PhysicsKit::kLimits, kLength, kSetter, false, PhysicsKit::kPistonJoint },
	{ "getLimits", PhysicsKit::kLimits, kLength, kGetter, false, PhysicsKit::kPistonJoint },
	{ "getLocalAxisA", PhysicsKit::kLocalAxisA, kRaw, kGetter, false, PhysicsKit::kNoJoint },
	{ "length", PhysicsKit::kLength, kLength, kNumber, true, PhysicsKit::kNoJoint },
	{ "frequency", PhysicsKit::kFrequency, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "dampingRatio", PhysicsKit::kDampingRatio, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "springFrequency", PhysicsKit::kFrequency, kRaw, kNumber, true, PhysicsKit::kWheelJoint },
	{ "springDampingRatio", PhysicsKit::kDampingRatio, kRaw, kNumber, true, PhysicsKit::kWheelJoint },
	{ "getGroundAnchorA", PhysicsKit::kGroundAnchorA, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "getGroundAnchorB", PhysicsKit::kGroundAnchorB, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "length1", PhysicsKit::kLength1, kLength, kNumber, false, PhysicsKit::kNoJoint },
	{ "length2", PhysicsKit::kLength2, kLength, kNumber, false, PhysicsKit::kNoJoint },
	{ "ratio", PhysicsKit::kRatio, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "maxForce", PhysicsKit::kMaxForce, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "maxTorque", PhysicsKit::kMaxTorque, kRaw, kNumber, true, PhysicsKit::kNoJoint },
	{ "setTarget", PhysicsKit::kTarget, kLength, kSetter, false, PhysicsKit::kNoJoint },
	{ "getTarget", PhysicsKit::kTarget, kLength, kGetter, false, PhysicsKit::kNoJoint },
	{ "joint1", PhysicsKit::kRatio, kRaw, kGearJoint1, false, PhysicsKit::kGearJoint },
	{ "joint2", PhysicsKit::kRatio, kRaw, kGearJoint2, false, PhysicsKit::kGearJoint },
	{ "maxLength", PhysicsKit::kMaxLength, kLength, kNumber, true, PhysicsKit::kNoJoint },
	{ "limitState", PhysicsKit::kLimitState, kRaw, kLimitState, false, PhysicsKit::kNoJoint },
};
const int kKeyCount = (int)( sizeof( kKeys ) / sizeof( kKeys[0] ) );

// The key of that name that the joint has; null otherwise.
const Key*
FindKey( const b2Joint* joint, const char* name )
{
	const Type type = PhysicsKit::GetJointType( joint );
	for ( const Key& k : kKeys )
	{
		if ( 0 != strcmp( k.name, name ) ) { continue; }
		// A name match is not enough, and the search goes on after a failed one, so a later row
		// with the same name could still answer. On a pivot, "setLimits" is passed over here
		// because that row belongs to pistons.
		if ( PhysicsKit::kNoJoint != k.only && k.only != type ) { continue; }
		// The weld's and the wheel's spring keys are named differently; the weld's
		// reference angle is a plain read.
		if ( PhysicsKit::kWheelJoint == type && PhysicsKit::kNoJoint == k.only
			&& ( PhysicsKit::kFrequency == k.value || PhysicsKit::kDampingRatio == k.value ) )
		{
			continue;
		}
		float scratch[2];
		// The read is only a probe: its answer tells whether this kind of joint has the value at
		// all. The numbers are thrown away, so a rate of 1 will do, and scratch has room for two
		// because some values are pairs. removeSelf needs no probe as it fits every kind.
		if ( kRemoveSelf == k.form || PhysicsKit::GetJointValue( joint, k.value, 1.0f, scratch ) ) { return &k; }
	}
	return nullptr;
}

// The factor turns a kit value into a Lua one; writers divide by it. At 30 pixels per metre, 2
// metres read as 60. The same motorSpeed key gives degrees for a pivot and content units for a
// piston, which is why the joint is needed here.
double
Scale( lua_State* L, const b2Joint* joint, Unit unit )
{
	switch ( unit )
	{
		case kLength: return PixelsPerMeter( L );
		case kAngle: return kDegreesPerRadian;
		case kTurnOrSlide:
			return PhysicsKit::kPistonJoint == PhysicsKit::GetJointType( joint ) ? PixelsPerMeter( L ) : kDegreesPerRadian;
		default: return 1.0;
	}
}

// The function of a key: upvalue 1 is the key's index.
int
KeyFunction( lua_State* L )
{
	const Key& key = kKeys[ (int)lua_tointeger( L, lua_upvalueindex( 1 ) ) ];
	UserdataWrapper* wrapper = WrapperAt( L, 1 );
	b2Joint* joint = wrapper ? static_cast< b2Joint* >( wrapper->GetObject() ) : nullptr;
	// Methods can be kept and called after the joint is gone, so the joint is looked up anew at
	// each call. Without one the call answers nothing and changes nothing.
	if ( ! joint ) { return 0; }
	const double scale = Scale( L, joint, key.unit );
	switch ( key.form )
	{
		case kGetter:
		{
			float v[2];
			// The real frame rate is passed here, unlike in FindKey's probe, because these numbers
			// go to the game.
			if ( ! PhysicsKit::GetJointValue( joint, key.value, FrameRate( L ), v ) ) { return 0; }
			lua_pushnumber( L, v[0] * scale );
			lua_pushnumber( L, v[1] * scale );
			return 2;
		}
		case kSetter:
			// Both numbers are divided by the scale the getter multiplies by, so what is set reads
			// back in the same unit. setLimits( -60, 90 ) on a piston at 30 pixels per metre
			// stores -2 and 3 metres. A missing argument counts as 0.
			PhysicsKit::SetJointValue( joint, key.value, (float)( lua_tonumber( L, 2 ) / scale ),
				(float)( lua_tonumber( L, 3 ) / scale ) );
			return 0;
		case kRemoveSelf:
			// The wrapper is emptied before the joint is released, so no Lua access can find a
			// pointer to a joint that is going. A second removeSelf call then stops at the null
			// test above.
			wrapper->SetObject( nullptr );
			PhysicsKit::ReleaseJoint( joint );
			return 0;
		default:
			return 0;
	}
}

int
JointIndex( lua_State* L )
{
	b2Joint* joint = JointAt( L, 1 );
	const char* name = lua_tostring( L, 2 );
	// An unknown key, a key this kind of joint lacks and a joint that is gone all end the same
	// way: no result, which Lua reads as nil.
	const Key* key = ( joint && name ) ? FindKey( joint, name ) : nullptr;
	if ( ! key ) { return 0; }
	switch ( key->form )
	{
		case kGetter:
		case kSetter:
		case kRemoveSelf:
			// The functions are made once, in the metatable's function table.
			lua_rawgeti( L, lua_upvalueindex( 1 ), (int)( key - kKeys ) + 1 );
			return 1;
		case kGearJoint1:
		case kGearJoint2:
		{
			b2Joint* coupled = PhysicsKit::GetGearJoint( joint, kGearJoint1 == key->form ? 1 : 2 );
			// A joint's user data is its wrapper, so a gear can hand back the same Lua object the
			// game got from newJoint. If that object has been collected, JointGC has cleared the
			// user data and the answer is nil, although the coupled joint still exists.
			UserdataWrapper* wrapper = coupled ? static_cast< UserdataWrapper* >( PhysicsKit::GetUserData( coupled ) ) : nullptr;
			if ( ! wrapper || ! wrapper->Push( L ) ) { return 0; }
			return 1;
		}
		default:
			break;
	}
	float v[2];
	// FindKey has shown that the joint has this value; it is read again because the probe's
	// numbers came from a made-up rate. Only v[0] is used below, as these forms hold a single
	// value.
	if ( ! PhysicsKit::GetJointValue( joint, key->value, FrameRate( L ), v ) ) { return 0; }
	if ( kBoolean == key->form ) { lua_pushboolean( L, 0.0f != v[0] ); }
	else if ( kLimitState == key->form )
	{
		static const char* const kStates[] = { "inactive", "lower", "upper", "equal" };
		// The mask keeps the index within the four names whatever number the kit gives.
		lua_pushstring( L, kStates[ (int)v[0] & 3 ] );
	}
	else { lua_pushnumber( L, v[0] * Scale( L, joint, key->unit ) ); }
	return 1;
}

int
JointNewIndex( lua_State* L )
{
	b2Joint* joint = JointAt( L, 1 );
	// A key that is not a string raises a Lua error, and luaL_typerror does not return. Everything
	// else that does not fit, such as a joint that is gone, a read-only key or a value of the
	// wrong kind, is ignored without a message.
	if ( LUA_TSTRING != lua_type( L, 2 ) ) { luaL_typerror( L, 2, "string" ); }
	const char* name = lua_tostring( L, 2 );
	const Key* key = joint ? FindKey( joint, name ) : nullptr;
	if ( ! key || ! key->writable ) { return 0; }
	if ( kBoolean == key->form )
	{
		// A boolean key takes only a real boolean, so assigning 1 or nil leaves it as it was. The
		// kit's values are floats, hence 1 and 0.
		if ( lua_isboolean( L, 3 ) ) { PhysicsKit::SetJointValue( joint, key->value, lua_toboolean( L, 3 ) ? 1.0f : 0.0f ); }
	}
	else if ( lua_isnumber( L, 3 ) )
	{
		// The division is the reverse of what JointIndex does on reading: a motorSpeed of 90
		// becomes about 1.571 for a pivot, and 3 for a piston at 30 pixels per metre.
		PhysicsKit::SetJointValue( joint, key->value, (float)( lua_tonumber( L, 3 ) / Scale( L, joint, key->unit ) ) );
	}
	return 0;
}

// The joint stays in the world without a Lua object.
int
JointGC( lua_State* L )
{
	// Another kind's userdata given this metatable is left alone.
	UserdataWrapper** p = static_cast< UserdataWrapper** >( Lua::FinalizedKind( L, kJointMetatable ) );
	if ( p && *p )
	{
		UserdataWrapper* wrapper = *p;
		*p = nullptr;
		// The joint must forget the wrapper before it is deleted. Otherwise a gear's joint1 or
		// joint2 key would follow the user data into freed memory.
		if ( b2Joint* joint = static_cast< b2Joint* >( wrapper->GetObject() ) ) { PhysicsKit::SetUserData( joint, nullptr ); }
		delete wrapper;
	}
	return 0;
}

void
RequiresBody( lua_State* L, int index )
{
	// This only logs; NewJoint itself returns nothing afterwards, so the game gets nil in place of
	// a joint.
	LumoraLuaError( L, "physics.newJoint() requires argument %d to have a physics body attached to the display object", index );
}

// A required number argument: a missing one or one of another kind raises the standard
// argument error, as the other physics functions' numbers do.
float
Number( lua_State* L, int index, float scale )
{
	// luaL_checknumber leaves the function by raising an error. NewJoint reads its numbers before
	// it creates the joint, so such an error leaves nothing behind to undo.
	return (float)( luaL_checknumber( L, index ) / scale );
}

PhysicsKit::Vec2
Point( lua_State* L, int index, float ppm )
{
	// Braces evaluate their values from left to right, so when both numbers are missing the error
	// names the x argument.
	return PhysicsKit::Vec2{ Number( L, index, ppm ), Number( L, index + 1, ppm ) };
}

} // namespace

// ----------------------------------------------------------------------------

int
LuaLibPhysics::NewJoint( lua_State* L )
{
	PhysicsWorld* world = UnlockedWorld( L, "physics.newJoint()" );
	if ( ! world ) { return 0; }
	if ( LUA_TSTRING != lua_type( L, 1 ) ) { luaL_typerror( L, 1, "string" ); }
	const char* name = lua_tostring( L, 1 );

	// Fields that a kind does not use stay zero. The ratio starts at 1 because a pulley may leave
	// it out and 0 is refused for it.
	PhysicsKit::JointSpec spec = {};
	spec.ratio = 1.0f;
	// A touch joint names one object, so its arguments start one place earlier than the others'.
	// The world's ground body stands in as the fixed side, while the other kinds join two
	// different bodies.
	if ( 0 == strcmp( name, "touch" ) )
	{
		spec.bodyB = BodyAt( L, 2 );
		if ( ! spec.bodyB ) { RequiresBody( L, 2 ); return 0; }
		spec.bodyA = world->GetGroundBody();
	}
	else
	{
		spec.bodyB = BodyAt( L, 3 );
		if ( ! spec.bodyB ) { RequiresBody( L, 3 ); return 0; }
		spec.bodyA = BodyAt( L, 2 );
		if ( ! spec.bodyA ) { RequiresBody( L, 2 ); return 0; }
		if ( spec.bodyA == spec.bodyB )
		{
			LumoraLuaError( L, "physics.newJoint() object1 and object2 cannot be the same object" );
			return 0;
		}
	}
	spec.type = PhysicsKit::kNoJoint;
	// The bodies are checked before the name is looked up, so a misspelt type with a missing body
	// is reported as the missing body first.
	for ( const TypeName& t : kTypes )
	{
		if ( 0 == strcmp( t.name, name ) ) { spec.type = t.type; }
	}
	if ( PhysicsKit::kNoJoint == spec.type )
	{
		LumoraLuaError( L, "physics.newJoint() unknown joint type '%s'", name );
		return 0;
	}

	const float ppm = world->GetPixelsPerMeter();
	switch ( spec.type )
	{
		case PhysicsKit::kTouchJoint:
			// The target point sits at arguments 3 and 4, directly after the single object.
			spec.anchorA = Point( L, 3, ppm );
			break;
		case PhysicsKit::kPistonJoint:
		case PhysicsKit::kWheelJoint:
			spec.anchorA = Point( L, 4, ppm );
			// The axis is a direction, not a length, so it is read with a scale of 1 and does not
			// change with the pixels per metre.
			spec.axis = Point( L, 6, 1.0f );
			spec.normalizeAxis = lua_isboolean( L, 8 ) && lua_toboolean( L, 8 );
			break;
		case PhysicsKit::kPulleyJoint:
			// Four points fill arguments 4 to 11, two numbers each, with the ground points before
			// the body anchors. An absent or nil argument 12 keeps the ratio of 1 set above, but
			// any other value there must be a number.
			spec.groundA = Point( L, 4, ppm );
			spec.groundB = Point( L, 6, ppm );
			spec.anchorA = Point( L, 8, ppm );
			spec.anchorB = Point( L, 10, ppm );
			if ( ! lua_isnoneornil( L, 12 ) ) { spec.ratio = Number( L, 12, 1.0f ); }
			break;
		case PhysicsKit::kGearJoint:
			// JointAt may answer null here, for instance after removeSelf. The null is passed on,
			// and the kit's refusal is turned into a message below. Unlike the pulley's, a gear's
			// ratio is required.
			spec.joint1 = JointAt( L, 4 );
			spec.joint2 = JointAt( L, 5 );
			spec.ratio = Number( L, 6, 1.0f );
			break;
		case PhysicsKit::kDistanceJoint:
		case PhysicsKit::kRopeJoint:
			// Two anchors: world ones for a distance joint, local ones for a rope.
			spec.anchorA = Point( L, 4, ppm );
			spec.anchorB = Point( L, 6, ppm );
			break;
		default:
			// One anchor: pivot, weld and friction.
			spec.anchorA = Point( L, 4, ppm );
			break;
	}

	// Starting with the general refusal means the message below still makes sense if the kit gives
	// no closer reason.
	PhysicsKit::JointError error = PhysicsKit::kJointRefused;
	// The joint is made with null user data because its wrapper needs the joint's pointer first.
	// The two are linked further down, once the joint is known to exist.
	b2Joint* joint = world->GetKit()->CreateJoint( spec, nullptr, error );
	if ( ! joint )
	{
		switch ( error )
		{
			case PhysicsKit::kJointZeroAxis:
				LumoraLuaError( L, "physics.newJoint() requires a non-zero axis for a '%s' joint", name );
				break;
			case PhysicsKit::kJointZeroRatio:
				LumoraLuaError( L, "physics.newJoint() requires a pulley ratio other than 0" );
				break;
			case PhysicsKit::kJointBadGear:
				LumoraLuaError( L, "physics.newJoint() requires arguments 4 and 5 of a 'gear' joint to be existing 'pivot' or 'piston' joints" );
				break;
			default:
				LumoraLuaError( L, "physics.newJoint() cannot make a '%s' joint from these values", name );
				break;
		}
		return 0;
	}
	// The joint's userdata is the answer: made on the caller's stack, which is a coroutine's
	// when a coroutine calls.
	Runtime* runtime = LuaContext::GetRuntime( L );
	// The link runs both ways: the wrapper holds the joint and the joint holds the wrapper.
	// Whichever goes first must clear the other's side, the joint through JointDestroyed and the
	// Lua object through JointGC.
	PhysicsKit::SetUserData( joint, new UserdataWrapper( L, runtime->VMContext()->GetHandle(), joint, kJointMetatable ) );
	return 1;
}

void
LuaLibPhysics::JointDestroyed( void* userData )
{
	// The wrapper is emptied but not deleted, as Lua's userdata still points to it and JointGC
	// deletes it later. userData has to be a live wrapper, since it is used without a test.
	static_cast< UserdataWrapper* >( userData )->SetObject( nullptr );
}

void
LuaLibPhysics::InitializeJointMetatable( lua_State* L )
{
	luaL_newmetatable( L, kJointMetatable );
	lua_createtable( L, kKeyCount, 0 );
	// Each key gets a closure, even those that answer plain values, so that slot i + 1 always
	// matches row i. For getAnchorB, row 1, the upvalue is 1 and the slot is 2.
	for ( int i = 0; i < kKeyCount; ++i )
	{
		lua_pushinteger( L, i );
		lua_pushcclosure( L, &KeyFunction, 1 );
		lua_rawseti( L, -2, i + 1 );
	}
	// This takes the function table off the stack and makes it the upvalue of __index, where
	// JointIndex fetches its functions. The metatable is then on top again, which the -2 in the
	// next call counts on.
	lua_pushcclosure( L, &JointIndex, 1 );
	lua_setfield( L, -2, "__index" );
	lua_pushcfunction( L, &JointNewIndex );
	lua_setfield( L, -2, "__newindex" );
	lua_pushcfunction( L, &JointGC );
	lua_setfield( L, -2, "__gc" );
	Lua::GuardFinalizer( L, -1, kJointMetatable );
	// The stack is left as it was found; luaL_newmetatable has kept the metatable in the registry
	// under its name.
	lua_pop( L, 1 );
}

} // namespace Rtt
