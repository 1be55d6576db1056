// Native dictionaries walked through the exported interface, as a plug-in that forwards a
// Lua table to native code reads it: every entry's key and value by position, in the
// table's order, nested dictionaries the same way.
#include "Lua/Rtt_LumoraLua.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

std::string
KeyText( const LumoraNativeValue* key )
{
	if ( LumoraNativeValueString == LumoraNativeValueGetType( key ) ) { return LumoraNativeValueGetString( key, nullptr ); }
	return "#" + std::to_string( (int)LumoraNativeValueGetNumber( key ) );
}

// "key=value" for every entry, nested dictionaries in braces, sorted by key.
std::string
Walk( const LumoraNativeValue* dictionary )
{
	std::map< std::string, std::string > entries;
	for ( size_t i = 0, n = LumoraNativeValueCount( dictionary ); i < n; ++i )
	{
		const LumoraNativeValue* value = LumoraNativeValueGetElement( dictionary, i );
		std::string text;
		switch ( LumoraNativeValueGetType( value ) )
		{
			case LumoraNativeValueDictionary: text = "{" + Walk( value ) + "}"; break;
			case LumoraNativeValueString: text = LumoraNativeValueGetString( value, nullptr ); break;
			default: text = std::to_string( (int)LumoraNativeValueGetNumber( value ) ); break;
		}
		entries[KeyText( LumoraNativeValueGetKey( dictionary, i ) )] = text;
	}
	std::string all;
	for ( const auto& e : entries ) { all += ( all.empty() ? "" : " " ) + e.first + "=" + e.second; }
	return all;
}

TEST( NativeDictionaryWalk, EveryEntryIsReachedByPosition )
{
	lua_State* L = LumoraLuaNew( 1 );
	ASSERT_NE( nullptr, L );
	ASSERT_EQ( 0, luaL_dostring( L, "return { level = 3, name = 'cave', flags = { hard = true, tries = { 7, 8 } }, f = print }" ) );
	LumoraNativeValue* dictionary = LumoraLuaCreateDictionary( L, -1 );
	ASSERT_NE( nullptr, dictionary );
	EXPECT_EQ( 3u, LumoraNativeValueCount( dictionary ) ); // the function is left out
	EXPECT_EQ( "flags={hard=1 tries={#1=7 #2=8}} level=3 name=cave", Walk( dictionary ) );

	// Past the end, and on values that are no dictionaries: nothing.
	EXPECT_EQ( nullptr, LumoraNativeValueGetKey( dictionary, 3 ) );
	EXPECT_EQ( nullptr, LumoraNativeValueGetElement( dictionary, 3 ) );
	EXPECT_EQ( nullptr, LumoraNativeValueGetKey( LumoraNativeValueGetForKey( dictionary, "name" ), 0 ) );
	EXPECT_EQ( nullptr, LumoraNativeValueGetKey( nullptr, 0 ) );
	LumoraNativeValueDelete( dictionary );
	LumoraLuaDelete( L );
}

TEST( NativeDictionaryWalk, TablesNestedTooDeepOrInACycleAreCutOff )
{
	// A chain far deeper than the native stack could follow, and a table that holds
	// itself: the dictionaries stop at the depth bound, the cycle at its first repeat.
	lua_State* L = LumoraLuaNew( 1 );
	ASSERT_NE( nullptr, L );
	ASSERT_EQ( 0, luaL_dostring( L, "local t = {} local c = t for i = 1, 200000 do c.x = { n = i } c = c.x end return t" ) );
	LumoraNativeValue* deep = LumoraLuaCreateDictionary( L, -1 );
	ASSERT_NE( nullptr, deep );
	int levels = 0;
	for ( const LumoraNativeValue* d = deep; d; d = LumoraNativeValueGetForKey( d, "x" ) )
	{
		ASSERT_EQ( LumoraNativeValueDictionary, LumoraNativeValueGetType( d ) );
		++levels;
	}
	EXPECT_EQ( 64, levels );
	LumoraNativeValueDelete( deep );

	ASSERT_EQ( 0, luaL_dostring( L, "local t = { a = 1, inner = { b = 2 } } t.self = t t.inner.outer = t return t" ) );
	LumoraNativeValue* cycle = LumoraLuaCreateDictionary( L, -1 );
	ASSERT_NE( nullptr, cycle );
	EXPECT_EQ( "a=1 inner={b=2}", Walk( cycle ) );
	LumoraNativeValueDelete( cycle );
	LumoraLuaDelete( L );
}

} // namespace
