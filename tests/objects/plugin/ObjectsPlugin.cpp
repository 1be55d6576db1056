// A plug-in built as a shared object that makes display objects through the exported
// plug-in object interface, with method lists described from Lua, and logs every callback
// it receives on standard output.
//
// A list description is a Lua array of methods: { id = N, before = B, after = B, skipBase
// = 0/1, stopWhen = 0/1, close = 0/1, alwaysContinue = 0/1, continueOnlyIfPushed = 0/1,
// useCurrentScope = 0/1, callback = B }, where B is true (log only) or a table of what the
// callback does besides logging (see Behaviour). A description may also be a registry
// reference (a number) or one of the strings "null" and "loop".
//
// Log lines: "<object> <id> <before|after|call> <arguments> ud=<user data> live=<0|1>",
// where <object> and <user data> name the tag given to the push (or the one the creation
// callback put in its place), and live tells whether the object handle still resolves.
#include "objects/LumoraObjects.h"
#include "Lua/Rtt_LumoraLibrary.h"
#include "Lua/Rtt_LumoraLua.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

lua_State* sL = nullptr; // the state of the game, for callbacks that run Lua

// What one callback does besides logging.
struct Behaviour
{
	bool present = false;
	bool setResult = false;
	int result = 0; // stored into a result slot or count
	std::string resultFrom; // or the value of this Lua global, read at each call
	bool track = false; // logs whether the handle equals and the last tracked one still resolves
	bool parent = false; // logs whether the object's parent fills a slot reserved now
	bool quiet = false; // no log line
	std::string probe; // handle functions the callback calls and logs (see Probe)
	std::string key; // property callbacks: act only for this key
	bool setBounds = false;
	float bounds[4] = {};
	bool setMatrix = false;
	float matrix[6] = {};
	std::vector< std::string > push; // values pushed by a property read
	int call = LUA_NOREF; // a Lua function called (unprotected) with no arguments
	std::string rename; // creation: the new user data's name
	bool free = false; // finalize: frees the user data
};

struct Tag
{
	std::string name;
	std::map< int, Behaviour > behaviours; // by 2 * id + (after ? 1 : 0)
	const Behaviour* For( int id, bool after ) const
	{
		auto found = behaviours.find( 2 * id + ( after ? 1 : 0 ) );
		return found == behaviours.end() ? nullptr : &found->second;
	}
};

// Tags live until the plug-in is unloaded, except those a finalize callback frees.
std::deque< std::unique_ptr< Tag > > sTags;

Tag*
NewTag( const std::string& name )
{
	sTags.emplace_back( new Tag() );
	sTags.back()->name = name;
	return sTags.back().get();
}

const char*
Phase( bool after )
{
	return after ? "after" : "before";
}

LumoraObjectHandle sTracked = nullptr; // the object handle of the last tracked callback
LumoraObjectHandle sMessaged = nullptr; // the handle the last message callback received
LumoraObjectHandle sOuterSlot = nullptr; // a slot an outer callback reserved ("reserve")
LumoraObjectHandle sParent = nullptr; // the parent handle of the last parent callback

