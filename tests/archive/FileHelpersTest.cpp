// Base64, the FilePath userdata and the external-string helpers.
#include "File/Rtt_Base64.h"
#include "File/Rtt_ExternalString.h"
#include "File/Rtt_FilePath.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>

namespace
{

// Exercises three small helpers: Base64 conversion, the cleaning and searching of strings from
// outside, and the FilePath object that C++ hands to Lua. The two wrappers at the top turn the
// malloc'd results of the Base64 calls into strings and free them, so the tables can compare plain
// values. The FilePath tests first use the object directly and then send it through a Lua script
// by way of two registered C functions. Closing the state there runs the finalizers, which is part
// of what is being tested.
std::string Encode( const std::string& bytes, bool lineBreaks )
{
	// A starting value that no case produces, so a length that was never written shows up as a
	// mismatch.
	size_t n = 12345;
	char* p = Rtt_NewBase64Encode( bytes.data(), bytes.size(), lineBreaks, &n );
	EXPECT_NE( nullptr, p );
	std::string s( p ? p : "" );
	EXPECT_EQ( s.size(), n ) << "the reported length counts the characters before the NUL";
	free( p );
	return s;
}

std::string Decode( const std::string& text )
{
	size_t n = 12345;
	unsigned char* p = (unsigned char*)Rtt_NewBase64Decode( text.data(), text.size(), &n );
	EXPECT_NE( nullptr, p );
	// The length comes from n and not from a terminator, because decoded data may contain NUL
	// bytes.
	std::string s( p ? (const char*)p : "", p ? n : 0 );
	free( p );
	return s;
}

} // namespace

TEST( Base64, EncodesGroupsAndPadding )
{
	struct Case { std::string bytes; const char* text; };
	// The last two rows reach '+' and '/', the final characters of the alphabet. FB FF splits into
	// the 6-bit groups 62, 63 and 60, which gives "+/8" and one '=' for the missing third byte.
	const Case cases[] =
	{
		{ "", "" },
		{ "M", "TQ==" },
		{ "Ma", "TWE=" },
		{ "Man", "TWFu" },
		{ "Many", "TWFueQ==" },
		{ std::string( "\x00\xff\xfe", 3 ), "AP/+" },
		{ std::string( "\xfb\xff", 2 ), "+/8=" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.text );
		EXPECT_EQ( c.text, Encode( c.bytes, false ) );
		EXPECT_EQ( c.text, Encode( c.bytes, true ) ) << "short input has no line break either way";
		EXPECT_EQ( c.bytes, Decode( c.text ) );
	}
}

TEST( Base64, LineBreaksComeAfterEachFullLineButNotTheLast )
{
	std::string bytes;
	// The odd multiplier makes all 200 bytes differ, so lost or swapped groups cannot go
	// unnoticed.
	for ( int i = 0; i < 200; i++ ) { bytes += (char)( i * 37 + 5 ); }
	struct Case { size_t length; size_t characters; size_t breaks; };
	// 48 bytes fill one line of 64 characters. 49 bytes need 17 groups, 68 characters, plus one
	// two-character break, which makes 70. 200 bytes need 67 groups, 268 characters, and four
	// breaks add 8.
	const Case cases[] = { { 47, 64, 0 }, { 48, 64, 0 }, { 49, 70, 1 }, { 50, 70, 1 }, { 96, 130, 1 }, { 97, 136, 2 }, { 200, 268 + 8, 4 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.length );
		std::string input = bytes.substr( 0, c.length );
		std::string withBreaks = Encode( input, true );
		std::string plain = Encode( input, false );
		EXPECT_EQ( c.characters, withBreaks.size() );
		EXPECT_EQ( std::string::npos, plain.find( '\r' ) );

		size_t breaks = 0;
		for ( size_t at = 0; std::string::npos != ( at = withBreaks.find( "\r\n", at ) ); at += 2 )
		{
			// A full line and its break take 66 characters, so after k breaks the next one is
			// expected at 66 * k + 64.
			EXPECT_EQ( 64u, at - ( breaks * 66 ) ) << "each line holds 64 characters";
			breaks++;
		}
		EXPECT_EQ( c.breaks, breaks );
		std::string joined = withBreaks;
		for ( size_t at; std::string::npos != ( at = joined.find( "\r\n" ) ); ) { joined.erase( at, 2 ); }
		EXPECT_EQ( plain, joined );
		EXPECT_EQ( input, Decode( withBreaks ) );
	}
}

