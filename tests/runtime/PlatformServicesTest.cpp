// Services of the platform beyond paths and preferences: the backup attribute of files
// (native.setSync and native.getSync), the resource-file check of system.request, system
// information, locale texts and the URL allow-list.
#include "RuntimeTestSupport.h"

#include "Core/Rtt_String.h"
#include "Lua/Rtt_LuaContext.h"
#include "Lua/Rtt_LuaLibSystem.h"
#include "platform/ios/Rtt_ApplePlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <string>
#include <sys/xattr.h>
#include <vector>

using namespace Rtt;
using RuntimeTest::TempDir;

namespace
{

// Calls the host platform and the system library directly through a Lua state, without a game, and
// compares their results as text, numbers or stack heights. Each test gets its own temporary
// directory, which holds a resource directory with one file and is the root of the platform's
// sandbox. The system library is opened in the Lua state because the test chunks use its directory
// constants as arguments. Operations read their arguments from the stack and push their results,
// so tests clear the stack before each case.
class PlatformServicesTest : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			fLog.reset( new RuntimeTest::LogCapture );
			fResources = fDir.Make( "res" );
			// The length of 1234 bytes is what the resource-file check further down compares with.
			fDir.Write( "res/data.bin", std::string( 1234, 'x' ) );
			fPlatform.reset( new HostPlatform( fResources.c_str(), ( fDir.Path() + "/sandbox" ).c_str() ) );
			L = luaL_newstate();
			luaL_openlibs( L );
			LuaLibSystem::Open( L );
		}

		void TearDown() override { lua_close( L ); }

		// Runs a platform operation on the arguments that chunk answers; the results as text.
		std::string Call( int ( ApplePlatform::*operation )( lua_State* ) const, const char* chunk )
		{
			lua_settop( L, 0 );
			EXPECT_EQ( 0, luaL_dostring( L, chunk ) ) << lua_tostring( L, -1 );
			int count = ( fPlatform.get()->*operation )( L );
			std::string text;
			for ( int i = lua_gettop( L ) - count + 1; i <= lua_gettop( L ); i++ )
			{
				lua_getglobal( L, "tostring" );
				lua_pushvalue( L, i );
				lua_call( L, 1, 1 );
				text += std::string( text.empty() ? "" : "," ) + lua_tostring( L, -1 );
				lua_pop( L, 1 );
			}
			return text;
		}

		// Members are destroyed in reverse order, so the directory, declared first, outlives the
		// platform that works inside it.
		TempDir fDir;
		std::unique_ptr< RuntimeTest::LogCapture > fLog;
		std::string fResources;
		std::unique_ptr< HostPlatform > fPlatform;
		lua_State* L = nullptr;
};

TEST_F( PlatformServicesTest, BackupAttributeIsSetAndReadOnTheFile )
{
	std::string documents = fDir.Path() + "/sandbox/Documents";
	String path;
	fPlatform->PathForFile( "save.dat", MPlatform::kDocumentsDir, 0, path );
	fDir.Write( "sandbox/Documents/save.dat", "x" );
	// Whether this file system keeps user attributes at all.
	bool supported = 0 == setxattr( path.GetString(), "user.probe", "1", 1, 0 );

	// Without a directory argument the name is looked up in the documents directory, where the
	// file was just written. The second result is the error, nil on success.
	EXPECT_EQ( "true,nil", Call( &ApplePlatform::GetSync, "return 'save.dat', { key = 'iCloudBackup' }" ) )
		<< "a file that never had the attribute is backed up";
	if ( supported )
	{
		EXPECT_EQ( "true,nil", Call( &ApplePlatform::SetSync, "return 'save.dat', { iCloudBackup = false }" ) );
		// The stored byte has the opposite sense of the option: iCloudBackup = false writes a 1,
		// which marks the file as left out of the backup.
		char byte = 0;
		EXPECT_EQ( 1, getxattr( path.GetString(), "user.com.apple.MobileBackup", &byte, 1 ) );
		EXPECT_EQ( 1, byte );
		EXPECT_EQ( "false,nil",
			Call( &ApplePlatform::GetSync, "return 'save.dat', system.DocumentsDirectory, { key = 'iCloudBackup' }" ) );
		EXPECT_EQ( "true,nil",
			Call( &ApplePlatform::SetSync, "return 'save.dat', system.DocumentsDirectory, { iCloudBackup = true }" ) );
		EXPECT_EQ( "true,nil", Call( &ApplePlatform::GetSync, "return 'save.dat', { key = 'iCloudBackup' }" ) );
	}
	else
	{
		EXPECT_EQ( "false,errno 95: Operation not supported",
			Call( &ApplePlatform::SetSync, "return 'save.dat', { iCloudBackup = false }" ) );
	}

	// A missing file reports its system error; bad options push nothing.
	EXPECT_EQ( "false,errno 2: No such file or directory",
		Call( &ApplePlatform::SetSync, "return 'absent.dat', { iCloudBackup = false }" ) );
	// The option must be a boolean, the table must be there and the key must be known. When one of
	// these fails there are no results at all, which differs from the pair "false" and an error.
	EXPECT_EQ( "", Call( &ApplePlatform::SetSync, "return 'save.dat', { iCloudBackup = 'no' }" ) );
	EXPECT_EQ( "", Call( &ApplePlatform::SetSync, "return 'save.dat'" ) );
	EXPECT_EQ( "", Call( &ApplePlatform::GetSync, "return 'save.dat', { key = 'other' }" ) );
	EXPECT_EQ( "false,nil", Call( &ApplePlatform::SetSync, "return '../out.dat', { iCloudBackup = true }" ) )
		<< "a refused name has no path";
}