// The handle functions a callback calls on its object handle h, by name; answers what
// they answered, for the log line.
std::string
Probe( const std::string& probe, LumoraObjectHandle h )
{
	std::string out;
	auto add = [&]( const std::string& what, long value ) { out += " " + what + "=" + std::to_string( value ); };
	if ( probe == "slots" )
	{
		int handles = 0;
		for ( int i = 0; i < 8; i++ ) { handles += nullptr != LumoraObjectGetAvailableSlot(); }
		add( "slots", handles );
	}
	else if ( probe == "parent" )
	{
		LumoraObjectHandle slot = LumoraObjectGetAvailableSlot();
		add( "got", LumoraObjectGetParent( h, slot ) );
		add( "parent-live", LumoraObjectInvalidate( slot ) );
		add( "parent-children", LumoraGroupObjectGetNumChildren( slot ) );
		LumoraObjectHandle above = LumoraObjectGetAvailableSlot();
		add( "grandparent-got", LumoraObjectGetParent( slot, above ) );
		add( "grandparent-live", LumoraObjectInvalidate( above ) );
	}
	else if ( probe == "children" )
	{
		const int n = LumoraGroupObjectGetNumChildren( h );
		add( "children", n );
		for ( int i = -1; i <= n; i++ )
		{
			LumoraObjectHandle slot = LumoraObjectGetAvailableSlot();
			const int got = LumoraGroupObjectGetChild( h, i, slot );
			add( "child" + std::to_string( i ), got ? LumoraGroupObjectGetNumChildren( slot ) : -1 );
		}
	}
	else if ( probe == "message" || probe == "message-child" )
	{
		LumoraObjectHandle target = h;
		if ( probe == "message-child" )
		{
			target = LumoraObjectGetAvailableSlot();
			LumoraGroupObjectGetChild( h, 0, target );
		}
		sMessaged = nullptr;
		add( "sent", LumoraObjectSendMessage( target, (void*)1, (void*)2, (void*)3 ) );
		add( "messaged-live", LumoraObjectInvalidate( sMessaged ) );
	}
	else if ( probe == "message-full" )
	{
		while ( LumoraObjectGetAvailableSlot() ) {}
		sMessaged = nullptr;
		add( "sent", LumoraObjectSendMessage( h, (void*)1, (void*)2, (void*)3 ) );
		add( "messaged", nullptr != sMessaged );
	}
	else if ( probe == "messaged" ) { add( "messaged-live", LumoraObjectInvalidate( sMessaged ) ); }
	else if ( probe == "reserve" ) { sOuterSlot = LumoraObjectGetAvailableSlot(); add( "reserved", nullptr != sOuterSlot ); }
	else if ( probe == "outer" ) { add( "outer-slot", LumoraObjectGetParent( h, sOuterSlot ) ); }
	return out;
}

const Behaviour* Find( void* userData, int id, bool after );

void
Log( LumoraObjectHandle handle, void* userData, int id, const char* phase, const std::string& arguments )
{
	const Tag* tag = static_cast< const Tag* >( userData );
	const Behaviour* b = Find( userData, id, 0 == strcmp( phase, "after" ) );
	if ( b && b->quiet ) { return; }
	std::string tracked;
	if ( b && b->track )
	{
		tracked = " same=" + std::to_string( handle == sTracked ) + " old=" + std::to_string( LumoraObjectInvalidate( sTracked ) );
		sTracked = handle;
	}
	if ( b && ! b->probe.empty() ) { tracked += Probe( b->probe, handle ); }
	if ( b && b->parent )
	{
		tracked += " parent=" + std::to_string( LumoraObjectGetParent( handle, LumoraObjectGetAvailableSlot() ) );
	}
	printf( "%s %d %s%s%s ud=%s live=%d%s\n", tag ? tag->name.c_str() : "?", id, phase, arguments.empty() ? "" : " ",
		arguments.c_str(), tag ? tag->name.c_str() : "null", LumoraObjectInvalidate( handle ), tracked.c_str() );
	fflush( stdout );
}

std::string
Format( const char* format, double a, double b = 0, double c = 0, double d = 0 )
{
	char text[160];
	snprintf( text, sizeof( text ), format, a, b, c, d );
	return text;
}

const Behaviour*
Find( void* userData, int id, bool after )
{
	const Tag* tag = static_cast< const Tag* >( userData );
	return tag ? tag->For( id, after ) : nullptr;
}

void
RunLua( const Behaviour* b )
{
	if ( b && LUA_NOREF != b->call && sL )
	{
		lua_rawgeti( sL, LUA_REGISTRYINDEX, b->call );
		lua_call( sL, 0, 0 );
	}
}

void
ApplyResult( const Behaviour* b, int* slot )
{
	if ( ! b ) { return; }
	if ( b->setResult ) { *slot = b->result; }
	if ( ! b->resultFrom.empty() && sL )
	{
		lua_getglobal( sL, b->resultFrom.c_str() );
		if ( lua_isnumber( sL, -1 ) ) { *slot = int( lua_tointeger( sL, -1 ) ); }
		lua_pop( sL, 1 );
	}
}

template < int Id, bool After >
void
Plain( LumoraObjectHandle h, void* ud )
{
	Log( h, ud, Id, Phase( After ), "" );
	RunLua( Find( ud, Id, After ) );
}

