/*
 * Gives Lua its view of a particle emitter: a constructor, the start, stop and pause methods, and
 * reads and writes of the emitter's settings by key. Reads and writes look the key up in one
 * shared hash, and the resulting index picks either a numeric parameter or a named case. Keys not
 * handled here go on to the display object table, whose "_properties" text is merged with the
 * emitter's own. The order of the key enum ties the key list, the hash and both accessors
 * together.
 */
#include "Display/Lua/Proxies/Rtt_EmitterProxyVTable.h"

#include "Core/Rtt_PerfectKeyHash.h"
#include "Core/Rtt_String.h"
#include "Display/Lua/Library/Rtt_LuaLibDisplay.h"
#include "Display/Objects/Rtt_EmitterObject.h"
#include "Display/Objects/Rtt_GroupObject.h"
#include "Display/Rtt_Display.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxy.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <cstring>

namespace Rtt
{

namespace
{

// The keys: absolutePosition, the float parameters (in EmitterObject::Parameter order),
// maxParticles, the methods and the state.
enum
{
	kAbsolutePosition = 0,
	kFirstParameter = 1,
	// The parameters fill the slots from kFirstParameter up to, but not including, this one, so
	// slot 3 is parameter 2. A key added between them would break the range tests and the
	// subtraction in both accessors.
	kMaxParticles = kFirstParameter + EmitterObject::kNumParameters,
	kStart,
	kStop,
	kPause,
	kState,
	kNumEmitterKeys
};

const char* const*
EmitterKeys()
{
	static const char* sKeys[kNumEmitterKeys] = {};
	// Slot 0 doubles as the "already built" mark, which is why absolutePosition is stored last:
	// once it is non-null, the other slots are filled too.
	if ( ! sKeys[0] )
	{
		for ( int i = 0; i < EmitterObject::kNumParameters; ++i )
		{
			sKeys[kFirstParameter + i] = EmitterObject::KeyForParameter( i );
		}
		sKeys[kMaxParticles] = "maxParticles";
		sKeys[kStart] = "start";
		sKeys[kStop] = "stop";
		sKeys[kPause] = "pause";
		sKeys[kState] = "state";
		sKeys[kAbsolutePosition] = "absolutePosition";
	}
	return sKeys;
}

const PerfectKeyHash&
KeyHash()
{
	static const PerfectKeyHash sHash( nullptr, EmitterKeys(), (U32)kNumEmitterKeys );
	return sHash;
}

EmitterObject*
ToEmitter( lua_State* L, int index )
{
	DisplayObject* o = DisplayObjectProxyVTable::ToDisplayObject( L, index );
	// The cast gives null for a display object of another kind, so calling an emitter method on it
	// does nothing.
	return o ? dynamic_cast< EmitterObject* >( o ) : nullptr;
}

int
Start( lua_State* L )
{
	if ( EmitterObject* emitter = ToEmitter( L, 1 ) ) { emitter->Start(); }
	return 0;
}

int
Stop( lua_State* L )
{
	if ( EmitterObject* emitter = ToEmitter( L, 1 ) ) { emitter->Stop(); }
	return 0;
}

int
Pause( lua_State* L )
{
	if ( EmitterObject* emitter = ToEmitter( L, 1 ) ) { emitter->Pause(); }
	return 0;
}

} // namespace

const EmitterProxyVTable&
EmitterProxyVTable::Instance()
{
	static const EmitterProxyVTable sTable;
	return sTable;
}

const LuaProxyVTable&
EmitterProxyVTable::Parent() const
{
	return DisplayObjectProxyVTable::Instance();
}

// Runs as a Lua closure whose first upvalue is the Display pointer. A pending factory that has an
// emitter creator supplies the object; otherwise a plain EmitterObject is made. Leaves one value
// on the stack, or raises a Lua error.
int
EmitterProxyVTable::NewEmitter( lua_State* L )
{
	Display* display = static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	const Display::ObjectFactory* factory = display ? display->TakePendingObjectFactory() : nullptr;
	EmitterObject* emitter = ! display ? nullptr
		: factory && factory->emitter ? factory->emitter( display->GetAllocator() ) : new EmitterObject();
	if ( ! emitter || ! emitter->Initialize( L, *display ) )
	{
		// A texture that cannot be read is warned about and answers nil, as images do;
		// parameters that make no emitter raise.
		const bool named = emitter && ! emitter->GetTextureFileName().empty();
		// The texture name is tested before this call, because the emitter must not be touched
		// once it has been discarded.
		if ( emitter ) { LuaLibDisplay::DiscardObject( *display, emitter ); }
		if ( named )
		{
			lua_pushnil( L );
			return 1;
		}
		return luaL_error( L, "ERROR: invalid EmitterObject" );
	}
	return LuaLibDisplay::InsertAndPushObject( L, *display, emitter, nullptr );
}

int
EmitterProxyVTable::ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const
{
	if ( ! key ) { return 0; }
	EmitterObject* emitter = dynamic_cast< EmitterObject* >( const_cast< MLuaProxyable* >( &object ) );
	if ( ! emitter ) { return 0; }

	const S32 index = KeyHash().Lookup( key );
	if ( index >= kFirstParameter && index < kMaxParticles )
	{
		lua_pushnumber( L, emitter->GetParameter( index - kFirstParameter ) );
		return 1;
	}
	switch ( index )
	{
		case kAbsolutePosition:
		{
			// Reads as the group's proxy table, or as false when there is no group or the group
			// has no proxy.
			GroupObject* group = emitter->GetAbsolutePositionGroup();
			LuaProxy* proxy = group ? group->GetProxy() : nullptr;
			if ( proxy ) { proxy->PushTable( L ); }
			else { lua_pushboolean( L, 0 ); }
			return 1;
		}
		case kMaxParticles: lua_pushinteger( L, emitter->GetMaxParticles() ); return 1;
		case kStart: Lua::PushCachedCFunction( L, &Start ); return 1;
		case kStop: Lua::PushCachedCFunction( L, &Stop ); return 1;
		case kPause: Lua::PushCachedCFunction( L, &Pause ); return 1;
		case kState: lua_pushstring( L, EmitterObject::GetStateName( emitter->GetState() ) ); return 1;
		default: break;
	}

	const int n = DisplayObjectProxyVTable::ValueForKey( L, object, key, overrideRestriction );
	// The inherited text is on top of the stack here. With own text "a" and inherited text "b" the
	// result is "{ a, b }"; the old string is removed only after it has been copied, so the count
	// in n still holds.
	if ( n > 0 && 0 == strcmp( key, "_properties" ) )
	{
		String own;
		DumpObjectProperties( L, object, const_cast< const char** >( EmitterKeys() ), (U32)kNumEmitterKeys, own );
		const char* inner = lua_tostring( L, -1 );
		lua_pushfstring( L, "{ %s, %s }", own.GetString() ? own.GetString() : "", inner ? inner : "" );
		lua_remove( L, -2 );
	}
	return n;
}

bool
EmitterProxyVTable::SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const
{
	// A null key also leaves emitter null, so the inherited setter handles that case before any
	// lookup.
	EmitterObject* emitter = key ? dynamic_cast< EmitterObject* >( &object ) : nullptr;
	if ( ! emitter ) { return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex ); }