TEST( Base64, DecodingSkipsBytesOutsideTheAlphabet )
{
	struct Case { std::string text; std::string bytes; };
	// Missing padding is accepted: "TQ" carries 12 bits, enough for one byte, while a lone "T" has
	// only 6 and yields nothing. The literal with high bytes is split in two because the F would
	// otherwise be read as part of the hex escape before it.
	const Case cases[] =
	{
		{ "TWFu", "Man" },
		{ "TWFu\r\n", "Man" },
		{ "TWFu   ", "Man" },
		{ "TWFu==", "Man" },
		{ "T W\tF\nu", "Man" },
		{ "TWE", "Ma" },
		{ "TWE=", "Ma" },
		{ "TQ", "M" },
		{ "T", "" },
		{ "", "" },
		{ "=\r\n *", "" },
		{ "TW\x80\xff" "Fu\xc3\xa9", "Man" },
		{ "TWFuTWFu", "ManMan" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.text );
		EXPECT_EQ( c.bytes, Decode( c.text ) );
	}
}

TEST( Base64, MeasuredLengthAndOptionalOutputs )
{
	const char text[] = "TWFu";
	// With this constant in place of a length, the function finds the end of the text itself, and
	// a null length pointer is accepted. Only three bytes are compared, since no decoded size
	// comes back.
	void* p = Rtt_NewBase64Decode( text, kRtt_Base64MeasureLength, nullptr );
	ASSERT_NE( nullptr, p );
	EXPECT_EQ( 0, memcmp( p, "Man", 3 ) );
	free( p );

	char* e = Rtt_NewBase64Encode( "Man", 3, true, nullptr );
	ASSERT_NE( nullptr, e );
	EXPECT_STREQ( "TWFu", e );
	free( e );

	EXPECT_EQ( "TWFu", Rtt_Base64EncodedString( "Man", 3 ) );
	std::vector<unsigned char> data = Rtt_DataFromBase64String( "TWE=" );
	EXPECT_EQ( std::string( "Ma" ), std::string( data.begin(), data.end() ) );
}