template < int Id, bool After >
void
Result( LumoraObjectHandle h, void* ud, int* slot )
{
	Log( h, ud, Id, Phase( After ), Format( "slot=%g", *slot ) );
	const Behaviour* b = Find( ud, Id, After );
	ApplyResult( b, slot );
	RunLua( b );
}

LumoraObjectHandle sRenderer = nullptr; // the renderer handle of the last draw callback

template < bool After >
void
Draw( LumoraObjectHandle h, void* ud, LumoraObjectHandle renderer )
{
	Log( h, ud, kLumoraObjectDraw, Phase( After ), std::string( renderer ? "renderer" : "no-renderer" )
		+ " same-renderer=" + std::to_string( renderer == sRenderer ) );
	sRenderer = renderer;
}

template < int Id, bool After >
void
Matrix( LumoraObjectHandle h, void* ud, float* m )
{
	Log( h, ud, Id, Phase( After ), Format( "m=%g,%g,%g,%g", m[0], m[2], m[4], m[5] ) );
	const Behaviour* b = Find( ud, Id, After );
	if ( b && b->setMatrix ) { memcpy( m, b->matrix, sizeof( b->matrix ) ); }
}

template < bool After >
void
UpdateTransform( LumoraObjectHandle h, void* ud, float* m, int* slot )
{
	Log( h, ud, kLumoraObjectUpdateTransform, Phase( After ), Format( "m=%g,%g slot=%g", m[2], m[5], *slot ) );
	const Behaviour* b = Find( ud, kLumoraObjectUpdateTransform, After );
	if ( b && b->setMatrix ) { memcpy( m, b->matrix, sizeof( b->matrix ) ); }
	ApplyResult( b, slot );
}

template < int Id, bool After >
void
Bounds( LumoraObjectHandle h, void* ud, float* xMin, float* yMin, float* xMax, float* yMax )
{
	Log( h, ud, Id, Phase( After ), Format( "bounds=%g,%g,%g,%g", *xMin, *yMin, *xMax, *yMax ) );
	const Behaviour* b = Find( ud, Id, After );
	if ( b && b->setBounds )
	{
		*xMin = b->bounds[0];
		*yMin = b->bounds[1];
		*xMax = b->bounds[2];
		*yMax = b->bounds[3];
	}
	RunLua( b );
}

template < bool After >
void
Rotate( LumoraObjectHandle h, void* ud, float degrees )
{
	Log( h, ud, kLumoraObjectRotate, Phase( After ), Format( "%g", degrees ) );
	RunLua( Find( ud, kLumoraObjectRotate, After ) );
}

template < bool After >
void
Scale( LumoraObjectHandle h, void* ud, float sx, float sy, int absolute )
{
	Log( h, ud, kLumoraObjectScale, Phase( After ), Format( "%g %g %g", sx, sy, absolute ) );
	RunLua( Find( ud, kLumoraObjectScale, After ) );
}

template < bool After >
void
Translate( LumoraObjectHandle h, void* ud, float dx, float dy )
{
	Log( h, ud, kLumoraObjectTranslate, Phase( After ), Format( "%g %g", dx, dy ) );
	RunLua( Find( ud, kLumoraObjectTranslate, After ) );
}

template < bool After >
void
HitTest( LumoraObjectHandle h, void* ud, float x, float y, int* slot )
{
	Log( h, ud, kLumoraObjectHitTest, Phase( After ), Format( "%g %g slot=%g", x, y, *slot ) );
	ApplyResult( Find( ud, kLumoraObjectHitTest, After ), slot );
}

template < int Id, bool After >
void
Parent( LumoraObjectHandle h, void* ud, lua_State* L, LumoraObjectHandle parent )
{
	Log( h, ud, Id, Phase( After ), Format( "L=%g parent=%g parent-children=%g same-parent=%g", L == sL,
		LumoraObjectInvalidate( parent ), LumoraGroupObjectGetNumChildren( parent ), parent == sParent ) );
	sParent = parent;
	RunLua( Find( ud, Id, After ) );
}

template < bool After >
void
Inserted( LumoraObjectHandle h, void* ud, int fromOutside )
{
	Log( h, ud, kLumoraObjectDidInsertChild, Phase( After ), Format( "%g", fromOutside ) );
}