TEST_F( PlatformServicesTest, PathForTableReadsFilenameBaseDirAndType )
{
	// This test uses the state of a LuaContext instead of the fixture's, so the system library has
	// to be opened in it as well. The context is deleted by hand at the end.
	LuaContext* context = LuaContext::New( fPlatform->GetAllocator(), *fPlatform, nullptr );
	lua_State* E = context->L();
	LuaLibSystem::Open( E );
	struct Case { const char* table; const char* path; bool isImage; };
	const std::string documents = fDir.Path() + "/sandbox/Documents/";
	// The type is matched without regard to case, and a number is accepted as a file name. The
	// fourth row shows that isImage is set even when no path can be built.
	const Case cases[] =
	{
		{ "{ filename = 'a.png', baseDir = system.DocumentsDirectory, type = 'IMAGE' }", "a.png", true },
		{ "{ filename = 7, baseDir = system.DocumentsDirectory }", "7", false },
		{ "{ filename = 'a.png' }", nullptr, false }, // no baseDir: nothing
		{ "{ baseDir = system.DocumentsDirectory, type = 'image' }", nullptr, true },
		{ "'a.png'", nullptr, false },
	};
	for ( const Case& c : cases )
	{
		lua_settop( E, 0 );
		ASSERT_EQ( 0, luaL_dostring( E, ( std::string( "return " ) + c.table ).c_str() ) ) << lua_tostring( E, -1 );
		// The extra value puts the table at -2, so the function has to cope with a relative index
		// while it pushes values of its own. The height is then 2, or 3 with a path.
		lua_pushinteger( E, 99 ); // above the table
		bool isImage = false;
		bool pushed = LuaLibSystem::PushPathForTable( E, -2, isImage );
		EXPECT_EQ( nullptr != c.path, pushed ) << c.table;
		EXPECT_EQ( c.isImage, isImage ) << c.table;
		EXPECT_EQ( pushed ? 3 : 2, lua_gettop( E ) ) << "only the path is left";
		if ( pushed ) { EXPECT_EQ( documents + c.path, lua_tostring( E, -1 ) ); }
	}
	LuaContext::Delete( context );
}