TEST( ExternalString, ValidUTF8IsKeptAndOtherBytesReadAsMacRoman )
{
	struct Case { const char* title; const char* in; std::string out; };
	// Bytes that do not form valid UTF-8 are converted one by one. E9 is "e acute" in Latin-1 but
	// "E grave" in Mac Roman, so it becomes C3 88. Overlong forms, surrogates and cut-off
	// sequences count as invalid: C0 AF turns into two separate characters.
	const Case cases[] =
	{
		{ "null", nullptr, "" },
		{ "empty", "", "" },
		{ "ascii", "plain text", "plain text" },
		{ "utf-8", "h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "h\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
		{ "latin-1 e acute read as Mac Roman", "caf\xe9", "caf\xc3\x88" },
		{ "high Mac Roman bytes", "\x80\xa5\xdb\xf0\xff", "\xc3\x84\xe2\x80\xa2\xe2\x82\xac\xef\xa3\xbf\xcb\x87" },
		{ "overlong form", "\xc0\xaf", "\xc2\xbf\xc3\x98" },
		{ "surrogate", "\xed\xa0\x80", "\xc3\x8c\xe2\x80\xa0\xc3\x84" },
		{ "truncated sequence", "ab\xe2\x82", "ab\xe2\x80\x9a\xc3\x87" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.title );
		EXPECT_EQ( c.out, Rtt_StringWithExternalString( c.in ) );
	}
}

TEST( ExternalString, Contains )
{
	struct Case { const char* text; const char* part; bool found; };
	// An empty part is never found, not even in an empty text, which differs from strstr.
	const Case cases[] =
	{
		{ "hello world", "o w", true }, { "hello", "hello", true }, { "hello", "Hello", false },
		{ "hello", "hello!", false }, { "hello", "", false }, { "", "", false }, { "", "a", false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( std::string( c.text ) + " / " + c.part );
		EXPECT_EQ( c.found, Rtt_StringContains( c.text, c.part ) );
	}
}

TEST( FilePath, KeepsItsNameAndBaseDirectory )
{
	Rtt::FilePath named( "images/mask.png", 3 );
	EXPECT_EQ( "images/mask.png", named.GetFileName() );
	EXPECT_EQ( 3, named.GetBaseDirectory() );
	// A null name is stored as an empty string, so GetFileName can be used without a null check.
	Rtt::FilePath unnamed( nullptr, 7 );
	EXPECT_EQ( "", unnamed.GetFileName() );
	EXPECT_EQ( 7, unnamed.GetBaseDirectory() );
}

namespace
{

int PushMask( lua_State* L )
{
	// A nil first argument reaches PushNew as null. The return value of PushNew is used as the
	// number of results for Lua, so it must match what was pushed.
	return Rtt::FilePath::PushNew( L, luaL_optstring( L, 1, nullptr ), (int32_t)luaL_checkinteger( L, 2 ) );
}

int ReadMask( lua_State* L )
{
	// A value of the wrong type raises a Lua error inside Check and does not come back here. The
	// null test covers a FilePath userdata that no longer holds an object.
	Rtt::FilePath* p = Rtt::FilePath::Check( L, 1 );
	lua_pushstring( L, p ? p->GetFileName().c_str() : "(collected)" );
	lua_pushinteger( L, p ? p->GetBaseDirectory() : -1 );
	return 2;
}

} // namespace

TEST( FilePath, TravelsThroughLuaAsAUserdata )
{
	lua_State* L = luaL_newstate();
	luaL_openlibs( L );
	Rtt::FilePath::InitializeMetatable( L );
	lua_register( L, "newMask", &PushMask );
	lua_register( L, "readMask", &ReadMask );
	// Calling __gc by hand with a string shows that the finalizer checks its argument before it
	// frees anything, since a script can get at it through getmetatable.
	const char* script =
		"local m = newMask( 'mask.png', 2 )\n"
		"local n = newMask( nil, 5 )\n"
		"local a, b = readMask( m )\n"
		"local c, d = readMask( n )\n"
		"local ok, err = pcall( readMask, {} )\n"
		"local gcOk, gcErr = pcall( getmetatable( m ).__gc, 'not a path' )\n"
		"return type( m ), a, b, c, d, err, gcErr\n";
	ASSERT_EQ( 0, luaL_loadstring( L, script ) );
	ASSERT_EQ( 0, lua_pcall( L, 0, 7, 0 ) ) << lua_tostring( L, -1 );
	EXPECT_STREQ( "userdata", lua_tostring( L, 1 ) );
	EXPECT_STREQ( "mask.png", lua_tostring( L, 2 ) );
	EXPECT_EQ( 2, lua_tointeger( L, 3 ) );
	EXPECT_STREQ( "", lua_tostring( L, 4 ) );
	EXPECT_EQ( 5, lua_tointeger( L, 5 ) );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, 6 ), "FilePath expected, got table" ) ) << lua_tostring( L, 6 );
	EXPECT_NE( nullptr, strstr( lua_tostring( L, 7 ), "FilePath expected, got string" ) ) << lua_tostring( L, 7 );
	lua_close( L ); // the finalizers free both objects (checked by the leak sanitizer)
}

TEST( FilePath, AnObjectPushedBeforeTheMetatableIsRegisteredIsStillFreed )
{
	lua_State* L = luaL_newstate();
	// InitializeMetatable has deliberately not been called, so PushNew has to supply a metatable
	// with a finalizer by itself.
	Rtt::FilePath::PushNew( L, "x", 1 );
	// lua_getmetatable pushes nothing when there is no metatable, so the test must stop here or
	// the next line would index the wrong value.
	ASSERT_TRUE( lua_getmetatable( L, -1 ) );
	lua_getfield( L, -1, "__gc" );
	EXPECT_TRUE( lua_iscfunction( L, -1 ) );
	// Emptying the stack drops the last reference to the object, which lets the full collection on
	// the next line finalize it.
	lua_settop( L, 0 );
	lua_gc( L, LUA_GCCOLLECT, 0 );
	lua_close( L );
}