void
Message( LumoraObjectHandle h, void* ud, void* a, void* b, void* c )
{
	sMessaged = h;
	Log( h, ud, kLumoraObjectOnMessage, "call", Format( "%g %g %g", double( (uintptr_t)a ), double( (uintptr_t)b ),
		double( (uintptr_t)c ) ) );
}

template < bool After >
void
Read( LumoraObjectHandle h, void* ud, lua_State* L, const char* key, int* count )
{
	Log( h, ud, kLumoraObjectValueForKey, Phase( After ), std::string( "key=" ) + ( key ? key : "(null)" )
		+ Format( " count=%g top=%g", *count, lua_gettop( L ) ) );
	const Behaviour* b = Find( ud, kLumoraObjectValueForKey, After );
	if ( ! b || ( ! b->key.empty() && ( ! key || b->key != key ) ) ) { return; }
	for ( const std::string& value : b->push ) { lua_pushstring( L, value.c_str() ); }
	ApplyResult( b, count );
	RunLua( b );
}

template < bool After >
void
Write( LumoraObjectHandle h, void* ud, lua_State* L, const char* key, int valueIndex, int* result )
{
	Log( h, ud, kLumoraObjectSetValueForKey, Phase( After ), std::string( "key=" ) + ( key ? key : "(null)" )
		+ " value=" + ( lua_isstring( L, valueIndex ) ? lua_tostring( L, valueIndex ) : luaL_typename( L, valueIndex ) )
		+ Format( " result=%g", *result ) );
	const Behaviour* b = Find( ud, kLumoraObjectSetValueForKey, After );
	if ( b && ! b->key.empty() && ( ! key || b->key != key ) ) { return; }
	ApplyResult( b, result );
	RunLua( b );
}

void
Finalize( LumoraObjectHandle h, void* ud )
{
	Log( h, ud, kLumoraObjectFinalizeSelf, "call", "" );
	const Behaviour* b = Find( ud, kLumoraObjectFinalizeSelf, false );
	RunLua( b );
	if ( b && b->free )
	{
		for ( auto i = sTags.begin(); i != sTags.end(); ++i )
		{
			if ( i->get() == ud ) { sTags.erase( i ); break; }
		}
	}
}

void
Create( LumoraObjectHandle h, void** ud )
{
	Log( h, *ud, kLumoraObjectCreate, "call", "" );
	const Behaviour* b = Find( *ud, kLumoraObjectCreate, false );
	if ( ! b ) { return; }
	if ( ! b->rename.empty() )
	{
		Tag* renamed = NewTag( b->rename );
		renamed->behaviours = static_cast< Tag* >( *ud )->behaviours;
		*ud = renamed;
	}
	RunLua( b );
}

template < typename F >
LumoraObjectCallback
C( F f )
{
	return reinterpret_cast< LumoraObjectCallback >( f );
}

template < bool A >
LumoraObjectCallback
CallbackFor( int id )
{
	switch ( id )
	{
		case 1: return C( &Draw< A > );
		case 2: return C( &Result< 2, A > );
		case 3: return C( &Result< 3, A > );
		case 4: return C( &Message );
		case 5: return C( &Write< A > );
		case 6: return C( &Read< A > );
		case 7: return C( &Finalize );
		case 8: return C( &Parent< 8, A > );
		case 9: return C( &Plain< 9, A > );
		case 10: return C( &Matrix< 10, A > );
		case 11: return C( &Bounds< 11, A > );
		case 12: return C( &Bounds< 12, A > );
		case 13: return C( &HitTest< A > );
		case 14: return C( &Create );
		case 15: return C( &Plain< 15, A > );
		case 16: return C( &Parent< 16, A > );
		case 17: return C( &Rotate< A > );
		case 18: return C( &Scale< A > );
		case 19: return C( &Translate< A > );
		case 20: return C( &UpdateTransform< A > );
		case 21: return C( &Plain< 21, A > );
		case 22: return C( &Inserted< A > );
		case 23: return C( &Plain< 23, A > );
		default: return nullptr;
	}
}

unsigned
Field( lua_State* L, int index, const char* name )
{
	lua_getfield( L, index, name );
	const unsigned value = lua_toboolean( L, -1 ) ? ( lua_isnumber( L, -1 ) ? unsigned( lua_tointeger( L, -1 ) ) : 1u ) : 0u;
	lua_pop( L, 1 );
	return value;
}

