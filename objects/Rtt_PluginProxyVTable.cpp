// Property access of plug-in objects: each kind's property table stands in front of the
// engine table of its kind and brackets every Lua read (method id 6) and write (id 5)
// with the plug-in's callbacks, each callback in a handle scope of its own.
#include "objects/Rtt_PluginObjectClass.h"

#include "Display/Lua/Proxies/Rtt_DisplayObjectProxyVTable.h"
#include "Display/Objects/Rtt_ContainerObject.h"
#include "Display/Objects/Rtt_EmbossedTextObject.h"
#include "Display/Objects/Rtt_EmitterObject.h"
#include "Display/Objects/Rtt_LineObject.h"
#include "Display/Objects/Rtt_ShapeObject.h"
#include "Display/Objects/Rtt_SnapshotObject.h"
#include "Display/Objects/Rtt_SpriteObject.h"
#include "Display/Objects/Rtt_TextObject.h"
#include "Display/Lua/Proxies/Rtt_EmitterProxyVTable.h"
#include "Display/Lua/Proxies/Rtt_ShapeProxyVTable.h"
#include "Display/Lua/Proxies/Rtt_SpriteProxyVTable.h"
#include "Display/Lua/Proxies/Rtt_TextProxyVTable.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaProxyVTable.h"

namespace Rtt
{

namespace PluginCall
{

// Copies the first six floats of the matrix data in the order the matrix stores them, so out must
// have room for six.
void
CopyMatrix( const Matrix& m, float out[6] )
{
	memcpy( out, m.Data(), 6 * sizeof( float ) );
}

void
SetMatrix( Matrix& m, const float values[6] )
{
	m.Set( values[0], values[1], values[2], values[3], values[4], values[5] );
}

namespace
{

// Carries the arguments of one finalize callback through Lua as a single light userdata. It lives
// on the stack of Finalize, so the pointer holds only until that call returns.
struct FinalizeCall
{
	DisplayObject* self;
	LumoraObjectPlainCallback callback;
	void* userData;
};

int
CallFinalize( lua_State* L )
{
	const FinalizeCall* call = static_cast< const FinalizeCall* >( lua_touserdata( L, 1 ) );
	Alone( call->self, [&]( LumoraObjectHandle h ) { call->callback( h, call->userData ); } );
	return 0;
}

} // namespace

// Runs the callback as a Lua C function with one argument and no results, instead of calling it
// directly, so that it executes inside the call that Lua::DoCall makes.
void
Finalize( lua_State* L, DisplayObject* self, LumoraObjectPlainCallback callback, void* userData )
{
	FinalizeCall call = { self, callback, userData };
	lua_pushcfunction( L, &CallFinalize );
	lua_pushlightuserdata( L, &call );
	Lua::DoCall( L, 1, 0 );
}

const ObjectHandleKind&
RendererKind()
{
	return GetRendererHandleKind();
}

} // namespace PluginCall

namespace
{

// The engine table that kind wraps. A snapshot wraps the shape table, not its own.
const LuaProxyVTable&
Wrapped( int kind )
{
	switch ( kind )
	{
		case kPluginContainer:
		case kPluginGroup: return GroupProxyVTable::Instance();
		case kPluginEmbossedText: return EmbossedTextProxyVTable::Instance();
		case kPluginEmitter: return EmitterProxyVTable::Instance();
		case kPluginLine: return LineProxyVTable::Instance();
		case kPluginSprite: return SpriteProxyVTable::Instance();
		case kPluginText: return TextProxyVTable::Instance();
		// Circles, meshes, polygons, snapshots and the image and rectangle kinds all land here.
		default: return ShapeProxyVTable::Instance();
	}
}

// The plug-in fields of a proxied object of kind Kind (only such objects answer this
// table) whose plug-in still takes part in its property access (not after its finalize
// callback), or null.
template < int Kind >
PluginObjectFields*
Intercepting( const MLuaProxyable& object, DisplayObject*& self )
{
	// The casts are unchecked, so an object of another kind would be misread. The const is dropped
	// because the callbacks take a handle to a mutable object. self is set even when the answer is
	// null.
	self = static_cast< DisplayObject* >( const_cast< MLuaProxyable* >( &object ) );
	PluginKindObject< Kind >* plugin = static_cast< PluginKindObject< Kind >* >( self );
	return plugin->fFinalized ? nullptr : plugin;
}

template < int Kind >
class PluginProxyVTable : public LuaProxyVTable
{
	public:
		static const PluginProxyVTable& Instance()
		{
			static const PluginProxyVTable sTable;
			return sTable;
		}

