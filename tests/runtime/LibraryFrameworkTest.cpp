// The library framework's C interface, the C++ library helper, the plug-in loader's
// symbol search and the built-in ads and analytics libraries, inside a loaded game.
#include "GameTestSupport.h"

#include "LumoraIOSLoader.h"
#include "LumoraLuaLibrary.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace Rtt;
using namespace RuntimeTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Counts destroyed TestLibrary objects across the whole process, so a test that reads it sets it
// to zero first.
int sDeleted = 0;

// A library written as a class: functions reach the object through their upvalue, and
// extra keys come from ValueForKey.
class TestLibrary : public Lumora::LuaLibrary
{
	public:
		~TestLibrary() override { ++sDeleted; }

		const char* GetName() const override { return "plugin.test"; }
		const char* GetPublisherId() const override { return "com.example"; }
		int GetVersion() const override { return 3; }
		int GetRevision() const override { return 4; }

		// Called with the library at index 1 and the key at index 2, and answers the number of
		// values pushed. Zero means the key is unknown, which Lua code sees as nil.
		int ValueForKey( lua_State* L ) override
		{
			const char* key = lua_tostring( L, 2 );
			// lua_tostring gives null for a key that is neither a string nor a number, so the
			// pointer is tested before strcmp.
			if ( key && 0 == strcmp( key, "answer" ) )
			{
				lua_pushinteger( L, 42 );
				return 1;
			}
			return 0;
		}

		const luaL_Reg* GetFunctions() const override
		{
			// Static, because the caller reads the array after this function has returned; the
			// null pair marks its end.
			static const luaL_Reg kFunctions[] = { { "greet", &Greet }, { nullptr, nullptr } };
			return kFunctions;
		}

	private:
		// The Lua code calls this with a dot, so index 1 is the caller's own argument and not the
		// library; without one the greeting goes to "nobody".
		static int Greet( lua_State* L )
		{
			TestLibrary* self = static_cast< TestLibrary* >( GetLibrary( L ) );
			lua_pushfstring( L, "hello from %s, %s", self->GetName(), luaL_optstring( L, 1, "nobody" ) );
			return 1;
		}
};

// A library made by a factory (here a Lua table made into a library); its metadata is
// read back from the library.
class FactoryLibrary : public Lumora::LuaLibrary
{
	public:
		lua_CFunction GetFactory() const override { return &Factory; }

		const luaL_Reg* GetFunctions() const override
		{
			static const luaL_Reg kFunctions[] = { { "describe", &Describe }, { nullptr, nullptr } };
			return kFunctions;
		}

	private:
		// Compiles the chunk and runs it at once, leaving its single result for the framework.
		// lua_call is unprotected, so an error in the chunk travels on to whoever required the
		// plug-in.
		static int Factory( lua_State* L )
		{
			luaL_loadstring( L, "return require( 'LumoraLibrary' ):new( { name = 'plugin.factory', publisherId = 'com.factory', version = 7 } )" );
			lua_call( L, 0, 1 );
			return 1;
		}

		// The class overrides none of these getters, so the values come from the Lua table. The
		// factory gave version 7 but no revision, and the test expects 1 for it.
		static int Describe( lua_State* L )
		{
			LuaLibrary* self = GetLibrary( L );
			lua_pushfstring( L, "%s %s %d %d", self->GetName(), self->GetPublisherId(), self->GetVersion(), self->GetRevision() );
			return 1;
		}
};

} // namespace

// Plug-ins linked into this executable, found by their opener symbol.
extern "C" LUMORA_API int luaopen_plugin_test( lua_State* L ) { return Lumora::LuaLibrary::OpenWrapper< TestLibrary >( L ); }
// The name is "luaopen_" plus the module name with dots as underscores, so 'plugin.factory' leads
// here. It needs C linkage and a place outside the unnamed namespace, or a search by symbol would
// not find it.
extern "C" LUMORA_API int luaopen_plugin_factory( lua_State* L ) { return Lumora::LuaLibrary::OpenWrapper< FactoryLibrary >( L ); }

