// Snapshots of Lua tables: values read back by key, key texts, skipped entries, clones,
// and the refusal of cycles and excessive nesting.
#include "Core/Rtt_LuaTableSnapshot.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace Rtt;

// Runs short Lua sources, builds a LuaTableSnapshot from the table each leaves on the stack, and
// compares the resulting node tree with what the source said. A node is read by checking its kind
// first and then casting to the matching class, since the value pointer is untyped. The tests
// separate two lookups: FindChild leaves the snapshot as it is, while GetChild enters a missing
// key. Trees built by hand, without a Lua state, cover cloning and ownership. Cycles and excessive
// depth must leave an error and no keys.
typedef LuaTableSnapshot Snap;

namespace
{

// Owns one Lua state for the length of a test. The state is created by the member initializer, so
// it exists when the constructor body opens the libraries.
struct LuaState
{
	lua_State* L = luaL_newstate();
	LuaState() { luaL_openlibs( L ); }
	~LuaState() { lua_close( L ); }

	// Runs source that returns a table and leaves it on the stack (an empty table, after
	// reporting the failure, when the source does not run).
	void Push( const char* source )
	{
		// Load and call each leave exactly one value, either the result or an error message.
		// Popping one value is therefore right for each kind of failure, and the stack ends one
		// table higher in either case.
		int status = luaL_loadstring( L, source );
		if ( 0 == status ) { status = lua_pcall( L, 0, 1, 0 ); }
		if ( 0 != status || ! lua_istable( L, -1 ) )
		{
			ADD_FAILURE() << source << ": " << ( lua_isstring( L, -1 ) ? lua_tostring( L, -1 ) : "no table" );
			lua_pop( L, 1 );
			lua_newtable( L );
		}
	}
};

// Looks up with FindChild so that asking for a missing key does not add it. A missing key fails
// the test and returns -1, leaving the caller to continue.
double NumberAt( Snap::TableNode& t, const std::string& key )
{
	Snap::Node* n = t.FindChild( key );
	EXPECT_NE( nullptr, n ) << key;
	if ( ! n ) { return -1; }
	EXPECT_EQ( Snap::kNumber, n->GetKind() ) << key;
	return *static_cast< double* >( n->GetValuePointer() );
}

} // namespace

TEST( LuaTableSnapshot, NestedTableReadsBackEveryValue )
{
	LuaState s;
	s.Push( "return { duration = 2, absolutePosition = true, textureFileName = 'spark.png',"
		" emitterMapping = { x = 1, inner = { deep = 'yes', flag = false } } }" );
	int top = lua_gettop( s.L );
	Snap::TableNode root( s.L, -1 );
	EXPECT_EQ( top, lua_gettop( s.L ) ); // the stack is as it was
	EXPECT_FALSE( root.HasError() );

	// Keys come back sorted as text, not in the order of the source or of Lua's hash table.
	EXPECT_EQ( ( std::vector< std::string >{ "absolutePosition", "duration", "emitterMapping", "textureFileName" } ),
		root.GetKeys() );

	Snap::Node* absolute = root.GetChild( "absolutePosition" );
	ASSERT_NE( nullptr, absolute );
	EXPECT_EQ( Snap::kBoolean, absolute->GetKind() );
	EXPECT_TRUE( static_cast< Snap::BooleanNode* >( absolute )->GetValue() );

	EXPECT_EQ( 2.0, NumberAt( root, "duration" ) );

	Snap::Node* texture = root.GetChild( "textureFileName" );
	ASSERT_NE( nullptr, texture );
	EXPECT_EQ( Snap::kString, texture->GetKind() );
	// What the untyped pointer refers to depends on the kind: a std::string for strings and a
	// double for numbers.
	EXPECT_EQ( "spark.png", *static_cast< std::string* >( texture->GetValuePointer() ) );
	EXPECT_EQ( "spark.png", static_cast< Snap::StringNode* >( texture )->GetValue() );

	Snap::Node* mapping = root.GetChild( "emitterMapping" );
	ASSERT_NE( nullptr, mapping );
	// This has to be an ASSERT, because the cast below is valid only for a table node.
	ASSERT_EQ( Snap::kTable, mapping->GetKind() );
	Snap::TableNode& m = *static_cast< Snap::TableNode* >( mapping );
	EXPECT_EQ( 1.0, NumberAt( m, "x" ) );
	Snap::Node* inner = m.GetChild( "inner" );
	ASSERT_NE( nullptr, inner );
	ASSERT_EQ( Snap::kTable, inner->GetKind() );
	Snap::TableNode& i = *static_cast< Snap::TableNode* >( inner );
	EXPECT_EQ( "yes", static_cast< Snap::StringNode* >( i.GetChild( "deep" ) )->GetValue() );
	EXPECT_FALSE( static_cast< Snap::BooleanNode* >( i.GetChild( "flag" ) )->GetValue() );
}