void
ReadFloats( lua_State* L, int index, const char* name, float* out, int n, bool& set )
{
	lua_getfield( L, index, name );
	if ( lua_istable( L, -1 ) )
	{
		set = true;
		for ( int i = 0; i < n; i++ )
		{
			lua_rawgeti( L, -1, i + 1 );
			out[i] = float( lua_tonumber( L, -1 ) );
			lua_pop( L, 1 );
		}
	}
	lua_pop( L, 1 );
}

// The callback described by field name of the method table at index (null when absent),
// with its behaviour recorded in tag.
LumoraObjectCallback
ReadCallback( lua_State* L, int index, const char* name, int id, bool after, Tag& tag )
{
	lua_getfield( L, index, name );
	LumoraObjectCallback callback = nullptr;
	if ( lua_toboolean( L, -1 ) )
	{
		callback = after ? CallbackFor< true >( id ) : CallbackFor< false >( id );
		Behaviour& b = tag.behaviours[2 * id + ( after ? 1 : 0 )];
		b.present = true;
		if ( lua_istable( L, -1 ) )
		{
			const int t = lua_gettop( L );
			lua_getfield( L, t, "result" );
			if ( lua_type( L, -1 ) == LUA_TNUMBER )
			{
				b.setResult = true;
				b.result = int( lua_tointeger( L, -1 ) );
			}
			else if ( lua_type( L, -1 ) == LUA_TSTRING ) { b.resultFrom = lua_tostring( L, -1 ); }
			lua_pop( L, 1 );
			b.track = 0 != Field( L, t, "track" );
			b.parent = 0 != Field( L, t, "parent" );
			b.quiet = 0 != Field( L, t, "quiet" );
			lua_getfield( L, t, "probe" );
			if ( lua_isstring( L, -1 ) ) { b.probe = lua_tostring( L, -1 ); }
			lua_pop( L, 1 );
			lua_getfield( L, t, "key" );
			if ( lua_isstring( L, -1 ) ) { b.key = lua_tostring( L, -1 ); }
			lua_pop( L, 1 );
			ReadFloats( L, t, "bounds", b.bounds, 4, b.setBounds );
			ReadFloats( L, t, "matrix", b.matrix, 6, b.setMatrix );
			lua_getfield( L, t, "push" );
			for ( int i = 1; lua_istable( L, -1 ) && i <= (int)lua_objlen( L, -1 ); i++ )
			{
				lua_rawgeti( L, -1, i );
				b.push.push_back( lua_tostring( L, -1 ) ? lua_tostring( L, -1 ) : "" );
				lua_pop( L, 1 );
			}
			lua_pop( L, 1 );
			lua_getfield( L, t, "call" );
			if ( lua_isfunction( L, -1 ) ) { b.call = luaL_ref( L, LUA_REGISTRYINDEX ); } else { lua_pop( L, 1 ); }
			lua_getfield( L, t, "rename" );
			if ( lua_isstring( L, -1 ) ) { b.rename = lua_tostring( L, -1 ); }
			lua_pop( L, 1 );
			b.free = 0 != Field( L, t, "free" );
		}
	}
	lua_pop( L, 1 );
	return callback;
}

// One list record of any form: the head and 32 description bytes.
struct Record
{
	LumoraObjectMethod head;
	unsigned char description[32];
};