		// count is the running number of values pushed for Lua: the before callback may set it,
		// the engine read adds to it, and the after callback may still change it before it is
		// returned.
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool overrideRestriction ) const override
		{
			const LuaProxyVTable& wrapped = Wrapped( Kind );
			DisplayObject* self = nullptr;
			const PluginObjectFields* fields = Intercepting< Kind >( object, self );
			if ( ! fields ) { return wrapped.ValueForKey( L, object, key, overrideRestriction ); }

			PropertyRecord record;
			ObjectMethodStream::Read( fields->fStream, kLumoraObjectValueForKey, record );
			int count = 0;
			auto call = [&]( LumoraObjectCallback callback )
			{
				PluginCall::Alone( self, [&]( LumoraObjectHandle h )
				{
					reinterpret_cast< LumoraObjectReadCallback >( callback )( h, fields->fUserData, L, key, &count );
				} );
			};
			if ( record.before )
			{
				call( record.before );
				// A before callback that sets count to 1 normally ends the read with its own
				// value. With continueOnlyIfPushed the test flips: count 0 ends the read and 1
				// goes on. alwaysContinue overrides both.
				const bool ends = record.continueOnlyIfPushed ? 0 == count : 0 != count;
				if ( ! record.alwaysContinue && ends ) { return count; }
			}
			// Adding keeps what the before callback pushed: 1 from it and 1 from the engine table
			// make 2. With skipBase the count stays as it was.
			if ( ! record.skipBase ) { count += wrapped.ValueForKey( L, object, key, overrideRestriction ); }
			if ( record.after ) { call( record.after ); }
			return count;
		}

		// Here result is a flag and not a count: nonzero means the write was handled.
		bool SetValueForKey( lua_State* L, MLuaProxyable& object, const char key[], int valueIndex ) const override
		{
			const LuaProxyVTable& wrapped = Wrapped( Kind );
			DisplayObject* self = nullptr;
			const PluginObjectFields* fields = Intercepting< Kind >( object, self );
			if ( ! fields ) { return wrapped.SetValueForKey( L, object, key, valueIndex ); }

			PropertyRecord record;
			ObjectMethodStream::Read( fields->fStream, kLumoraObjectSetValueForKey, record );
			int result = 0;
			auto call = [&]( LumoraObjectCallback callback )
			{
				PluginCall::Alone( self, [&]( LumoraObjectHandle h )
				{
					reinterpret_cast< LumoraObjectWriteCallback >( callback )( h, fields->fUserData, L, key, valueIndex,
						&result );
				} );
			};
			if ( record.before )
			{
				call( record.before );
				// A handled write stops here, so neither the engine table nor the after callback
				// sees it.
				if ( ! record.alwaysContinue && 0 != result ) { return true; }
			}
			// The engine's answer replaces the flag instead of adding to it: if the before
			// callback set 1 under alwaysContinue and the engine table refuses the key, the after
			// callback starts from 0. With skipBase the earlier flag survives.
			if ( ! record.skipBase ) { result = wrapped.SetValueForKey( L, object, key, valueIndex ) ? 1 : 0; }
			if ( record.after ) { call( record.after ); }
			return 0 != result;
		}

		const LuaProxyVTable& Parent() const override { return Wrapped( Kind ); }

		virtual const LuaProxyVTable& Self() const { return Instance(); }
};

template < int... Kinds >
const LuaProxyVTable&
InstanceOf( int kind, std::integer_sequence< int, Kinds... > )
{
	// The kinds expand in order from 0, so each table sits at the index equal to its kind. The
	// index is not checked: kind must be from 0 to kPluginKindCount - 1.
	static const LuaProxyVTable* const kTables[] = { &PluginProxyVTable< Kinds >::Instance()... };
	return *kTables[kind];
}

} // namespace

const LuaProxyVTable&
PluginProxyVTableInstance( int kind )
{
	return InstanceOf( kind, std::make_integer_sequence< int, kPluginKindCount >() );
}

} // namespace Rtt
