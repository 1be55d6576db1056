/*
 * Carries values between the Lua stack and NativeValue in both directions, and offers the same
 * conversions to C callers through opaque pointers. On the way out of Lua, ToValueOnPath picks a
 * form by Lua type and hands plain tables to DictionaryOnPath, which calls it back for their keys
 * and values while one Path records the tables still open. On the way in, PushLuaValue recurses
 * through PushArray and PushTable over native containers. The C functions at the end add null
 * checks and heap ownership around these conversions. Nothing is kept between calls.
 */
#include "Lua/Rtt_LumoraLuaObjC.h"

#include "File/Rtt_ExternalString.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <fstream>
#include <iterator>
#include <vector>

namespace Rtt
{

namespace
{

// Tables on the way down from the table being converted: a table met again is left out.
typedef std::vector< const void* > Path;

// Tables nested deeper than this below the one converted are left out, so that no table
// given by a game, however deep, exhausts the native stack on the way down.
const size_t kMaxDepth = 64;

NativeValue ToValueOnPath( lua_State* L, int index, Path& path );

bool
IsFileReference( lua_State* L, int index )
{
	// Both lookups use the same index, so it must be absolute: with -1 the second would search the
	// value pushed by the first. ToValueOnPath normalizes it beforehand.
	lua_getfield( L, index, "filename" );
	lua_getfield( L, index, "baseDir" );
	// Only nil counts as absent, so a field holding false still makes the table a file reference.
	bool answer = ! lua_isnil( L, -2 ) && ! lua_isnil( L, -1 );
	lua_pop( L, 2 );
	return answer;
}

NativeValue
FileReferenceValue( lua_State* L, int index )
{
	bool isImage = false;
	if ( ! LuaLibSystem::PushPathForTable( L, index, isImage ) ) { return NativeValue(); }
	// The path is copied before the pop, because Lua may collect the string once it is off the
	// stack.
	std::string path = lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "";
	lua_pop( L, 1 );
	if ( path.empty() ) { return NativeValue(); }
	std::ifstream in( path, std::ios::binary );
	if ( ! in ) { return NativeValue(); }
	// The extra parentheses around the first iterator keep this from being parsed as a function
	// declaration. A file of no bytes gives empty data, not null.
	std::string bytes( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() );
	if ( in.bad() ) { return NativeValue(); }
	return NativeValue::Data( bytes, isImage );
}

NativeValue
DictionaryOnPath( lua_State* L, int index, Path& path )
{
	// lua_next below runs with further values on the stack, so a relative index would drift;
	// whatever is not a positive stack position is refused.
	if ( index < 1 || ! lua_istable( L, index ) ) { return NativeValue(); }
	const void* table = lua_topointer( L, index );
	// Only the ancestors of this table are on the path. With t.self = t the inner t is left out,
	// while a table s reached through both t.a and t.b is converted twice, once for each.
	for ( const void* p : path )
	{
		if ( p == table ) { return NativeValue(); }
	}
	// The table first converted takes the first place on the path, so one with 64 open ancestors
	// is left out. The four stack slots are the key, the value and the two fields IsFileReference
	// pushes for a nested table.
	if ( path.size() >= kMaxDepth || ! lua_checkstack( L, 4 ) ) { return NativeValue(); }
	path.push_back( table );
	NativeValue dictionary = NativeValue::NewDictionary();
	lua_pushnil( L );
	while ( lua_next( L, index ) )
	{
		int top = lua_gettop( L );
		// The key must reach the next lua_next unchanged. ToValueOnPath calls lua_tolstring only
		// on real strings, so a number key is not turned into a string in place, which would
		// confuse the traversal.
		NativeValue key = ToValueOnPath( L, top - 1, path );
		// A key without a native form, such as a function, ends the pair here, so its value is not
		// converted and no file is read for it.
		NativeValue value = key.IsNull() ? NativeValue() : ToValueOnPath( L, top, path );
		if ( ! value.IsNull() ) { dictionary.Add( key, value ); }
		// Drops the value and leaves the key, from which lua_next continues.
		lua_pop( L, 1 );
	}
	// Paired with the push_back above; otherwise a later sibling that refers to this table again
	// would be taken for a cycle.
	path.pop_back();
	return dictionary;
}

NativeValue
ToValueOnPath( lua_State* L, int index, Path& path )
{
	// The absolute position stays right while the helpers push fields, and DictionaryOnPath
	// accepts no other kind.
	index = Lua::Normalize( L, index );
	switch ( lua_type( L, index ) )
	{
		case LUA_TBOOLEAN:
			return NativeValue::Boolean( 0 != lua_toboolean( L, index ) );
		case LUA_TNUMBER:
			return NativeValue::Number( lua_tonumber( L, index ) );
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring( L, index, &length );
			return NativeValue::String( Rtt_StringWithExternalString( std::string( text, length ).c_str() ) );
		}
		case LUA_TTABLE:
			// This test must come first, since a file reference is also a table and would
			// otherwise become a dictionary of its two fields.
			if ( IsFileReference( L, index ) ) { return FileReferenceValue( L, index ); }
			return DictionaryOnPath( L, index, path );
		default:
			return NativeValue();
	}
}

} // namespace

