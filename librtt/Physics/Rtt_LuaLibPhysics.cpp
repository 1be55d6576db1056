/*
 * Builds the Lua library "physics", whose functions check their arguments and pass them on to the
 * physics world of the calling Lua state. Settings kept by the world itself can be changed before
 * physics.start(), while functions that need the kit go through StartedWorld, or through
 * UnlockedWorld when they must not run during a step. Both log an error and answer null, so a
 * caller only has to test the pointer. Open registers the functions defined here together with
 * those for bodies, joints, queries and particles, which are declared elsewhere.
 */
#include "Physics/Rtt_LuaLibPhysics.h"

#include "Physics/Rtt_ParticleSystemObject.h"

#include "Display/Rtt_Display.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Core/Rtt_NumberConversion.h"
#include "Physics/Rtt_PhysicsContactListener.h"
#include "Physics/Rtt_PhysicsKit.h"
#include "Physics/Rtt_PhysicsWorld.h"
#include "Runtime/Rtt_Runtime.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Rtt
{

namespace
{

const double kPi = 3.141592653589793;

// 1
int
Start( lua_State* L )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// An absent argument reads as false, so physics.start() and physics.start( false ) are the
	// same call.
	if ( world ) { world->StartWorld( LuaContext::GetRuntime( L ), lua_toboolean( L, 1 ) ); }
	return 0;
}

// 2
int
Pause( lua_State* L )
{
	// Needs a started world but not an unlocked one, so a collision listener may pause the
	// simulation.
	if ( PhysicsWorld* world = LuaLibPhysics::StartedWorld( L, "physics.pause()" ) ) { world->PauseWorld(); }
	return 0;
}

// 3
int
Stop( lua_State* L )
{
	// Stopping is refused during a step. Lua receives true only when StopWorld was called, and
	// false when the world was locked or not started.
	PhysicsWorld* world = LuaLibPhysics::UnlockedWorld( L, "physics.stop()" );
	if ( world ) { world->StopWorld(); }
	lua_pushboolean( L, nullptr != world );
	return 1;
}

// 4
int
SetGravity( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) || ! lua_isnumber( L, 2 ) )
	{
		LumoraLuaError( L, "physics.setGravity() requires 2 parameters (number, number)" );
		return 0;
	}
	PhysicsWorld* world = LuaLibPhysics::StartedWorld( L, "physics.setGravity()" );
	// The values go to the kit as given, without the pixels-per-metre scale. The kit may still
	// turn down numbers that passed the type test, and then the same message is used.
	if ( world && ! world->GetKit()->SetGravity( (float)lua_tonumber( L, 1 ), (float)lua_tonumber( L, 2 ) ) )
	{
		LumoraLuaError( L, "physics.setGravity() requires 2 parameters (number, number)" );
	}
	return 0;
}

// 5
int
GetGravity( lua_State* L )
{
	PhysicsWorld* world = LuaLibPhysics::StartedWorld( L, "physics.getGravity()" );
	// Without a started world Lua gets no results at all, so both variables of an assignment
	// become nil.
	if ( ! world ) { return 0; }
	PhysicsKit::Vec2 g = world->GetKit()->GetGravity();
	lua_pushnumber( L, g.x );
	lua_pushnumber( L, g.y );
	return 2;
}

// 6
int
SetReportCollisionsInContentCoordinates( lua_State* L )
{
	// Requires a real boolean: nil or 1 is an error here, whereas setDebugErrorsEnabled goes by
	// the truth of whatever it is given.
	if ( ! lua_isboolean( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setReportCollisionsInContentCoordinates() requires 1 parameter (boolean)" );
		return 0;
	}
	if ( PhysicsWorld* world = PhysicsWorld::FromState( L ) )
	{
		world->SetReportCollisionsInContentCoordinates( lua_toboolean( L, 1 ) );
	}
	return 0;
}

// 7
int
GetReportCollisionsInContentCoordinates( lua_State* L )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// The && makes a missing world read as false instead of being dereferenced.
	lua_pushboolean( L, world && world->GetReportCollisionsInContentCoordinates() );
	return 1;
}

// 8
int
SetDebugErrorsEnabled( lua_State* L )
{
	if ( PhysicsWorld* world = PhysicsWorld::FromState( L ) ) { world->SetDebugErrorsEnabled( lua_toboolean( L, 1 ) ); }
	return 0;
}