TEST_F( PlatformServicesTest, DirectoryArgumentsDecodeTheSameWayForEveryLibrary )
{
	// Writable: documents, temporary, caches and application support only.
	for ( int directory = -1; directory <= 13; directory++ )
	{
		bool writable = 1 == directory || 2 == directory || 7 == directory || 11 == directory;
		EXPECT_EQ( writable, LuaLibSystem::IsWritableDirectory( directory ) ) << directory;
	}

	struct Case { const char* arguments; int directory; int next; const char* name; };
	// next is the index of the first argument not consumed. After 'a.png' and a directory it is 3;
	// in 'a.png', 5 the number is left for the caller at 2 and the directory is 0. io.stdout is
	// userdata too, but a full one, not a light one like the constants. Without a file name the
	// index stays at 1.
	const Case cases[] =
	{
		{ "return 'a.png', system.CachesDirectory, 5", 7, 3, "a.png" },
		{ "return 12, system.TemporaryDirectory", 2, 3, "12" },
		{ "return 'a.png', 5", 0, 2, "a.png" }, // a number is no directory constant
		{ "return 'a.png', io.stdout", 0, 2, "a.png" },
		{ "return {}, system.CachesDirectory", -1, 1, nullptr }, // no file name
	};
	for ( const Case& c : cases )
	{
		lua_settop( L, 0 );
		ASSERT_EQ( 0, luaL_dostring( L, c.arguments ) ) << lua_tostring( L, -1 );
		int index = 1, directory = -1;
		const char* name = LuaLibSystem::ToFilenameAndBaseDir( L, index, directory );
		EXPECT_STREQ( c.name, name ) << c.arguments;
		EXPECT_EQ( c.next, index ) << c.arguments;
		EXPECT_EQ( c.directory, directory ) << c.arguments;
	}

	// A light userdata that is no constant falls back to the default; the constants the
	// display library pushes are the system library's.
	int other = 0;
	lua_settop( L, 0 );
	lua_pushlightuserdata( L, &other );
	EXPECT_EQ( 7, LuaLibSystem::ToDirectoryOrDefault( L, 1, 7 ) );
	EXPECT_EQ( 0, LuaLibSystem::ToDirectory( L, 1 ) );
	lua_getglobal( L, "system" );
	lua_getfield( L, -1, "ApplicationSupportDirectory" );
	EXPECT_EQ( 11, LuaLibSystem::ToDirectoryOrDefault( L, -1, 7 ) );
	LuaLibSystem::PushDirectory( L, 11 );
	// Light userdata are equal when their addresses are, so this shows that PushDirectory pushes
	// the very value found in the system table.
	EXPECT_TRUE( lua_rawequal( L, -1, -2 ) );
}

TEST_F( PlatformServicesTest, ResourceFileCheckComparesTheSize )
{
	struct Case { const char* options; bool answer; };
	// A missing file must not pass as one of length 0, and the text '1234' is refused although Lua
	// could convert it to a number.
	const Case cases[] =
	{
		{ "{ filename = 'data.bin', size = 1234 }", true },
		{ "{ filename = 'data.bin', size = 1233 }", false },
		{ "{ filename = 'data.bin', size = '1234' }", false }, // a string size
		{ "{ filename = 'data.bin', size = -1 }", false },
		{ "{ filename = 'missing.bin', size = 0 }", false },
		{ "{ size = 1234 }", false },
	};
	for ( const Case& c : cases )
	{
		lua_settop( L, 0 );
		ASSERT_EQ( 0, luaL_dostring( L, ( std::string( "return " ) + c.options ).c_str() ) );
		EXPECT_EQ( c.answer, fPlatform->RequestSystem( L, "validateResourceFile", 1 ) ) << c.options;
		EXPECT_EQ( 1, lua_gettop( L ) ) << "the stack is left as it was";
		// An action that isn't answered here and a null action name both give false.
		EXPECT_FALSE( fPlatform->RequestSystem( L, "exitApplication", 1 ) );
		EXPECT_FALSE( fPlatform->RequestSystem( L, nullptr, 1 ) );
	}
	EXPECT_FALSE( fPlatform->RequestSystem( L, "validateResourceFile", 0 ) );
}