TEST( LuaTableSnapshot, KeyTexts )
{
	// Number keys become text with six significant digits, so 1234567 reads "1.23457e+06". The
	// expected lists are in text order, where "-3" comes before "0.1" and "1.23457e+06" before
	// "1e+20".
	struct Case { const char* source; std::vector< std::string > keys; };
	const Case cases[] =
	{
		{ "return { 10, 20, 30 }", { "1", "2", "3" } },
		{ "return { [0.1] = 1, [1e20] = 2, [2.5] = 3, [1234567] = 4, [-3] = 5 }",
			{ "-3", "0.1", "1.23457e+06", "1e+20", "2.5" } },
		{ "return { [1/0] = 1 }", { "inf" } },
		{ "return { ['a\\0b'] = 1, z = 2 }", { "a", "z" } }, // key text ends at the first NUL
	};
	for ( const Case& c : cases )
	{
		LuaState s;
		s.Push( c.source );
		Snap::TableNode root( s.L, lua_gettop( s.L ) );
		EXPECT_EQ( c.keys, root.GetKeys() ) << c.source;
	}

	LuaState s;
	s.Push( "return { 10, 20, 30 }" );
	Snap::TableNode seq( s.L, -1 );
	EXPECT_EQ( 30.0, NumberAt( seq, "3" ) );
}

TEST( LuaTableSnapshot, EntriesItCannotRepresentAreSkipped )
{
	LuaState s;
	// Functions, full userdata and coroutines are dropped as values, and booleans, tables and
	// functions as keys. The later assignment replaces the string under the empty key with 5, so
	// that key holds a number when the snapshot is taken.
	s.Push( "local t = { f = print, u = io.stdout, co = coroutine.create( function() end ), kept = 1,"
		" [true] = 1, [{}] = 2, [print] = 3, [''] = 'skipped', s = 'a\\0b' }"
		" t[''] = 5 return t" );
	// The address of the local state serves merely as a recognizable pointer value. lua_setfield
	// pops it, which leaves the table on top again for the snapshot.
	lua_pushlightuserdata( s.L, &s );
	lua_setfield( s.L, -2, "light" );
	Snap::TableNode root( s.L, -1 );
	EXPECT_EQ( ( std::vector< std::string >{ "", "kept", "light", "s" } ), root.GetKeys() );
	EXPECT_EQ( 5.0, NumberAt( root, "" ) ); // a number under the empty key is kept
	Snap::Node* light = root.GetChild( "light" );
	ASSERT_NE( nullptr, light );
	EXPECT_EQ( Snap::kLightUserdata, light->GetKind() );
	EXPECT_EQ( &s, light->GetValuePointer() ); // the pointer itself
	EXPECT_EQ( "a", static_cast< Snap::StringNode* >( root.GetChild( "s" ) )->GetValue() );

	// A string under the empty key leaves no entry.
	LuaState s2;
	s2.Push( "return { [''] = 'text' }" );
	Snap::TableNode empty( s2.L, -1 );
	EXPECT_TRUE( empty.GetKeys().empty() );
}

TEST( LuaTableSnapshot, MissingKeysAreEnteredAsNull )
{
	LuaState s;
	s.Push( "return { b = 1 }" );
	Snap::TableNode root( s.L, -1 );
	EXPECT_EQ( nullptr, root.FindChild( "a" ) );
	EXPECT_EQ( ( std::vector< std::string >{ "b" } ), root.GetKeys() ); // FindChild enters nothing
	// GetChild returns null here but also records the key, so a plain read changes what GetKeys
	// reports from one key to two.
	EXPECT_EQ( nullptr, root.GetChild( "a" ) );
	EXPECT_EQ( ( std::vector< std::string >{ "a", "b" } ), root.GetKeys() );

	// The table takes ownership of the node it is given, so the test never deletes it.
	root.SetChild( "a", new Snap::NumberNode( 3 ) );
	root.SetChild( "a", new Snap::NumberNode( 4 ) ); // replaced (the first is deleted)
	EXPECT_EQ( 4.0, NumberAt( root, "a" ) );
}