// 9
int
GetDebugErrorsEnabled( lua_State* L )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	lua_pushboolean( L, world && world->GetDebugErrorsEnabled() );
	return 1;
}

// 13
int
SetAverageCollisionPositions( lua_State* L )
{
	if ( ! lua_isboolean( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setAverageCollisionPositions() requires 1 parameter (boolean)" );
		return 0;
	}
	if ( PhysicsWorld* world = PhysicsWorld::FromState( L ) ) { world->SetAverageCollisionPositions( lua_toboolean( L, 1 ) ); }
	return 0;
}

// 14
int
GetAverageCollisionPositions( lua_State* L )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	lua_pushboolean( L, world && world->GetAverageCollisionPositions() );
	return 1;
}

// 15
int
SetScale( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setScale() requires 1 parameter (number)" );
		return 0;
	}
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// The world checks the range and answers false outside it. The scale belongs to the world, so
	// no started simulation is needed.
	if ( world && ! world->SetPixelsPerMeter( (float)lua_tonumber( L, 1 ) ) )
	{
		LumoraLuaError( L, "physics.setScale() requires a number of content units per metre from %g to %g",
			PhysicsWorld::kMinPixelsPerMeter, PhysicsWorld::kMaxPixelsPerMeter );
	}
	return 0;
}

// 20
int
SetDrawMode( lua_State* L )
{
	// Null for an argument that is neither string nor number, hence the test of mode before each
	// strcmp. Such an argument ends in the error branch, like an unknown name.
	const char* mode = lua_tostring( L, 1 );
	U8 value = 0;
	if ( mode && 0 == strcmp( mode, "normal" ) ) { value = Display::kNormalDraw; }
	else if ( mode && 0 == strcmp( mode, "hybrid" ) ) { value = Display::kHybridDraw; }
	else if ( mode && 0 == strcmp( mode, "debug" ) ) { value = Display::kDebugDraw; }
	else
	{
		LumoraLuaError( L, "physics.setDrawMode() parameter must be one of '%s', '%s' or '%s'", "normal", "hybrid", "debug" );
		return 0;
	}
	// The draw mode belongs to the display, not to the physics world, so it can be set before
	// physics.start().
	Runtime* runtime = LuaContext::GetRuntime( L );
	Display* display = runtime ? static_cast< Display* >( runtime->GetDisplay() ) : nullptr;
	if ( display ) { display->SetDrawMode( value ); }
	return 0;
}

// 21
int
SetVelocityIterations( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setVelocityIterations() requires 1 parameter (number)" );
		return 0;
	}
	// lua_isnumber also accepts numeric strings, so "8" arrives here as 8. The count is stored in
	// the world and needs no kit.
	if ( PhysicsWorld* world = PhysicsWorld::FromState( L ) ) { world->SetVelocityIterations( Rtt_ToInt32( lua_tonumber( L, 1 ) ) ); }
	return 0;
}

// 22
int
SetPositionIterations( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setPositionIterations() requires 1 parameter (number)" );
		return 0;
	}
	if ( PhysicsWorld* world = PhysicsWorld::FromState( L ) ) { world->SetPositionIterations( Rtt_ToInt32( lua_tonumber( L, 1 ) ) ); }
	return 0;
}

// 23
int
SetContinuous( lua_State* L )
{
	// Only a missing argument raises this error, which does not return. An explicit nil passes and
	// switches the setting off.
	if ( lua_isnone( L, 1 ) ) { luaL_typerror( L, 1, lua_typename( L, LUA_TBOOLEAN ) ); }
	if ( PhysicsWorld* world = LuaLibPhysics::UnlockedWorld( L, "physics.setContinuous()" ) )
	{
		world->GetKit()->SetContinuous( lua_toboolean( L, 1 ) );
	}
	return 0;
}