namespace
{

// Loads a game with an empty main file and does not start its run loop, so the tests have the Lua
// state to themselves. L belongs to fRuntime and must not be used once that is reset.
class LibraryFramework : public GameFixture
{
	protected:
		void SetUp() override
		{
			GameFixture::SetUp();
			BundleFiles files;
			files.sources["main.lu"] = "";
			MakeGame( files );
			ASSERT_EQ( 0, Load() );
			L = fRuntime->VMState();
		}

		lua_State* L = nullptr;
};

TEST_F( LibraryFramework, PluginInTheExecutableIsFoundByItsSymbol )
{
	sDeleted = 0;
	// The 42 comes from ValueForKey and the nil beside it from its zero answer. The nil for
	// package.preload shows that the module was found by symbol and not by a preload entry.
	Run( R"(
		local lib = require( 'plugin.test' )
		print( lib.greet( 'you' ) )
		print( lib.answer, lib.missing, lib.name, lib.publisherId, lib.version, lib.revision )
		print( lib:instanceOf( require( 'LumoraLibrary' ) ), package.preload['plugin.test'] )
		local f = require( 'plugin.factory' )
		print( f.describe() )
	)" );
	EXPECT_THAT( Lines(), ElementsAre( "hello from plugin.test, you", "42\tnil\tplugin.test\tcom.example\t3\t4",
		"true\tnil", "plugin.factory com.factory 7 1" ) );
	// Closing the state early is what makes the deletion visible; TearDown then resets an empty
	// pointer, which does nothing.
	fRuntime.reset();
	EXPECT_EQ( 1, sDeleted ) << "the registry keeps the object until the state closes";
}

TEST_F( LibraryFramework, MissingPluginFailsWithWhatEachSearcherTried )
{
	// pcall answers false and the message; select( 2, ... ) drops the false, so the message is the
	// only thing printed.
	Run( "print( select( 2, pcall( require, 'plugin.missing' ) ) )" );
	ASSERT_EQ( 1u, Lines().size() );
	EXPECT_THAT( Lines()[0], HasSubstr( "module 'plugin.missing' not found" ) );
	EXPECT_THAT( Lines()[0], HasSubstr( "no symbol 'luaopen_plugin_missing' in the executable" ) );
	EXPECT_THAT( Lines()[0], HasSubstr( "/lumora-plugins/Lumora_plugin_missing.so'" ) );

	// A platform without a plug-ins folder says so.
	fPlatform->SetPluginsDirectory( nullptr );
	Run( "print( select( 2, pcall( require, 'plugin.missing' ) ) )" );
	ASSERT_EQ( 2u, Lines().size() );
	EXPECT_THAT( Lines()[1], HasSubstr( "no plug-ins directory" ) );
}

TEST_F( LibraryFramework, PluginFileNamesNeverLeaveThePluginsDirectory )
{
	struct Case { std::string name; const char* expected; };
	const Case cases[] = {
		{ "plugin.test", "Lumora_plugin_test.so" },
		{ "a.b.c", "Lumora_a_b_c.so" },
		{ "..", "Lumora___.so" }, // dots only ever become underscores
		{ "../../etc/x", "" },
		{ "/abs", "" },
		{ "", "" },
		{ std::string( "a\0/b", 4 ), "" },
		{ std::string( 300, 'x' ), "" },
	};
	// Names go in with their length, so the embedded zero is seen. Passed as a C string, "a\0/b"
	// would end after "a" and be accepted as "Lumora_a.so".
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, Lumora::IOSLoader::FileName( c.name.data(), c.name.size() ) ) << c.name;
	}
	EXPECT_EQ( "luaopen_a_b", Lumora::IOSLoader::SymbolName( "a.b" ) );

	// Called directly, the searcher refuses a name with a slash before looking anywhere.
	std::string plugins = fDir->Make( "plugins" );
	fPlatform->SetPluginsDirectory( plugins.c_str() );
	// The plug-in searcher is the last entry of package.loaders. It follows Lua's convention for
	// searchers and returns its reason as a string, which require would add to its own message.
	Run( "local loaders = package.loaders; print( loaders[#loaders]( '../../x' ) )" );
	EXPECT_THAT( Lines(), ElementsAre( "\n\tno plug-in file for this name (refused)" ) );
}