// The method list described by the table at index; records live in list. Answers the
// first record, or null for an empty description.
const LumoraObjectMethod*
ReadList( lua_State* L, int index, Tag& tag, std::vector< Record >& list )
{
	const int n = (int)lua_objlen( L, index );
	list.assign( size_t( n ), Record() );
	for ( int i = 0; i < n; i++ )
	{
		lua_rawgeti( L, index, i + 1 );
		const int m = lua_gettop( L );
		Record& r = list[size_t( i )];
		r.head.next = i + 1 < n ? &list[size_t( i ) + 1].head : nullptr;
		r.head.method = uint16_t( Field( L, m, "id" ) );
		const int id = r.head.method;
		LumoraObjectCallback first = ReadCallback( L, m, id == 4 || id == 7 || id == 14 ? "callback" : "before", id, false, tag );
		LumoraObjectCallback second = ReadCallback( L, m, "after", id, true, tag );
		uint32_t flags[4] = { Field( L, m, "skipBase" ), 0, 0, 0 };
		if ( id == 4 ) { flags[0] = Field( L, m, "useCurrentScope" ); }
		else if ( id == 5 || id == 6 )
		{
			flags[1] = Field( L, m, "alwaysContinue" );
			flags[2] = Field( L, m, "continueOnlyIfPushed" );
		}
		else if ( id == 2 || id == 3 || id == 13 || id == 20 )
		{
			flags[1] = Field( L, m, "stopWhen" );
			flags[2] = Field( L, m, "close" );
		}
		else { flags[1] = Field( L, m, "close" ); }
		memcpy( r.description, &first, 8 );
		if ( id == 4 ) { memcpy( r.description + 8, flags, 8 ); }
		else if ( id != 7 && id != 14 )
		{
			memcpy( r.description + 8, &second, 8 );
			memcpy( r.description + 16, flags, 16 );
		}
		// "tail": bytes 24 to 31 of the description, which a bookend form never copies.
		if ( Field( L, m, "tail" ) ) { memset( r.description + 24, 0xAB, 8 ); }
		lua_pop( L, 1 );
	}
	return n ? &list[0].head : nullptr;
}

// build( description ): the registry reference LumoraObjectsBuildMethodStream answers.
int
Build( lua_State* L )
{
	sL = L;
	std::vector< Record > list;
	Tag* tag = NewTag( "build" );
	const LumoraObjectMethod* first = nullptr;
	if ( lua_istable( L, 1 ) ) { first = ReadList( L, 1, *tag, list ); }
	else if ( lua_isstring( L, 1 ) && 0 == strcmp( lua_tostring( L, 1 ), "loop" ) )
	{
		list.assign( 2, Record() );
		list[0].head.method = 1;
		list[0].head.next = &list[1].head;
		list[1].head.method = 2;
		list[1].head.next = &list[0].head;
		first = &list[0].head;
	}
	const int top = lua_gettop( L );
	const int ref = LumoraObjectsBuildMethodStream( L, first );
	lua_pushinteger( L, ref );
	lua_pushinteger( L, lua_gettop( L ) - 1 - top );
	return 2;
}

// bytes( ref ): the stream's bytes as hexadecimal pairs.
int
Bytes( lua_State* L )
{
	lua_rawgeti( L, LUA_REGISTRYINDEX, int( luaL_checkinteger( L, 1 ) ) );
	const unsigned char* p = static_cast< const unsigned char* >( lua_touserdata( L, -1 ) );
	std::string hex;
	for ( size_t i = 0; p && i < lua_objlen( L, -1 ); i++ )
	{
		char pair[3];
		snprintf( pair, sizeof( pair ), "%02X", p[i] );
		hex += pair;
	}
	lua_pushstring( L, hex.c_str() );
	return 1;
}

// The streams' behaviours for objects pushed with a reference: kept by reference number.
std::map< int, Tag* > sBuilt;