// 24
int
SetMKS( lua_State* L )
{
	// The world is tested before the arguments, so a call made too early or during a step answers
	// false without complaining about them.
	PhysicsWorld* world = LuaLibPhysics::UnlockedWorld( L, "physics.setMKS()" );
	if ( ! world )
	{
		lua_pushboolean( L, 0 );
		return 1;
	}
	const char* key = luaL_checkstring( L, 1 );
	lua_Number value = luaL_checknumber( L, 2 );
	int setting = PhysicsKit::SettingForName( key );
	bool done = false;
	if ( setting < 0 )
	{
		LumoraLuaWarning( L, "physics.setMKS() does not support the %s property", key );
	}
	else if ( ! ( done = PhysicsKit::SetSetting( (PhysicsKit::Setting)setting, value ) ) )
	{
		LumoraLuaWarning( L, "physics.setMKS() requires a value of at least 0 for the %s property", key );
	}
	lua_pushboolean( L, done );
	return 1;
}

// 25
int
GetMKS( lua_State* L )
{
	// Reads the setting without asking for a world, so it works before physics.start(). An unknown
	// name gives a warning and 0.
	const char* key = luaL_checkstring( L, 1 );
	int setting = PhysicsKit::SettingForName( key );
	if ( setting < 0 )
	{
		LumoraLuaWarning( L, "physics.getMKS() does not support the %s property", key );
		lua_pushnumber( L, 0 );
		return 1;
	}
	lua_pushnumber( L, PhysicsKit::GetSetting( (PhysicsKit::Setting)setting ) );
	return 1;
}

// toMKS and fromMKS: the conversion of unit, towards metres or back.
int
ConvertMKS( lua_State* L, bool toMKS )
{
	const char* unit = luaL_checkstring( L, 1 );
	lua_Number value = luaL_checknumber( L, 2 );
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// Without a world, 30 content units per metre are assumed, so that conversions still work.
	lua_Number ppm = world ? world->GetPixelsPerMeter() : 30.0;
	if ( 0 == strcasecmp( unit, "length" ) || 0 == strcasecmp( unit, "velocity" ) )
	{
		// Velocity shares the length factor because seconds are the same on both sides. At 30
		// units per metre, 90 becomes 3 towards metres, and 3 becomes 90 on the way back.
		value = toMKS ? value / ppm : value * ppm;
	}
	else if ( 0 == strcasecmp( unit, "angularVelocity" ) )
	{
		// Degrees and radians do not depend on the scale: 180 becomes about 3.1416.
		value = toMKS ? value * kPi / 180.0 : value * 180.0 / kPi;
	}
	else
	{
		LumoraLuaError( L, toMKS ? "physics.toMKS() unit type '%s' not recognized" : "physics.fromMKS() unit type '%s' not recognized", unit );
	}
	lua_pushnumber( L, value );
	return 1;
}

// 26
int
ToMKS( lua_State* L )
{
	return ConvertMKS( L, true );
}

// 27
int
FromMKS( lua_State* L )
{
	return ConvertMKS( L, false );
}

// 28
int
SetTimeStep( lua_State* L )
{
	// Stricter than the lua_isnumber tests of the other setters: a numeric string such as "0.02"
	// is refused.
	if ( LUA_TNUMBER != lua_type( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setTimeStep() requires 1 parameter (number)" );
		return 0;
	}
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	const float step = (float)lua_tonumber( L, 1 );
	// Only warns: the step is handed to the world unchanged below, and the message tells the game
	// which length will count.
	if ( step > PhysicsKit::kMaxTimeStep )
	{
		LumoraLuaWarning( L, "physics.setTimeStep() steps longer than %g s are taken as %g s", PhysicsKit::kMaxTimeStep, PhysicsKit::kMaxTimeStep );
	}
	if ( world ) { world->SetTimeStep( step ); }
	return 0;
}

// 29
int
SetTimeScale( lua_State* L )
{
	if ( ! lua_isnumber( L, 1 ) )
	{
		LumoraLuaError( L, "physics.setTimeScale() requires 1 parameter (number)" );
		return 0;
	}
	const lua_Number scale = lua_tonumber( L, 1 );
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// The condition also does the work: once it has been evaluated, an accepted scale is already
	// stored. On refusal the old scale is kept, which is why the message can print it.
	if ( world && ! world->SetTimeScale( (float)scale ) )
	{
		LumoraLuaWarning( L, "physics.setTimeScale() requires a finite number of at least 0; the time scale stays %g", world->GetTimeScale() );
	}
	else if ( world && world->GetTimeStep() * scale > PhysicsKit::kMaxTimeStep )
	{
		LumoraLuaWarning( L, "physics.setTimeScale() makes steps longer than %g s, which are taken as %g s", PhysicsKit::kMaxTimeStep, PhysicsKit::kMaxTimeStep );
	}
	return 0;
}

// 30
int
GetTimeScale( lua_State* L )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	// Without a world the answer is 1, the scale that leaves time unchanged.
	lua_pushnumber( L, world ? world->GetTimeScale() : 1.0 );
	return 1;
}

} // namespace