TEST_F( LibraryFramework, NewLibraryHoldsItsFunctionsAndFields )
{
	// Only the address matters: the library function gets it back as upvalue 1 and compares it, so
	// the value is not used.
	static int sContext = 0;
	struct F
	{
		static int Context( lua_State* L )
		{
			lua_pushboolean( L, lua_touserdata( L, lua_upvalueindex( 1 ) ) == &sContext );
			return 1;
		}
	};
	const luaL_Reg functions[] = { { "hasContext", &F::Context }, { nullptr, nullptr } };

	int top = lua_gettop( L );
	ASSERT_EQ( 1, LumoraLibraryNew( L, "mylib", "com.me", 2, 5, functions, &sContext ) );
	ASSERT_EQ( top + 1, lua_gettop( L ) );
	lua_setglobal( L, "mylib" );
	EXPECT_EQ( "true mylib com.me 2 5 true", Eval( "tostring( mylib.hasContext() ) .. ' ' .. mylib.name .. ' ' .. mylib.publisherId .. ' ' .. mylib.version .. ' ' .. mylib.revision .. ' ' .. tostring( mylib:instanceOf( require( 'LumoraLibrary' ) ) )" ) );

	// Without a name or publisher id: logged, and the class's defaults step in.
	ASSERT_EQ( 1, LumoraLibraryNew( L, nullptr, nullptr, 1, 1, nullptr, nullptr ) );
	ASSERT_EQ( 1, LumoraLibraryNew( L, nullptr, "com.me", 1, 1, nullptr, nullptr ) );
	// Each push shifts the relative indices. The first -2 is the first library; with its name on
	// top, -2 is the second library; after two names, -4 is the first library again.
	lua_getfield( L, -2, "name" );
	lua_getfield( L, -2, "name" );
	lua_getfield( L, -4, "publisherId" );
	EXPECT_STREQ( "anonymous1", lua_tostring( L, -3 ) );
	EXPECT_STREQ( "anonymous2", lua_tostring( L, -2 ) );
	EXPECT_STREQ( "anonymous", lua_tostring( L, -1 ) );
	lua_settop( L, top );
	// The name was missing in both calls but the publisher id only in the first, hence two errors
	// and one.
	EXPECT_EQ( 2, fLog->Count( "ERROR: LumoraLibraryNew must have a 'name' parameter." ) );
	EXPECT_EQ( 1, fLog->Count( "ERROR: LumoraLibraryNew must have a 'publisherId' parameter." ) );
}

int
PushNothing( lua_State* )
{
	return 0;
}

int
PushPlainTable( lua_State* L )
{
	lua_newtable( L );
	return 1;
}

// Leaves a string under the library and returns both, to check that the framework keeps the
// library and removes the rest.
int
PushLibraryWithExtras( lua_State* L )
{
	lua_pushstring( L, "extra" );
	luaL_loadstring( L, "return require( 'LumoraLibrary' ):new( { name = 'made' } )" );
	lua_call( L, 0, 1 );
	return 2;
}