// push( kind, name, description, ... ): pushes an object of kind (the export's suffix)
// tagged name, described by a method list table or a registry reference, with the
// remaining values as the constructor's arguments. Answers the push's result, the
// number of values it left and the object.
int
Push( lua_State* L )
{
	sL = L;
	static const struct { const char* kind; int ( *push )( lua_State*, void*, const LumoraObjectPushParams* ); } kKinds[] =
	{
		{ "Circle", LumoraObjectsPushCircle }, { "Container", LumoraObjectsPushContainer },
		{ "EmbossedText", LumoraObjectsPushEmbossedText }, { "Emitter", LumoraObjectsPushEmitter },
		{ "Group", LumoraObjectsPushGroup }, { "Image", LumoraObjectsPushImage },
		{ "ImageRect", LumoraObjectsPushImageRect }, { "Line", LumoraObjectsPushLine },
		{ "Mesh", LumoraObjectsPushMesh }, { "Polygon", LumoraObjectsPushPolygon }, { "Rect", LumoraObjectsPushRect },
		{ "RoundedRect", LumoraObjectsPushRoundedRect }, { "Snapshot", LumoraObjectsPushSnapshot },
		{ "Sprite", LumoraObjectsPushSprite }, { "Text", LumoraObjectsPushText },
	};
	const char* kind = luaL_checkstring( L, 1 );
	int ( *push )( lua_State*, void*, const LumoraObjectPushParams* ) = nullptr;
	for ( const auto& k : kKinds )
	{
		if ( 0 == strcmp( k.kind, kind ) ) { push = k.push; }
	}
	if ( ! push ) { return luaL_error( L, "unknown kind %s", kind ); }

	Tag* tag = NewTag( luaL_checkstring( L, 2 ) );
	std::vector< Record > list;
	LumoraObjectPushParams params = {};
	if ( lua_isnumber( L, 3 ) )
	{
		params.useRef = 1;
		params.source.ref = int32_t( lua_tointeger( L, 3 ) );
		auto built = sBuilt.find( params.source.ref );
		if ( built != sBuilt.end() ) { tag->behaviours = built->second->behaviours; }
	}
	else if ( lua_istable( L, 3 ) ) { params.source.methods = ReadList( L, 3, *tag, list ); }
	lua_remove( L, 1 );
	lua_remove( L, 1 );
	lua_remove( L, 1 );
	const int result = push( L, tag, &params );
	const int left = lua_gettop( L );
	lua_pushinteger( L, result );
	lua_pushinteger( L, left );
	if ( left > 0 ) { lua_pushvalue( L, 1 ); } else { lua_pushnil( L ); }
	return 3;
}

// share( description ): as build, and remembers the description's behaviours for pushes
// made with the reference.
int
Share( lua_State* L )
{
	Build( L );
	const int ref = int( lua_tointeger( L, -2 ) );
	sBuilt[ref] = sTags.back().get();
	lua_pop( L, 1 );
	return 1;
}

// outside(): the six handle functions called outside every callback, with a handle that
// a callback of the log kept: each answers 0.
int
Outside( lua_State* L )
{
	LumoraObjectHandle slot = LumoraObjectGetAvailableSlot();
	lua_pushinteger( L, nullptr != slot );
	lua_pushinteger( L, LumoraObjectInvalidate( sTracked ) );
	lua_pushinteger( L, LumoraObjectGetParent( sTracked, slot ) );
	lua_pushinteger( L, LumoraGroupObjectGetChild( sTracked, 0, slot ) );
	lua_pushinteger( L, LumoraGroupObjectGetNumChildren( sTracked ) );
	lua_pushinteger( L, LumoraObjectSendMessage( sTracked, nullptr, nullptr, nullptr ) );
	return 6;
}

// forge( "table" | size ): a registry reference to a value that carries the stream
// metatable (made by an earlier build) without being a stream: a table, or a full userdata
// of size bytes that all hold 23.
int
Forge( lua_State* L )
{
	if ( lua_isnumber( L, 1 ) )
	{
		const size_t size = size_t( lua_tointeger( L, 1 ) );
		memset( lua_newuserdata( L, size ), 23, size );
	}
	else { lua_newtable( L ); }
	luaL_getmetatable( L, "LumoraObjectsStream" );
	lua_setmetatable( L, -2 );
	lua_pushinteger( L, luaL_ref( L, LUA_REGISTRYINDEX ) );
	return 1;
}

// ref( value ): a registry reference to value. unref( ref ): releases it.
int
Ref( lua_State* L )
{
	lua_settop( L, 1 );
	lua_pushinteger( L, luaL_ref( L, LUA_REGISTRYINDEX ) );
	return 1;
}

int
Unref( lua_State* L )
{
	luaL_unref( L, LUA_REGISTRYINDEX, int( luaL_checkinteger( L, 1 ) ) );
	return 0;
}

} // namespace

extern "C" __attribute__(( visibility( "default" ) )) int
luaopen_plugin_objtest( lua_State* L )
{
	static const luaL_Reg kFunctions[] =
	{
		{ "build", &Build },
		{ "share", &Share },
		{ "bytes", &Bytes },
		{ "forge", &Forge },
		{ "push", &Push },
		{ "ref", &Ref },
		{ "outside", &Outside },
		{ "unref", &Unref },
		{ nullptr, nullptr },
	};
	sL = L;
	return LumoraLibraryNew( L, "plugin.objtest", "com.example", 1, 1, kFunctions, nullptr );
}