TEST_F( PlatformServicesTest, SystemInformationAndLocaleTexts )
{
	fPlatform->GetBundle().SetIdentifier( "com.example.game" );
	fPlatform->GetBundle().SetDisplayName( "Game" );
	// The two variables differ on purpose, so each answer shows its source: country CA comes from
	// LC_ALL, the language de-CH from the first entry of LANGUAGE, with the underscore turned into
	// a dash.
	setenv( "LC_ALL", "fr_CA.UTF-8", 1 );
	setenv( "LANGUAGE", "de_CH:fr", 1 );
	struct Case { const char* key; const char* value; };
	const Case cases[] =
	{
		{ "bundleID", "com.example.game" },
		{ "appName", "Game" },
		{ "appVersionString", "" },
		{ "isoCountryCode", "CA" },
		{ "isoLanguageCode", "de-CH" },
		{ "darkMode", "false" },
		{ "reduceMotion", "false" },
		{ "noSuchKey", "nil" },
	};
	for ( const Case& c : cases )
	{
		lua_settop( L, 0 );
		// An unknown key still pushes one value, nil, and returns 1. Only the call without a
		// state, below, returns 0.
		EXPECT_EQ( 1, fPlatform->PushSystemInfo( L, c.key ) ) << c.key;
		lua_getglobal( L, "tostring" );
		lua_pushvalue( L, 1 );
		lua_call( L, 1, 1 );
		EXPECT_STREQ( c.value, lua_tostring( L, -1 ) ) << c.key;
	}
	EXPECT_EQ( 0, fPlatform->PushSystemInfo( nullptr, "bundleID" ) );

	// The index is the category number. The locale loses its ".UTF-8" ending, and category 4, just
	// past the end, leaves the string unset.
	const char* expected[] = { "fr_CA", "fr", "CA", "de-CH" };
	for ( int category = 0; category < 4; category++ )
	{
		String text;
		fPlatform->GetPreferenceString( category, text );
		EXPECT_STREQ( expected[category], text.GetString() ) << category;
	}
	String none;
	fPlatform->GetPreferenceString( 4, none );
	EXPECT_FALSE( none.IsSet() );

	// The environment belongs to the whole process, so both variables are removed by the end and
	// later tests don't inherit the French and German settings.
	setenv( "LC_ALL", "C", 1 );
	unsetenv( "LANGUAGE" );
	String identifier;
	fPlatform->GetPreferenceString( MPlatform::kLocaleIdentifier, identifier );
	EXPECT_STREQ( "en_US", identifier.GetString() ) << "the C locale reads as en_US";
	unsetenv( "LC_ALL" );
}

TEST_F( PlatformServicesTest, OnlyAllowedURLsAreHandedOnAndOnlyWhenEnabled )
{
	std::vector< std::string > opened;
	// The launcher only records the address, so nothing is opened while the test runs, and the
	// list shows exactly what was handed on.
	fPlatform->GetURLOpener().SetLauncher( [&]( const std::string& url ) { opened.push_back( url ); return true; } );
	struct Case { const char* url; int canOpen; };
	// 1 stands for an allowed scheme, 0 for a well-formed URL with another scheme, and -1 for text
	// that is no URL: without a scheme, with a space or line break, empty, or with a scheme that
	// starts with a digit. Schemes match in upper case too.
	const Case cases[] =
	{
		{ "https://127.0.0.1/page?q=1", 1 },
		{ "HTTP://127.0.0.1/", 1 },
		{ "mailto:someone@example.com", 1 },
		{ "file:///etc/passwd", 0 },
		{ "javascript:alert(1)", 0 },
		{ "myapp://open", 0 },
		{ "no url", -1 },
		{ "https://a b", -1 },
		{ "https://127.0.0.1/\n--help", -1 },
		{ "", -1 },
		{ "1http://x", -1 },
	};
	for ( bool enabled : { false, true } )
	{
		fPlatform->GetURLOpener().SetEnabled( enabled );
		opened.clear();
		int handed = 0;
		for ( const Case& c : cases )
		{
			// Switching the opener off turns a 1 into a 0 but leaves -1 alone, since bad text is
			// bad either way. So three URLs are handed on when it is enabled and none when it
			// isn't.
			int expected = ( enabled || c.canOpen < 0 ) ? c.canOpen : 0;
			EXPECT_EQ( expected, fPlatform->CanOpenURL( c.url ) ) << c.url << ( enabled ? " enabled" : " disabled" );
			EXPECT_EQ( 1 == expected, fPlatform->OpenURL( c.url ) ) << c.url;
			if ( 1 == expected ) { ++handed; }
		}
		EXPECT_EQ( (size_t)handed, opened.size() );
	}
	EXPECT_EQ( -1, fPlatform->CanOpenURL( nullptr ) );
	EXPECT_FALSE( fPlatform->OpenURL( nullptr ) );
}

} // namespace