TEST( LuaTableSnapshot, ClonesAreDeepAndIndependent )
{
	Snap::TableNode root;
	Snap::ArrayNode* array = new Snap::ArrayNode();
	array->Append( new Snap::WordNode( 0x1234 ) );
	// A null element keeps its place and counts towards the length, which is why the clone must
	// report 3.
	array->Append( nullptr );
	array->Append( new Snap::StringNode( "s" ) );
	root.SetChild( "array", array );
	root.SetChild( "n", new Snap::NumberNode( 1.5 ) );
	// Enters the key with a null value, to see that the clone carries such entries over. FindChild
	// returns null for an absent key as well, so it is the key list comparison that proves the
	// entry was copied.
	root.GetChild( "missing" );

	// Clone returns a new tree that belongs to the caller.
	std::unique_ptr< Snap::Node > copy( root.Clone() );
	ASSERT_EQ( Snap::kTable, copy->GetKind() );
	Snap::TableNode& c = *static_cast< Snap::TableNode* >( copy.get() );
	EXPECT_EQ( root.GetKeys(), c.GetKeys() );
	EXPECT_EQ( nullptr, c.FindChild( "missing" ) );

	Snap::Node* copiedArray = c.FindChild( "array" );
	ASSERT_NE( nullptr, copiedArray );
	ASSERT_EQ( Snap::kArray, copiedArray->GetKind() );
	EXPECT_NE( array, copiedArray );
	Snap::ArrayNode& a = *static_cast< Snap::ArrayNode* >( copiedArray );
	ASSERT_EQ( 3, a.GetLength() );
	EXPECT_EQ( 0x1234u, static_cast< Snap::WordNode* >( a.GetAt( 0 ) )->GetValue() );
	EXPECT_EQ( nullptr, a.GetAt( 1 ) );
	EXPECT_NE( array->GetAt( 2 ), a.GetAt( 2 ) );
	EXPECT_EQ( nullptr, a.GetAt( 3 ) );
	EXPECT_EQ( nullptr, a.GetAt( -1 ) );

	*static_cast< double* >( root.GetChild( "n" )->GetValuePointer() ) = 9;
	// The original's number was just overwritten with 9 through its value pointer; the clone keeps
	// 1.5 because it holds its own copy.
	EXPECT_EQ( 1.5, NumberAt( c, "n" ) );
}

TEST( LuaTableSnapshot, CyclesAndDeepNestingAreRefused )
{
	// The cycle message names the dotted path of keys from the root to the repeated table. For
	// depth, 101 tables below the root are one too many, and the 100000 case shows that a far
	// deeper chain is refused in the same way.
	struct Case { const char* source; const char* error; };
	const Case cases[] =
	{
		{ "local t = { a = 1 } t.self = t return t", "table contains itself at key \"self\"" },
		{ "local t = { a = { b = {} } } t.a.b.back = t return t", "table contains itself at key \"a.b.back\"" },
		{ "local t = {} local c = t for i = 1, 101 do c.n = {} c = c.n end return t", "tables nested too deeply" },
		{ "local t = {} local c = t for i = 1, 100000 do c.n = {} c = c.n end return t", "tables nested too deeply" },
	};
	for ( const Case& c : cases )
	{
		LuaState s;
		s.Push( c.source );
		int top = lua_gettop( s.L );
		Snap::TableNode root( s.L, -1 );
		// A refusal partway down must still remove all the keys and values pushed on the way.
		EXPECT_EQ( top, lua_gettop( s.L ) ) << c.source;
		EXPECT_TRUE( root.HasError() ) << c.source;
		EXPECT_NE( std::string::npos, root.GetError().find( c.error ) ) << root.GetError();
		EXPECT_TRUE( root.GetKeys().empty() ) << c.source; // nothing of a partial copy is kept
	}

	// Exactly the deepest nesting accepted, and one table reached twice without a cycle.
	LuaState s;
	// The chain has exactly 100 tables below the root. The shared table is reached by two paths
	// but never lies inside itself, so it is copied under both keys and not taken for a cycle.
	s.Push( "local t = {} local c = t for i = 1, 100 do c.n = {} c = c.n end c.leaf = 7"
		" local shared = { v = 1 } t.a = shared t.b = shared return t" );
	Snap::TableNode root( s.L, -1 );
	EXPECT_FALSE( root.HasError() ) << root.GetError();
	Snap::TableNode* node = &root;
	for ( int i = 0; i < 100; i++ )
	{
		Snap::Node* next = node->FindChild( "n" );
		ASSERT_NE( nullptr, next ) << "level " << i;
		// The cast relies on the source above, where each "n" holds a table.
		node = static_cast< Snap::TableNode* >( next );
	}
	EXPECT_EQ( 7.0, NumberAt( *node, "leaf" ) );
	EXPECT_EQ( 1.0, NumberAt( *static_cast< Snap::TableNode* >( root.FindChild( "a" ) ), "v" ) );
	EXPECT_EQ( 1.0, NumberAt( *static_cast< Snap::TableNode* >( root.FindChild( "b" ) ), "v" ) );
}