// ----------------------------------------------------------------------------

PhysicsWorld*
LuaLibPhysics::StartedWorld( lua_State* L, const char* name )
{
	PhysicsWorld* world = PhysicsWorld::FromState( L );
	if ( ! world || ! world->GetKit() )
	{
		LumoraLuaError( L, "physics.start() must be called before %s", name );
		return nullptr;
	}
	return world;
}

// Adds the lock test to StartedWorld, which has already reported a world that is missing or not
// started, so each failure is logged once. The name given becomes the start of the message.
PhysicsWorld*
LuaLibPhysics::UnlockedWorld( lua_State* L, const char* name )
{
	PhysicsWorld* world = StartedWorld( L, name );
	if ( world && world->IsLocked() )
	{
		LumoraLuaError( L, "%s cannot be called when the world is locked and in the middle of number crunching, such as during a collision event", name );
		return nullptr;
	}
	return world;
}

int
LuaLibPhysics::Open( lua_State* L )
{
	// In the order of the library's function list.
	const luaL_Reg kFunctions[] =
	{
		{ "start", &Start },
		{ "pause", &Pause },
		{ "stop", &Stop },
		{ "setGravity", &SetGravity },
		{ "getGravity", &GetGravity },
		{ "setReportCollisionsInContentCoordinates", &SetReportCollisionsInContentCoordinates },
		{ "getReportCollisionsInContentCoordinates", &GetReportCollisionsInContentCoordinates },
		{ "setDebugErrorsEnabled", &SetDebugErrorsEnabled },
		{ "getDebugErrorsEnabled", &GetDebugErrorsEnabled },
		{ "setAverageCollisionPositions", &SetAverageCollisionPositions },
		{ "getAverageCollisionPositions", &GetAverageCollisionPositions },
		{ "setScale", &SetScale },
		{ "addBody", &LuaLibPhysics::AddBody },
		{ "removeBody", &LuaLibPhysics::RemoveBody },
		{ "setDrawMode", &SetDrawMode },
		{ "setVelocityIterations", &SetVelocityIterations },
		{ "setPositionIterations", &SetPositionIterations },
		{ "setContinuous", &SetContinuous },
		{ "setMKS", &SetMKS },
		{ "getMKS", &GetMKS },
		{ "toMKS", &ToMKS },
		{ "fromMKS", &FromMKS },
		{ "setTimeStep", &SetTimeStep },
		{ "setTimeScale", &SetTimeScale },
		{ "getTimeScale", &GetTimeScale },
		{ "newJoint", &LuaLibPhysics::NewJoint },
		{ "rayCast", &LuaLibPhysics::RayCast },
		{ "reflectRay", &LuaLibPhysics::ReflectRay },
		{ "queryRegion", &LuaLibPhysics::QueryRegion },
		{ "newParticleSystem", &ParticleSystemObject::NewParticleSystem },
		{ nullptr, nullptr }
	};
	// The metatables are set up before the library table is pushed, so that nothing they do to the
	// stack can come between that table and the field set on it below.
	PhysicsContactListener::InitializeContactMetatable( L );
	InitializeJointMetatable( L );
	// Stores the table as the global "physics" and leaves it on top of the stack. The null pair
	// ends the list, so new functions go before it.
	luaL_register( L, "physics", kFunctions );

	int major = 0, minor = 0, revision = 0;
	PhysicsKit::GetVersion( major, minor, revision );
	char version[128];
	// snprintf cuts a text that is too long for the buffer and still ends it with a null.
	snprintf( version, sizeof( version ), "Box2D %d.%d.%d with %s", major, minor, revision, "the Lumora kit adapter" );
	lua_pushstring( L, version );
	// Index -2 is the library table, just below the version string. The call pops the string,
	// which leaves the table on top as the one result.
	lua_setfield( L, -2, "engineVersion" );
	return 1;
}

} // namespace Rtt
