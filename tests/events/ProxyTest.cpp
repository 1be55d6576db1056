// Lua proxies: reads through the property tables and the class table, raw writes of the
// game's own fields, invalidation, collection, class registration, and constants.
#include "EventsTestSupport.h"

#include "Core/Rtt_String.h"
#include "Lua/Rtt_LuaProxyConstant.h"

using namespace Rtt;
using namespace EventsTest;

namespace
{

class ProxyTest : public EventsFixture
{
	protected:
		// The base set-up must come first, since L() needs the runtime. The property tables are
		// shared instances that outlive a single test, so their counters and key lists are cleared
		// to keep one test's reads out of the next.
		void SetUp() override
		{
			EventsFixture::SetUp();
			TestVTable::Instance().reads = 0;
			TestVTable::Instance().readKeys.clear();
			ExtensionVTable::Instance().written.clear();
			fObject.reset( new TestObject( "ball" ) );
			fObject->Push( L() );
			lua_setglobal( L(), "obj" );
		}
		void TearDown() override
		{
			// The object goes before the runtime because its destructor releases a reference in
			// the Lua state, which must still be open.
			fObject.reset();
			EventsFixture::TearDown();
		}

		std::unique_ptr< TestObject > fObject;
};

TEST_F( ProxyTest, ReadsGoToThePropertyTableThenTheClassTable )
{
	// The class table lies in the registry under the proxy's class name. A function added there is
	// found by each object of the class, and its self.kind goes back through the property table.
	Run( "local class = debug.getregistry().DisplayObject; class.greet = function( self ) return 'hi ' .. self.kind end" );
	struct { const char* expression; const char* expected; } kCases[] =
	{
		{ "obj.kind", "ball" }, // the property table
		{ "obj:greet()", "hi ball" }, // the class table
		{ "type( obj.addEventListener )", "function" }, // the start-up chunk's DisplayObject class
		{ "obj.unknownKey", "nil" },
		{ "obj[42]", "nil" }, // a number key reaches the class table
	};
	for ( const auto& c : kCases )
	{
		EXPECT_EQ( c.expected, Eval( c.expression ) ) << c.expression;
	}
}

TEST_F( ProxyTest, WritesGoToThePropertyTableOrAreStoredRawOnTheProxy )
{
	Run( "obj.value = 12.5" );
	EXPECT_EQ( 12.5, fObject->fValue );
	// rawget passes by the metatable, so it shows what is really stored in the proxy table.
	EXPECT_EQ( "nil", Eval( "rawget( obj, 'value' )" ) ) << "a handled key is not stored";

	// The table reports the key as handled although it changes nothing. Otherwise the value would
	// be stored raw, and that raw field would hide the real kind from later reads.
	Run( "obj.kind = 'changed'" );
	EXPECT_EQ( "ball", Eval( "obj.kind" ) ) << "a read-only key swallowed by the table";

	Run( "obj.score = 3; obj[7] = 'seven'" );
	EXPECT_EQ( "3", Eval( "rawget( obj, 'score' )" ) );
	EXPECT_EQ( "seven", Eval( "rawget( obj, 7 )" ) ) << "a number key stays a number";

	// Lua consults the metatable only for keys missing from the table itself, so reading the
	// stored score must leave this count unchanged.
	int readsBefore = TestVTable::Instance().reads;
	EXPECT_EQ( "3", Eval( "obj.score" ) );
	EXPECT_EQ( readsBefore, TestVTable::Instance().reads ) << "a raw field never reaches __proxyindex";
}

TEST_F( ProxyTest, ExtensionTableAnswersAfterThePropertyTableAndWritesFirst )
{
	fObject->GetProxy()->SetExtensionDelegate( &ExtensionVTable::Instance() );
	EXPECT_EQ( "from extension", Eval( "obj.extra" ) );
	EXPECT_EQ( "ball", Eval( "obj.kind" ) );
	// The extension claims the write, so the key is recorded there and not stored on the proxy.
	Run( "obj.extra = 1" );
	EXPECT_EQ( std::vector< std::string >{ "extra" }, ExtensionVTable::Instance().written );
	EXPECT_EQ( "nil", Eval( "rawget( obj, 'extra' )" ) );
}

TEST_F( ProxyTest, MisuseRaisesClearErrors )
{
	// Calling the proxy functions directly gives them arguments that ordinary indexing of a proxy
	// would never produce.
	EXPECT_EQ( "error: eval:1: ERROR: table expected. If this is a function call, you might have used '.' instead of ':'",
		Eval( "system.__proxyindex( 5, 'kind' )" ) );
	EXPECT_EQ( "error: eval:1: ERROR: nil key supplied for property lookup.", Eval( "system.__proxyindex( obj, nil )" ) );
	EXPECT_EQ( "0", Eval( "select( '#', system.__proxyindex( {}, 'kind' ) )" ) ) << "a table without a proxy answers nothing";
	EXPECT_EQ( "0", Eval( "select( '#', system.__proxynewindex( {}, 'kind', 1 ) )" ) );
}

TEST_F( ProxyTest, RegisterStoresClassTablesByName )
{
	struct { const char* call; const char* result; } kCases[] =
	{
		{ "system.__proxyregister( 'Widget', { tag = 'w' } )", "true" },
		{ "system.__proxyregister( 12, { tag = 'n' } )", "true" }, // a number counts as a name
		{ "system.__proxyregister( 'NotTable', 'x' )", "false" },
		{ "system.__proxyregister( nil, {} )", "false" },
		{ "system.__proxyregister( {}, {} )", "false" },
	};
	for ( const auto& c : kCases )
	{
		EXPECT_EQ( c.result, Eval( c.call ) ) << c.call;
	}
	EXPECT_EQ( "w", Eval( "debug.getregistry().Widget.tag" ) );
	// The number 12 was turned into the string '12', which keeps it apart from the integer keys
	// that luaL_ref hands out in the same registry.
	EXPECT_EQ( "n", Eval( "debug.getregistry()['12'].tag" ) );
	EXPECT_EQ( "nil", Eval( "debug.getregistry().NotTable" ) );
}

TEST_F( ProxyTest, DestroyedObjectLeavesAStaleTableThatAnswersNothing )
{
	Run( "obj.mine = 1" );
	// The destructor invalidates the proxy, which strips the metatable and the _proxy field. What
	// is left is a plain table, so kind is nil while the raw field mine can still be read.
	fObject.reset();
	EXPECT_EQ( "nil", Eval( "obj.kind" ) );
	EXPECT_EQ( "nil", Eval( "getmetatable( obj )" ) );
	EXPECT_EQ( "nil", Eval( "rawget( obj, '_proxy' )" ) );
	EXPECT_EQ( "1", Eval( "obj.mine" ) ) << "the game's own fields stay";
	Run( "obj = nil; collectgarbage()" ); // the userdata is collected without touching the object
}

TEST_F( ProxyTest, CollectingTheProxyTellsTheObject )
{
	LuaProxy* proxy = fObject->GetProxy();
	ASSERT_NE( nullptr, proxy );
	EXPECT_EQ( fObject.get(), proxy->Object() );
	// The proxy holds a reference to its own table. Unless it is released, clearing the global
	// would not make the table collectable and the object would never be told.
	proxy->ReleaseTableRef( L() );
	Run( "obj = nil" );
	lua_gc( L(), LUA_GCCOLLECT, 0 );
	// Collection calls ReleaseProxy exactly once, and that clears the object's pointer; the local
	// proxy must not be used from here on.
	EXPECT_EQ( 1, fObject->fReleases );
	EXPECT_EQ( nullptr, fObject->GetProxy() );
}

TEST_F( ProxyTest, StaticHelpersRecogniseProxies )
{
	lua_getglobal( L(), "obj" );
	EXPECT_TRUE( LuaProxy::IsProxy( L(), -1 ) );
	EXPECT_EQ( fObject->GetProxy(), LuaProxy::ToProxy( L(), -1 ) );
	EXPECT_EQ( fObject.get(), LuaProxy::ToObject( L(), -1 ) );
	// CheckProxy wants the userdata kept in the _proxy field, whereas ToProxy and ToObject take
	// the table around it. Both values are popped below.
	lua_getfield( L(), -1, "_proxy" );
	EXPECT_EQ( fObject->GetProxy(), LuaProxy::CheckProxy( L(), -1 ) );
	lua_pop( L(), 2 );

	lua_newtable( L() );
	EXPECT_FALSE( LuaProxy::IsProxy( L(), -1 ) );
	lua_pop( L(), 1 );
}

TEST_F( ProxyTest, DumpObjectPropertiesJoinsTheKeysThatAnswer )
{
	fObject->fValue = 4;
	// One key for each outcome: kind and value answer and are joined, hidden# is skipped without
	// being asked, and missing is asked but leaves no trace in the text. Strings are quoted,
	// numbers are not.
	const char* keys[] = { "kind", "hidden#", "missing", "value" };
	String out;
	EXPECT_TRUE( TestVTable::Instance().DumpObjectProperties( L(), *fObject, keys, 4, out ) );
	EXPECT_STREQ( "\"kind\": \"ball\", \"value\": 4", out.GetString() );
	EXPECT_EQ( 0, lua_gettop( L() ) );
	for ( const std::string& key : TestVTable::Instance().readKeys )
	{
		EXPECT_EQ( std::string::npos, key.find( '#' ) ) << "keys with '#' are not asked";
	}
}

class ConstantVTable : public LuaProxyVTable
{
	public:
		int ValueForKey( lua_State* L, const MLuaProxyable& object, const char key[], bool ) const override
		{
			if ( object.GetProxy() ) { return 0; } // constants answer against a null object
			// The key is tested before strcmp, which must not be given a null pointer.
			if ( key && 0 == strcmp( key, "answer" ) ) { lua_pushinteger( L, 42 ); return 1; }
			return 0;
		}
};

TEST_F( ProxyTest, ConstantsAnswerTheirKeysAndAreFreedByCollection )
{
	// Being static, the table outlives the test body, so it is still there whenever Lua collects
	// the constant.
	static const ConstantVTable sTable;
	LuaProxyConstant* constant = new LuaProxyConstant( sTable );
	constant->Push( L() );
	constant->Push( L() );
	EXPECT_TRUE( lua_rawequal( L(), -1, -2 ) ) << "one userdata per constant";
	EXPECT_EQ( constant, LuaProxyConstant::Check( L(), -1 ) );
	// One of the two equal values is dropped and lua_setglobal takes the other, leaving K as the
	// only reference, so clearing K lets the constant be collected.
	lua_pop( L(), 1 );
	lua_setglobal( L(), "K" );
	EXPECT_EQ( "42", Eval( "K.answer" ) );
	EXPECT_EQ( "nil", Eval( "K.other" ) );
	EXPECT_EQ( "nil", Eval( "K[1]" ) );
	Run( "K = nil; collectgarbage(); collectgarbage()" ); // ASan reports a leak or a double free
}

} // namespace