NativeValue
LumoraLuaObjC::ToValue( lua_State* L, int index )
{
	Path path;
	return ToValueOnPath( L, index, path );
}

// Goes straight to DictionaryOnPath, so a table with filename and baseDir at the top becomes an
// ordinary dictionary here, while ToValue would read the file. File references nested inside it
// are still read.
NativeValue
LumoraLuaObjC::ToDictionary( lua_State* L, int index )
{
	Path path;
	return DictionaryOnPath( L, Lua::Normalize( L, index ), path );
}

void
LumoraLuaObjC::CopyEntries( lua_State* L, const NativeValue& dictionary, int index )
{
	// PushTable passes -1, which would name the pushed value instead of the table as soon as
	// PushLuaValue has run.
	index = Lua::Normalize( L, index );
	if ( ! lua_istable( L, index ) || ! lua_checkstack( L, 3 ) ) { return; }
	for ( const auto& entry : dictionary.GetDictionary() )
	{
		// Number keys are skipped, so a Lua array does not survive a round trip: { 10, 20 }
		// becomes a dictionary with keys 1 and 2, and pushing that gives an empty table.
		if ( NativeValue::kString != entry.first.GetType() ) { continue; }
		// A refused value leaves nothing on the stack, so lua_setfield, which pops one value, may
		// run only after a successful push.
		if ( PushLuaValue( L, entry.second ) )
		{
			lua_setfield( L, index, entry.first.GetString().c_str() );
		}
	}
}

bool
LumoraLuaObjC::PushTable( lua_State* L, const NativeValue& dictionary )
{
	// The count is just a size hint; it includes entries that CopyEntries may skip.
	lua_createtable( L, 0, (int)dictionary.Count() );
	CopyEntries( L, dictionary, -1 );
	return true;
}

bool
LumoraLuaObjC::PushArray( lua_State* L, const NativeValue& array )
{
	bool all = true;
	lua_checkstack( L, 3 );
	lua_createtable( L, (int)array.Count(), 0 );
	int n = 0;
	for ( const NativeValue& element : array.GetArray() )
	{
		// Counts before the push, so a refused element still uses up its position: 5, null, 7
		// gives t[1] = 5 and t[3] = 7, and the answer is false.
		++n;
		if ( PushLuaValue( L, element ) )
		{
			lua_rawseti( L, -2, n );
		}
		else
		{
			all = false;
		}
	}
	return all;
}

bool
LumoraLuaObjC::PushLuaValue( lua_State* L, const NativeValue& value )
{
	// Asked for again at every nesting level, since each open table stays on the stack while its
	// contents are pushed.
	if ( ! lua_checkstack( L, 3 ) ) { return false; }
	switch ( value.GetType() )
	{
		case NativeValue::kString:
			lua_pushlstring( L, value.GetString().data(), value.GetString().size() );
			return true;
		case NativeValue::kBoolean:
			lua_pushboolean( L, value.GetBoolean() );
			return true;
		case NativeValue::kNumber:
			lua_pushnumber( L, value.GetNumber() );
			return true;
		case NativeValue::kArray:
			// The answer of PushArray is dropped on purpose: even with holes the table has been
			// pushed, and true here means that one value is on the stack.
			PushArray( L, value );
			return true;
		case NativeValue::kDictionary:
			return PushTable( L, value );
		default:
			return false;
	}
}