	const S32 index = KeyHash().Lookup( key );
	if ( index >= kFirstParameter && index < kMaxParticles )
	{
		// lua_tonumber yields 0 for a value that is not convertible to a number, so such a write
		// stores 0 and raises nothing.
		emitter->SetParameter( index - kFirstParameter, float( lua_tonumber( L, valueIndex ) ) );
		return true;
	}
	switch ( index )
	{
		case kAbsolutePosition:
		{
			// The table test comes first, so plain booleans and nil skip the proxy calls and end
			// up in the boolean branch below.
			DisplayObject* target = lua_istable( L, valueIndex ) && LuaProxy::IsProxy( L, valueIndex )
				? dynamic_cast< DisplayObject* >( LuaProxy::ToObject( L, valueIndex ) ) : nullptr;
			GroupObject* group = target ? target->AsGroupObject() : nullptr;
			if ( group )
			{
				// A refused group only produces a warning; the key still counts as handled.
				if ( ! emitter->SetAbsolutePositionGroup( group ) )
				{
					LumoraLuaWarning( L, "if '%s' of Emitter Object is set to group object, it has to be one of it's parents", key );
				}
			}
			else
			{
				// Lua truth applies: only nil and false switch it off, while 0 or a table that is
				// not a group counts as true.
				emitter->SetAbsolutePosition( lua_toboolean( L, valueIndex ) );
			}
			return true;
		}
		case kMaxParticles:
		case kStart:
		case kStop:
		case kPause:
		case kState:
			// Returning true claims the key, so the write is dropped silently and does not reach
			// the inherited setter.
			return true; // read-only
		default:
			break;
	}
	return DisplayObjectProxyVTable::SetValueForKey( L, object, key, valueIndex );
}

} // namespace Rtt