TEST_F( LibraryFramework, FactoryResultMustBeALibrary )
{
	struct Case { const char* name; lua_CFunction factory; int result; };
	const Case cases[] = {
		{ "pushes nothing", &PushNothing, 0 },
		{ "plain table", &PushPlainTable, 0 },
		{ "library under another value", &PushLibraryWithExtras, 1 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// A marker below the call: if the cleanup popped one value too many, it would be gone or
		// no longer at index top.
		lua_pushstring( L, "below" );
		int top = lua_gettop( L );
		EXPECT_EQ( c.result, LumoraLibraryNewWithFactory( L, c.factory, nullptr, nullptr ) );
		// With the marker at index 1, the stack ends at 1 for the two refused factories and at 2
		// for the accepted one.
		EXPECT_EQ( top + c.result, lua_gettop( L ) ) << "only the library stays";
		EXPECT_STREQ( "below", lua_tostring( L, top ) );
		if ( c.result )
		{
			lua_getfield( L, -1, "name" );
			EXPECT_STREQ( "made", lua_tostring( L, -1 ) );
		}
		lua_settop( L, 0 );
	}
}

// Called like an __index function, with the library at 1 and the key at 2, so asking for "color"
// gives "ext:color".
int
Extension( lua_State* L )
{
	lua_pushfstring( L, "ext:%s", lua_tostring( L, 2 ) );
	return 1;
}

TEST_F( LibraryFramework, ExtensionSuppliesKeysTheLibraryLacks )
{
	ASSERT_EQ( 1, LumoraLibraryNew( L, "extended", "com.me", 1, 1, nullptr, nullptr ) );
	lua_pushcfunction( L, &Extension );
	// The function is on top, so -2 is the library under it. A key the library holds itself, such
	// as name, does not reach the extension.
	LumoraLibrarySetExtension( L, -2 );
	ASSERT_EQ( 1, lua_gettop( L ) ) << "the function is popped";
	lua_setglobal( L, "extended" );
	EXPECT_EQ( "ext:color extended", Eval( "extended.color .. ' ' .. extended.name" ) );

	// Not a library: nothing changes, the function still goes.
	lua_newtable( L );
	lua_pushcfunction( L, &Extension );
	LumoraLibrarySetExtension( L, -2 );
	ASSERT_EQ( 1, lua_gettop( L ) );
	lua_getfield( L, -1, "color" );
	EXPECT_TRUE( lua_isnil( L, -1 ) );
	lua_settop( L, 0 );
}

TEST_F( LibraryFramework, ProvidersAreMadeFromTheirLibrarysProviderClass )
{
	// The provider class must be defined before a provider is made; "nolib" below skips this step
	// and gets 0, an error in the log and an unchanged stack.
	LumoraLibraryProviderDefine( L, "mylib" );
	ASSERT_EQ( 1, LumoraLibraryProviderNew( L, "mylib", "fast", "com.fast" ) );
	lua_setglobal( L, "provider" );
	EXPECT_EQ( "fast com.fast true LumoraProvider.mylib",
		Eval( "provider.name .. ' ' .. provider.publisherId .. ' ' .. tostring( provider:instanceOf( require( 'LumoraProvider.mylib' ) ) ) .. ' ' .. require( 'LumoraProvider.mylib' ).name" ) );
	EXPECT_EQ( "LumoraProvider.native.popup", Eval( "require( 'LumoraProvider.native.popup' ).name" ) ) << "defined at start-up";

	int top = lua_gettop( L );
	EXPECT_EQ( 0, LumoraLibraryProviderNew( L, "nolib", "p", "com.p" ) );
	EXPECT_EQ( top, lua_gettop( L ) );
	EXPECT_TRUE( fLog->Contains( "ERROR: Could not create a new provider {name=p, publisherId=com.p} for library (nolib). The base provider module does not exist." ) ) << fLog->All();
}

TEST_F( LibraryFramework, PropertiesAndCallsBySignature )
{
	// Each call pushes exactly one value, nil when a name is null or unknown, so the four results
	// sit at -4 to -1 in call order.
	LumoraLibraryPushProperty( L, nullptr, "x" );
	LumoraLibraryPushProperty( L, "json", nullptr );
	LumoraLibraryPushProperty( L, "no.such.library", "x" );
	LumoraLibraryPushProperty( L, "json", "encode" );
	EXPECT_TRUE( lua_isnil( L, -4 ) && lua_isnil( L, -3 ) && lua_isnil( L, -2 ) );
	EXPECT_TRUE( lua_isfunction( L, -1 ) );
	lua_settop( L, 0 );

	// The entry in package.loaded lets the C calls below find the library by name. join takes no
	// self while whoami does, which is the difference between calling a function and calling a
	// method.
	Run( "calc = require( 'LumoraLibrary' ):new( { name = 'calc' } ); package.loaded.calc = calc\n"
		"function calc.join( a, b ) return a .. '+' .. tostring( b ) end\n"
		"function calc:whoami( x ) return self.name .. ':' .. x end" );
	lua_pushstring( L, "from the stack" );
	// Before '>' come the arguments, after it the results. The 't' argument is a stack index: -1
	// is the string pushed above, even though the call pushes values of its own first.
	ASSERT_EQ( 1, LumoraLibraryCallFunction( L, "calc", "join", "st>s", "left", -1 ) );
	EXPECT_STREQ( "left+from the stack", lua_tostring( L, -1 ) ) << "stack indices refer to the caller's stack";
	// The library itself is passed as self, so whoami reads its name and 9 arrives as x.
	ASSERT_EQ( 1, LumoraLibraryCallMethod( L, "calc", "whoami", "d>s", 9 ) );
	EXPECT_STREQ( "calc:9", lua_tostring( L, -1 ) );
	lua_settop( L, 0 );

	EXPECT_EQ( 0, LumoraLibraryCallFunction( L, "calc", "absent", ">s" ) );
	EXPECT_EQ( 0, LumoraLibraryCallMethod( L, "no.such.library", "whoami", ">s" ) );
	// A missing function or library pushes nothing, unlike a function that exists but fails, which
	// is checked next.
	EXPECT_EQ( 0, lua_gettop( L ) );

	// A failing call still leaves the results it promised.
	Run( "function calc.fail() error( 'nope' ) end" );
	// The signature asks for two results, so two nils stand in for them and callers can pop a
	// fixed number.
	ASSERT_EQ( 2, LumoraLibraryCallFunction( L, "calc", "fail", ">ss" ) );
	EXPECT_EQ( 2, lua_gettop( L ) );
	EXPECT_TRUE( lua_isnil( L, -1 ) && lua_isnil( L, -2 ) );
	lua_settop( L, 0 );
	EXPECT_STREQ( "LumoraLibrary", LumoraLibraryClassName() );
	EXPECT_STREQ( "2026.3731", LumoraVersionBuildString() );
}

TEST_F( LibraryFramework, BuiltInAdsAndAnalyticsAreStubs )
{
	// show and hide each log one warning. init without a name reports missing parameters, while a
	// named network fails because it has no provider module. analytics.init gets only an
	// application id and looks for the 'flurry' provider.
	Run( R"(
		local ads = require( 'ads' )
		print( package.preload.ads, ads.name, ads.publisherId, ads:getProvider().isStub )
		ads.show( 'banner' )
		ads.hide()
		print( ads.init() )
		print( ads.init( 'network' ) )
		local analytics = require( 'analytics' )
		analytics.logEvent( 'started' )
		print( analytics.init( 'APP-ID' ) )
	)" );
	EXPECT_THAT( Lines(), ElementsAre(
		"nil\tads\torg.lumora\ttrue",
		"WARNING: The 'ads' library is not available on this platform.",
		"WARNING: The 'ads' library is not available on this platform.",
		"WARNING: ads.init() missing parameters.",
		"false",
		"ERROR: Could not find provider (LumoraProvider.ads.network) for library (ads).",
		"false",
		"WARNING: The 'analytics' library is not available on this platform.",
		"ERROR: Could not find provider (LumoraProvider.analytics.flurry) for library (analytics).",
		"false" ) );
}

} // namespace