NativeValue NativeValueFromLua( lua_State* L, int index ) { return LumoraLuaObjC::ToValue( L, index ); }
NativeValue NativeDictionaryFromLuaTable( lua_State* L, int index ) { return LumoraLuaObjC::ToDictionary( L, index ); }
void CopyDictionaryEntriesToLuaTable( lua_State* L, const NativeValue& dictionary, int index ) { LumoraLuaObjC::CopyEntries( L, dictionary, index ); }
int PushLuaTableForDictionary( lua_State* L, const NativeValue& dictionary ) { return LumoraLuaObjC::PushTable( L, dictionary ) ? 1 : 0; }
// These int answers count the values pushed, so an array with holes still answers 1.
int PushLuaArrayForArray( lua_State* L, const NativeValue& array ) { LumoraLuaObjC::PushArray( L, array ); return 1; }
int PushLuaValueForNative( lua_State* L, const NativeValue& value ) { return LumoraLuaObjC::PushLuaValue( L, value ) ? 1 : 0; }

} // namespace Rtt

// ----------------------------------------------------------------------------
// The exported C interface.

using Rtt::NativeValue;

namespace
{

// The exported pointer is the address of a NativeValue under another type. Native and Exported are
// plain casts in opposite directions and neither copies nor changes ownership.
NativeValue*
Native( LumoraNativeValue* value )
{
	return reinterpret_cast< NativeValue* >( value );
}

const NativeValue*
Native( const LumoraNativeValue* value )
{
	return reinterpret_cast< const NativeValue* >( value );
}

LumoraNativeValue*
Exported( NativeValue* value )
{
	return reinterpret_cast< LumoraNativeValue* >( value );
}

} // namespace

LumoraNativeValue*
LumoraLuaCreateDictionary( lua_State* L, int index )
{
	if ( ! L ) { return nullptr; }
	NativeValue dictionary = Rtt::NativeDictionaryFromLuaTable( L, index );
	// The local result is moved to the heap so that it outlives this call; the caller has to
	// delete it.
	return dictionary.IsNull() ? nullptr : Exported( new NativeValue( dictionary ) );
}

int
LumoraLuaPushValue( lua_State* L, const LumoraNativeValue* value )
{
	return ( L && value ) ? Rtt::PushLuaValueForNative( L, *Native( value ) ) : 0;
}

LumoraNativeValue*
LumoraNativeValueNew( int type )
{
	// Each kind starts out empty, zero or false; a number outside the enum, such as 7, gives a
	// null pointer.
	switch ( type )
	{
		case LumoraNativeValueNull: return Exported( new NativeValue() );
		case LumoraNativeValueBoolean: return Exported( new NativeValue( NativeValue::Boolean( false ) ) );
		case LumoraNativeValueNumber: return Exported( new NativeValue( NativeValue::Number( 0.0 ) ) );
		case LumoraNativeValueString: return Exported( new NativeValue( NativeValue::String( "" ) ) );
		case LumoraNativeValueData: return Exported( new NativeValue( NativeValue::Data( "" ) ) );
		case LumoraNativeValueArray: return Exported( new NativeValue( NativeValue::NewArray() ) );
		case LumoraNativeValueDictionary: return Exported( new NativeValue( NativeValue::NewDictionary() ) );
		default: return nullptr;
	}
}

LumoraNativeValue*
LumoraNativeValueNewNumber( double number )
{
	return Exported( new NativeValue( NativeValue::Number( number ) ) );
}

LumoraNativeValue*
LumoraNativeValueNewBoolean( int boolean )
{
	return Exported( new NativeValue( NativeValue::Boolean( 0 != boolean ) ) );
}

LumoraNativeValue*
LumoraNativeValueNewString( const char* text, size_t length )
{
	return text ? Exported( new NativeValue( NativeValue::String( std::string( text, length ) ) ) ) : nullptr;
}

LumoraNativeValue*
LumoraNativeValueNewImage( const void* bytes, size_t length )
{
	return bytes ? Exported( new NativeValue( NativeValue::Data( std::string( static_cast< const char* >( bytes ), length ), true ) ) ) : nullptr;
}

void
LumoraNativeValueDelete( LumoraNativeValue* value )
{
	// The cast matters here, as delete needs the real type to run its destructor. Null is allowed
	// and does nothing.
	delete Native( value );
}

int
LumoraNativeValueGetType( const LumoraNativeValue* value )
{
	// The kind goes out as a bare number, so the kinds of NativeValue must keep the values of the
	// C enum, for instance 3 for a string and 6 for a dictionary.
	return value ? (int)Native( value )->GetType() : LumoraNativeValueNull;
}

double
LumoraNativeValueGetNumber( const LumoraNativeValue* value )
{
	if ( ! value ) { return 0.0; }
	const NativeValue* v = Native( value );
	// A boolean can be read as a number too, true as 1.0 and false as 0.0.
	return NativeValue::kBoolean == v->GetType() ? ( v->GetBoolean() ? 1.0 : 0.0 ) : v->GetNumber();
}

const char*
LumoraNativeValueGetString( const LumoraNativeValue* value, size_t* length )
{
	// The length is optional and is set to 0 for a null value. Strings may hold zero bytes, so
	// callers need it to find the real end.
	if ( length ) { *length = value ? Native( value )->GetString().size() : 0; }
	return value ? Native( value )->GetString().c_str() : nullptr;
}

size_t
LumoraNativeValueCount( const LumoraNativeValue* value )
{
	return value ? Native( value )->Count() : 0;
}

const LumoraNativeValue*
LumoraNativeValueGetElement( const LumoraNativeValue* value, size_t position )
{
	if ( ! value ) { return nullptr; }
	const NativeValue* v = Native( value );
	if ( NativeValue::kDictionary == v->GetType() )
	{
		// Positions start at 0: with two entries, 1 is the last valid one and 2 answers null.
		if ( position >= v->GetDictionary().size() ) { return nullptr; }
		return reinterpret_cast< const LumoraNativeValue* >( &v->GetDictionary()[position].second );
	}
	if ( position >= v->GetArray().size() ) { return nullptr; }
	// This is the address of an element inside the container, so the caller must not delete it or
	// use it after the container is gone.
	return reinterpret_cast< const LumoraNativeValue* >( &v->GetArray()[position] );
}

const LumoraNativeValue*
LumoraNativeValueGetKey( const LumoraNativeValue* dictionary, size_t position )
{
	if ( ! dictionary || position >= Native( dictionary )->GetDictionary().size() ) { return nullptr; }
	return reinterpret_cast< const LumoraNativeValue* >( &Native( dictionary )->GetDictionary()[position].first );
}

const LumoraNativeValue*
LumoraNativeValueGetForKey( const LumoraNativeValue* value, const char* key )
{
	if ( ! value || ! key ) { return nullptr; }
	return reinterpret_cast< const LumoraNativeValue* >( Native( value )->Find( std::string( key ) ) );
}

int
LumoraNativeValueAppend( LumoraNativeValue* array, LumoraNativeValue* element )
{
	if ( ! array || ! element || NativeValue::kArray != Native( array )->GetType() ) { return 0; }
	Native( array )->Append( *Native( element ) );
	// The array was given the value, not this heap object, so the object ends here and the
	// caller's pointer is dead once the answer is 1.
	delete Native( element );
	return 1;
}

int
LumoraNativeValueSetForKey( LumoraNativeValue* dictionary, const char* key, LumoraNativeValue* value )
{
	if ( ! dictionary || ! key || ! value || NativeValue::kDictionary != Native( dictionary )->GetType() ) { return 0; }
	Native( dictionary )->Set( std::string( key ), *Native( value ) );
	delete Native( value );
	return 1;
}
