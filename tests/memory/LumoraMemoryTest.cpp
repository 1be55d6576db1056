// Memory interfaces as plug-ins use them: strings, proxies made from callbacks (with their
// own storage or wrapping a userdata), __memory metatable fields, lookup slots and their
// encodings, resizing, copying, the defaults when a value has no memory, the warnings, and
// the exported functions found with dlsym.
#include "MemoryTestSupport.h"
#include "Memory/Rtt_LuaMemory.h"
#include "Memory/Rtt_LumoraMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// ----------------------------------------------------------------------------
// Callback sets used by the tests
// ----------------------------------------------------------------------------

const void* StateReadable( LumoraMemoryState* s ) { return s->data; }
// Reading and writing share one block, so bytes written through an interface show up again when it
// is read.
void* StateWriteable( LumoraMemoryState* s ) { return s->data; }
size_t StateByteCount( LumoraMemoryState* s ) { return s->dataSize; }

// What the last getObject saw.
struct Seen
{
	// Counts the runs of getObject, so a test can prove that an acquisition did not reach the
	// callback at all, as with plain values and released lookup slots.
	int calls = 0;
	int index = 0;
	int type = LUA_TNONE;
	// A copy by value, so a test can still inspect what the callback was given after the
	// acquisition has returned.
	LumoraMemoryState state{};
};
// The callbacks are plain functions without a context argument for the test, so they report
// through file-level objects like this one. SetUp puts them back to their initial state.
Seen sSeen;

// Answers 1 to accept the object. The state is copied as it arrives, which is how tests see the
// data pointer, size and lookup fields filled in before getObject runs.
int
RecordingGetObject( lua_State* L, int index, LumoraMemoryState* state )
{
	sSeen.calls++;
	sSeen.index = index;
	sSeen.type = lua_type( L, index );
	sSeen.state = *state;
	lua_pushnil( L ); // left behind on purpose: the acquisition restores the stack
	return 1;
}

// Answering 0 refuses the object, which makes the acquisition warn and fall back to the defaults.
int RefusingGetObject( lua_State*, int, LumoraMemoryState* ) { return 0; }

// A valid minimal set over the memory the state describes. The sign of dataSize picks that memory:
// 16 gives the proxy 16 bytes of its own, while -1 makes it wrap the userdata on top of the stack.
LumoraMemoryCallbacks
BlockCallbacks( int dataSize )
{
	LumoraMemoryCallbacks c;
	// Zeroing leaves resize and the three operations null, which means they are not offered. Tests
	// that need them fill them in afterwards.
	memset( &c, 0, sizeof( c ) );
	c.getReadableBytes = &StateReadable;
	c.getWriteableBytes = &StateWriteable;
	c.getByteCount = &StateByteCount;
	c.getObject = &RecordingGetObject;
	c.dataSize = dataSize;
	return c;
}

// A block that grows on request, up to a limit; in "lying" mode resize reports success
// without growing.
struct Growable
{
	std::vector< unsigned char > bytes;
	// The largest size that resize grants, inclusive: 64 is accepted and 65 refused.
	size_t limit = 64;
	bool lying = false;
	// Pairs of requested size and writeable flag in the order of the calls. An empty list proves
	// that resize was not called.
	std::vector< std::pair< size_t, int > > resizes;
};
Growable sGrowable;

// The pointer is fetched from the vector on each call, because growing may move its storage and
// leave an earlier pointer dangling.
const void* GrowableReadable( LumoraMemoryState* ) { return sGrowable.bytes.data(); }
void* GrowableWriteable( LumoraMemoryState* ) { return sGrowable.bytes.data(); }
size_t GrowableByteCount( LumoraMemoryState* ) { return sGrowable.bytes.size(); }

// The request is recorded before the outcome is decided, so refused and falsely granted requests
// are listed too.
int
GrowableResize( LumoraMemoryState*, size_t size, int writeable )
{
	sGrowable.resizes.emplace_back( size, writeable );
	if ( sGrowable.lying ) { return 1; }
	if ( size > sGrowable.limit ) { return 0; }
	// The fill applies to the added bytes alone. Growing from 8 to 20 keeps the first 8 and sets
	// the other 12 to 0x5A.
	sGrowable.bytes.resize( size, 0x5A );
	return 1;
}

// Passed-through operations record their arguments.
std::vector< std::string > sOperations;

// Adding extra to the result lets one comparison check two things: an answer of 10 means that the
// call arrived and that the state's extra was still 0.
int
RecordOperation0( LumoraMemoryState* s )
{
	sOperations.push_back( "op0" );
	return 10 + s->extra;
}

// The pointers are recorded as numbers and not followed, so a test may pass made-up addresses such
// as 1 and 2.
int
RecordOperation1( LumoraMemoryState*, void* a, void* b )
{
	sOperations.push_back( "op1 " + std::to_string( (uintptr_t)a ) + " " + std::to_string( (uintptr_t)b ) );
	return 11;
}

int
RecordOperation2( LumoraMemoryState*, void* a, void* b )
{
	sOperations.push_back( "op2 " + std::to_string( (uintptr_t)a ) + " " + std::to_string( (uintptr_t)b ) );
	return 12;
}

// ----------------------------------------------------------------------------

class LumoraMemoryTest : public MemoryTest::LuaFixture
{
	protected:
		// The recorders outlive a single test, so they are cleared here. Otherwise call counts and
		// operation lists would carry over from the test before.
		void SetUp() override
		{
			LuaFixture::SetUp();
			sSeen = Seen();
			sGrowable = Growable();
			sOperations.clear();
		}

		// Acquires the interface of the value at index and checks the stack is unchanged.
		LumoraMemoryInterface Acquire( int index )
		{
			// RecordingGetObject leaves a nil on the stack, so comparing the height before and
			// after shows that the acquisition cleans up behind its callback.
			int top = lua_gettop( L );
			LumoraMemoryInterface m = LumoraMemoryAcquireInterface( L, index );
			// EXPECT is needed here because googletest's ASSERT macros return without a value,
			// which a function that answers an interface cannot do.
			EXPECT_EQ( top, lua_gettop( L ) ) << "the acquisition moved the stack";
			return m;
		}

		// Pushes a proxy over callbacks (failing the test when it cannot be made).
		void PushProxy( const LumoraMemoryCallbacks& callbacks )
		{
			// A failed ASSERT leaves this helper but not the test that called it, so the test's
			// next lines still run.
			ASSERT_EQ( 1, LumoraMemoryCreateInterface( L, &callbacks ) );
		}

		// Pushes a userdata of size bytes filled with fill whose metatable's __memory is a
		// proxy wrapping it; answers its block.
		unsigned char* PushBufferWithMemory( size_t size, unsigned char fill )
		{
			// The stack goes from the userdata, to the userdata and a copy of it, to the userdata
			// and the proxy that took the copy's place, and back to the userdata alone once
			// SetMemoryOf has consumed the proxy.
			unsigned char* block = static_cast< unsigned char* >( lua_newuserdata( L, size ) );
			memset( block, fill, size );
			lua_pushvalue( L, -1 );
			LumoraMemoryCallbacks c = BlockCallbacks( -1 );
			EXPECT_EQ( 1, LumoraMemoryCreateInterface( L, &c ) );
			SetMemoryOf( -2 );
			return block;
		}

		// Pops the proxy on top and makes it the __memory of the value at index (which
		// gets a new metatable).
		void SetMemoryOf( int index )
		{
			// Turns a negative index into an absolute one before the pushes below shift it. With
			// two values on the stack, -2 becomes 2 - 2 + 1 = 1. The index must be negative and is
			// counted while the proxy is still on top.
			index = lua_gettop( L ) + index + 1;
			lua_newtable( L );
			// The new table has to lie below the proxy, because lua_setfield takes the value from
			// the top and here expects its table at -2.
			lua_insert( L, -2 );
			lua_setfield( L, -2, "__memory" );
			lua_setmetatable( L, index );
		}

		// Replaces the proxy on top by an empty table that carries it as its __memory.
		void ReplaceProxyWithCarrier()
		{
			// Afterwards the stack is as high as before, with the table where the proxy was. The
			// table's metatable now keeps the proxy alive.
			lua_newtable( L );
			lua_insert( L, -2 );
			SetMemoryOf( -2 );
		}

		// The length is explicit so that embedded zero bytes are compared too. A null pointer
		// becomes a marker text, which gives a readable mismatch instead of a crash.
		static std::string Bytes( const void* p, size_t n )
		{
			return p ? std::string( static_cast< const char* >( p ), n ) : std::string( "<null>" );
		}
};

// Every function of an interface without memory answers null or 0 and touches nothing.
void
ExpectDefaults( LumoraMemoryInterface& m, const std::string& what )
{
	// The bytes are nonzero and the copy below is asked to clear the tail, so even a stray zeroing
	// of the destination would be noticed.
	unsigned char destination[4] = { 1, 2, 3, 4 };
	EXPECT_EQ( nullptr, m.getReadableBytes( &m ) ) << what;
	EXPECT_EQ( nullptr, m.getReadableBytesOfSize( &m, 1 ) ) << what;
	EXPECT_EQ( 0u, m.copyBytes( &m, destination, sizeof( destination ), 0 ) ) << what;
	EXPECT_THAT( destination, ElementsAre( 1, 2, 3, 4 ) ) << what;
	EXPECT_EQ( nullptr, m.getWriteableBytes( &m ) ) << what;
	EXPECT_EQ( nullptr, m.getWriteableBytesOfSize( &m, 1 ) ) << what;
	EXPECT_EQ( 0, m.resize( &m, 8, 1 ) ) << what;
	EXPECT_EQ( 0u, m.getByteCount( &m ) ) << what;
	EXPECT_EQ( 0, m.operation0( &m ) ) << what;
	EXPECT_EQ( 0, m.operation1( &m, nullptr, nullptr ) ) << what;
	EXPECT_EQ( 0, m.operation2( &m, nullptr, nullptr ) ) << what;
}

TEST_F( LumoraMemoryTest, StringsAreReadableAndNotWriteable )
{
	// The empty string checks that zero bytes still have an address, and the one with embedded
	// zeros that lengths do not come from a terminator.
	const std::string cases[] = { "", "abc", std::string( "a\0b\0c", 5 ), std::string( 1000, 'x' ) };
	for ( const std::string& s : cases )
	{
		lua_pushlstring( L, s.data(), s.size() );
		LumoraMemoryInterface m = Acquire( -1 );
		EXPECT_EQ( s.size(), m.getByteCount( &m ) );
		EXPECT_EQ( s, Bytes( m.getReadableBytes( &m ), s.size() ) );
		// This compares addresses and not text. The value is already a string, so lua_tostring
		// converts nothing and answers Lua's own storage.
		EXPECT_EQ( lua_tostring( L, -1 ), m.getReadableBytes( &m ) ) << "no copy is made";
		EXPECT_NE( nullptr, m.getReadableBytesOfSize( &m, s.size() ) );
		EXPECT_EQ( nullptr, m.getReadableBytesOfSize( &m, s.size() + 1 ) ) << "strings cannot grow";
		EXPECT_EQ( nullptr, m.getWriteableBytes( &m ) );
		// Even a request for zero bytes gets null, so the refusal comes from the missing write
		// access and not from the size.
		EXPECT_EQ( nullptr, m.getWriteableBytesOfSize( &m, 0 ) );
		EXPECT_EQ( 0, m.resize( &m, s.size() + 1, 0 ) );
		lua_pop( L, 1 );
	}
	EXPECT_THAT( TakeLog(), IsEmpty() );
}

TEST_F( LumoraMemoryTest, CopyZeroesTheTailUnlessAskedToKeepIt )
{
	lua_pushstring( L, "abcd" );
	LumoraMemoryInterface m = Acquire( -1 );

	// The length is the room offered, and the expected text covers the full ten bytes. With room
	// for 10 and a source of 4, six bytes are cleared or kept depending on keepTail; with room for
	// 2, just "ab" is written and the other eight stay.
	struct Case { size_t length; int keepTail; size_t copied; const char* expected; };
	const Case cases[] =
	{
		{ 10, 0, 4, "abcd\0\0\0\0\0\0" },
		{ 10, 1, 4, "abcd\xEE\xEE\xEE\xEE\xEE\xEE" },
		{ 2, 0, 2, "ab\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE" },
		{ 4, 0, 4, "abcd\xEE\xEE\xEE\xEE\xEE\xEE" },
		{ 0, 0, 0, "\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE" },
	};
	for ( const Case& c : cases )
	{
		char destination[10];
		// The filler differs from zero and from the source, so copied, cleared and untouched bytes
		// can be told apart.
		memset( destination, 0xEE, sizeof( destination ) );
		EXPECT_EQ( c.copied, m.copyBytes( &m, destination, c.length, c.keepTail ) ) << c.length << "/" << c.keepTail;
		// Ten bytes are taken explicitly, since building the string from the bare pointer would
		// stop at the first zero.
		EXPECT_EQ( std::string( c.expected, 10 ), std::string( destination, 10 ) ) << c.length << "/" << c.keepTail;
	}
	EXPECT_EQ( 0u, m.copyBytes( &m, nullptr, 10, 0 ) );
	lua_pop( L, 1 );
}

TEST_F( LumoraMemoryTest, ValuesWithoutMemoryGetTheDefaults )
{
	struct Case { const char* name; const char* source; };
	const Case cases[] =
	{
		{ "nil", "return nil" },
		{ "number", "return 42" },
		{ "boolean", "return true" },
		{ "table", "return {1, 2, 3}" },
		{ "function", "return print" },
		{ "plain userdata", "return newproxy()" },
		{ "userdata with a metatable", "return newproxy(true)" },
		{ "table with a non-proxy __memory", "return setmetatable({}, {__memory = {}})" },
		{ "userdata with a non-proxy __memory", "local u = newproxy(true); getmetatable(u).__memory = newproxy(); return u" },
		{ "lookup encoding of a slot never bound", nullptr },
	};
	for ( const Case& c : cases )
	{
		if ( c.source )
		{
			ASSERT_EQ( 0, luaL_dostring( L, c.source ) ) << c.name;
		}
		else
		{
			// Looks like a real encoding, but no test step has bound slot 7, so it has to resolve
			// to nothing.
			lua_pushlightuserdata( L, Rtt::LuaMemory::EncodeLookup( 7, 1 ) );
		}
		// The type is noted before the acquisition because Lua's string access turns a number into
		// a string in place. Reading 42 that way would change the caller's value.
		int type = lua_type( L, -1 );
		LumoraMemoryInterface m = Acquire( -1 );
		ExpectDefaults( m, c.name );
		EXPECT_EQ( type, lua_type( L, -1 ) ) << c.name << ": the value was converted";
		lua_pop( L, 1 );
	}
	// An index past the stack top has nothing either.
	LumoraMemoryInterface m = Acquire( 5 );
	ExpectDefaults( m, "empty slot" );

	// None of the values led to a proxy, so getObject must not have run.
	EXPECT_EQ( 0, sSeen.calls );
	EXPECT_THAT( TakeLog(), IsEmpty() );
}

TEST_F( LumoraMemoryTest, CreatingAnInterfaceChecksItsCallbacks )
{
	// The callback sets start out valid and each breaks one requirement, so the warning can be
	// tied to its cause.
	struct Case { const char* name; LumoraMemoryCallbacks callbacks; bool pushNumber; const char* warning; };
	LumoraMemoryCallbacks none = BlockCallbacks( 0 );
	none.getReadableBytes = nullptr;
	none.getWriteableBytes = nullptr;
	LumoraMemoryCallbacks noCount = BlockCallbacks( 0 );
	noCount.getByteCount = nullptr;
	LumoraMemoryCallbacks noObject = BlockCallbacks( 0 );
	noObject.getObject = nullptr;
	const Case cases[] =
	{
		{ "no byte access", none, false,
			"WARNING: Interface must have either `getReadableBytes()` or `getWriteableBytes()` callback (or both)\n" },
		{ "no byte count", noCount, false, "WARNING: Interface must have `getByteCount()` callback\n" },
		{ "no getObject", noObject, false, "WARNING: Interface must have `getObject()`\n" },
		{ "nothing to wrap", BlockCallbacks( -1 ), false,
			"WARNING: `dataSize` < 0 but item on top of stack is not a userdata\n" },
		{ "a number to wrap", BlockCallbacks( -1 ), true,
			"WARNING: `dataSize` < 0 but item on top of stack is not a userdata\n" },
	};
	for ( const Case& c : cases )
	{
		// Puts a value on the stack that is not a userdata. The case without it runs on an empty
		// stack, and both must give the same warning.
		if ( c.pushNumber ) { lua_pushnumber( L, 3 ); }
		int top = lua_gettop( L );
		EXPECT_EQ( 0, LumoraMemoryCreateInterface( L, &c.callbacks ) ) << c.name;
		// A refused creation pushes nothing and also leaves the value it could not wrap in place.
		EXPECT_EQ( top, lua_gettop( L ) ) << c.name;
		EXPECT_THAT( TakeLog(), ElementsAre( c.warning ) ) << c.name;
		lua_settop( L, 0 );
	}
	// A missing callback set is refused with one warning, whose wording is left open here.
	EXPECT_EQ( 0, LumoraMemoryCreateInterface( L, nullptr ) );
	EXPECT_EQ( 1u, TakeLog().size() );

	// Readable or writeable alone is enough.
	LumoraMemoryCallbacks readOnly = BlockCallbacks( 4 );
	readOnly.getWriteableBytes = nullptr;
	LumoraMemoryCallbacks writeOnly = BlockCallbacks( 4 );
	writeOnly.getReadableBytes = nullptr;
	for ( const LumoraMemoryCallbacks* c : { &readOnly, &writeOnly } )
	{
		EXPECT_EQ( 1, LumoraMemoryCreateInterface( L, c ) );
		// A set with its own storage consumes nothing and pushes the proxy, so an empty stack ends
		// up with one value.
		EXPECT_EQ( 1, lua_gettop( L ) );
		EXPECT_EQ( LUA_TUSERDATA, lua_type( L, -1 ) );
		EXPECT_TRUE( Rtt::LuaMemory::IsProxy( L, -1 ) );
		lua_settop( L, 0 );
	}
	EXPECT_THAT( TakeLog(), IsEmpty() );
}

TEST_F( LumoraMemoryTest, OnlyProxiesCountAsProxies )
{
	LumoraMemoryCallbacks c = BlockCallbacks( 0 );
	PushProxy( c );
	EXPECT_TRUE( Rtt::LuaMemory::IsProxy( L, -1 ) );

	// A userdata whose environment imitates a proxy's with another light userdata.
	lua_newuserdata( L, 4 );
	// Builds the imitation: entry 2 is taken from the real proxy's environment and entry 4 is a
	// light userdata of the test's own. IsProxy must not be satisfied by this partial likeness.
	lua_createtable( L, 4, 0 );
	lua_getfenv( L, 1 );
	lua_rawgeti( L, -1, 2 );
	lua_rawseti( L, -3, 2 );
	lua_pop( L, 1 );
	lua_pushlightuserdata( L, &c );
	lua_rawseti( L, -2, 4 );
	lua_setfenv( L, -2 );
	EXPECT_FALSE( Rtt::LuaMemory::IsProxy( L, -1 ) );

	lua_pushstring( L, "text" );
	EXPECT_FALSE( Rtt::LuaMemory::IsProxy( L, -1 ) );
	lua_newtable( L );
	EXPECT_FALSE( Rtt::LuaMemory::IsProxy( L, -1 ) );
	lua_settop( L, 0 );
}

TEST_F( LumoraMemoryTest, AUserdataWithMemoryIsReadAndWrittenInPlace )
{
	lua_pushinteger( L, 99 ); // keeps the userdata off index 1, to see the index handed on
	unsigned char* block = PushBufferWithMemory( 12, 'q' );
	EXPECT_EQ( 2, lua_gettop( L ) ) << "the wrapped copy was replaced by its proxy and consumed";

	LumoraMemoryInterface m = Acquire( -1 );
	// One call in total, so making the proxy did not run getObject; the acquisition did.
	ASSERT_EQ( 1, sSeen.calls );
	EXPECT_EQ( 2, sSeen.index ) << "getObject gets the absolute index";
	EXPECT_EQ( LUA_TUSERDATA, sSeen.type );
	// The state points at the wrapped userdata's block and not at the proxy's.
	EXPECT_EQ( block, sSeen.state.data );
	EXPECT_EQ( 12u, sSeen.state.dataSize );
	EXPECT_EQ( 0, sSeen.state.isLookup );
	EXPECT_EQ( 0, sSeen.state.extra );
	EXPECT_EQ( 0, sSeen.state.scratch );

	EXPECT_EQ( 12u, m.getByteCount( &m ) );
	EXPECT_EQ( std::string( 12, 'q' ), Bytes( m.getReadableBytes( &m ), 12 ) );
	// Asking for exactly the 12 bytes present needs no growth, so it works without a resize
	// callback; 13 is the first size that fails.
	unsigned char* writeable = static_cast< unsigned char* >( m.getWriteableBytesOfSize( &m, 12 ) );
	ASSERT_EQ( block, writeable );
	memcpy( writeable, "hello", 5 );
	EXPECT_EQ( std::string( "helloqqqqqqq" ), Bytes( block, 12 ) );
	EXPECT_EQ( nullptr, m.getWriteableBytesOfSize( &m, 13 ) ) << "no resize callback";

	// A table may carry the same proxy: the wrapped block is what it reveals.
	lua_getmetatable( L, -1 );
	// The userdata's metatable is shared with a new table. The table holds no bytes of its own, so
	// the block can only come from the proxy in __memory.
	lua_newtable( L );
	lua_insert( L, -2 );
	lua_setmetatable( L, -2 );
	LumoraMemoryInterface fromTable = Acquire( -1 );
	EXPECT_EQ( LUA_TTABLE, sSeen.type );
	EXPECT_EQ( block, fromTable.getReadableBytes( &fromTable ) );
	lua_settop( L, 0 );
	EXPECT_THAT( TakeLog(), IsEmpty() );
}

TEST_F( LumoraMemoryTest, AProxyWithItsOwnStorageRevealsIt )
{
	PushProxy( BlockCallbacks( 16 ) );
	// The proxy's own userdata block is the storage. Its address is noted now, because the proxy
	// goes into a metatable on the next line.
	void* storage = lua_touserdata( L, -1 );
	ReplaceProxyWithCarrier();

	LumoraMemoryInterface m = Acquire( -1 );
	EXPECT_EQ( storage, m.getWriteableBytes( &m ) );
	EXPECT_EQ( 16u, m.getByteCount( &m ) );
	EXPECT_EQ( std::string( 16, '\0' ), Bytes( m.getReadableBytes( &m ), 16 ) ) << "storage starts zeroed";
	lua_settop( L, 0 );
}

TEST_F( LumoraMemoryTest, SizedAccessResizesFirst )
{
	// No storage is requested, since the bytes live in sGrowable and the callbacks ignore the
	// state.
	LumoraMemoryCallbacks c = BlockCallbacks( 0 );
	c.getReadableBytes = &GrowableReadable;
	c.getWriteableBytes = &GrowableWriteable;
	c.getByteCount = &GrowableByteCount;
	c.resize = &GrowableResize;
	// Copied once the other callbacks are set, so the two sets differ in resize alone.
	LumoraMemoryCallbacks fixed = c;
	fixed.resize = nullptr;

	struct Case
	{
		const char* name;
		const LumoraMemoryCallbacks* callbacks;
		bool lying;
		bool writeable;
		size_t size;
		bool answers;
		std::vector< std::pair< size_t, int > > resizes;
		size_t countAfter;
	};
	const Case cases[] =
	{
		{ "enough bytes for reading", &c, false, false, 8, true, {}, 8 },
		{ "enough bytes for writing", &c, false, true, 3, true, {}, 8 },
		{ "grows for reading", &c, false, false, 20, true, { { 20, 0 } }, 20 },
		{ "grows for writing", &c, false, true, 32, true, { { 32, 1 } }, 32 },
		{ "refuses to grow", &c, false, true, 65, false, { { 65, 1 } }, 8 },
		{ "claims to grow but does not", &c, true, false, 20, false, { { 20, 0 } }, 8 },
		{ "cannot grow", &fixed, false, false, 9, false, {}, 8 },
	};
	for ( const Case& k : cases )
	{
		// Starts each case again from 8 bytes, as an earlier case may have grown the block or set
		// the lying mode.
		sGrowable = Growable();
		sGrowable.bytes.assign( 8, 0x11 );
		sGrowable.lying = k.lying;
		PushProxy( *k.callbacks );
		ReplaceProxyWithCarrier();

		LumoraMemoryInterface m = Acquire( -1 );
		const void* p = k.writeable ? m.getWriteableBytesOfSize( &m, k.size ) : m.getReadableBytesOfSize( &m, k.size );
		EXPECT_EQ( k.answers, nullptr != p ) << k.name;
		// The vector is asked for its address after the call, so the answer must be the pointer
		// from after the growth and not one read before it.
		if ( p ) { EXPECT_EQ( sGrowable.bytes.data(), p ) << k.name; }
		EXPECT_EQ( k.resizes, sGrowable.resizes ) << k.name;
		// The lying case shows why success alone is not enough: 20 bytes are requested, resize
		// answers 1, the count is still 8, and the answer has to be null.
		EXPECT_EQ( k.countAfter, m.getByteCount( &m ) ) << k.name;
		lua_settop( L, 0 );
	}
}

TEST_F( LumoraMemoryTest, FurtherOperationsArePassedThrough )
{
	LumoraMemoryCallbacks c = BlockCallbacks( 4 );
	c.operation0 = &RecordOperation0;
	c.operation1 = &RecordOperation1;
	c.operation2 = &RecordOperation2;
	PushProxy( c );
	// This test reaches the proxy through a lookup slot instead of a __memory field, so the
	// operations are checked on that path.
	unsigned int id = 0;
	ASSERT_EQ( 1, LumoraMemoryBindLookupSlot( L, &id ) );
	ASSERT_EQ( 1, LumoraMemoryPushLookupEncoding( L, id, 0 ) );

	LumoraMemoryInterface m = Acquire( -1 );
	EXPECT_EQ( 10, m.operation0( &m ) );
	EXPECT_EQ( 11, m.operation1( &m, (void*)1, (void*)2 ) );
	EXPECT_EQ( 12, m.operation2( &m, (void*)3, (void*)4 ) );
	EXPECT_THAT( sOperations, ElementsAre( "op0", "op1 1 2", "op2 3 4" ) );
	lua_settop( L, 0 );
}

TEST_F( LumoraMemoryTest, AFailedGetObjectWarnsAndGivesTheDefaults )
{
	LumoraMemoryCallbacks c = BlockCallbacks( 8 );
	c.getObject = &RefusingGetObject;
	PushProxy( c );
	ReplaceProxyWithCarrier();

	// Creating the proxy succeeded; the refusal shows up here, when the object is asked for.
	LumoraMemoryInterface m = Acquire( -1 );
	ExpectDefaults( m, "refused" );
	EXPECT_THAT( TakeLog(), ElementsAre( "WARNING: Failed to get object memory\n" ) );
	lua_settop( L, 0 );
}

TEST_F( LumoraMemoryTest, LookupSlotsBindEncodeAndRelease )
{
	PushProxy( BlockCallbacks( 6 ) );
	void* storage = lua_touserdata( L, -1 );
	// Starting values that no bind here would answer, so the checks below prove that both ids were
	// written.
	unsigned int first = 99;
	unsigned int second = 99;
	ASSERT_EQ( 1, LumoraMemoryBindLookupSlot( L, &first ) );
	EXPECT_EQ( 1, lua_gettop( L ) ) << "the proxy stays on the stack";
	ASSERT_EQ( 1, LumoraMemoryBindLookupSlot( L, &second ) );
	EXPECT_EQ( 0u, first );
	EXPECT_EQ( 1u, second );

	// The encoding's layout is part of the plug-in interface.
	const unsigned int context = 0xCAFEF00Du;
	ASSERT_EQ( 1, LumoraMemoryPushLookupEncoding( L, second, context ) );
	ASSERT_EQ( LUA_TLIGHTUSERDATA, lua_type( L, -1 ) );
	// For slot 1 and this context the whole value is 0xCAFEF00D8005: bit 0 gives 1, the id shifted
	// by 2 gives 4, bit 15 gives 0x8000, and the context starts at bit 16. A 32-bit context
	// therefore needs pointers of at least 48 bits.
	uintptr_t bits = reinterpret_cast< uintptr_t >( lua_touserdata( L, -1 ) );
	EXPECT_EQ( 1u, bits & 1u );
	EXPECT_EQ( 0u, bits & 2u );
	EXPECT_EQ( second, ( bits >> 2 ) & 0xFFFu );
	EXPECT_EQ( 0u, bits & ( 1u << 14 ) );
	EXPECT_EQ( 1u << 15, bits & ( 1u << 15 ) );
	EXPECT_EQ( (uintptr_t)context, bits >> 16 );

	LumoraMemoryInterface m = Acquire( -1 );
	EXPECT_EQ( 1, sSeen.state.isLookup );
	EXPECT_EQ( second, sSeen.state.lookupId );
	EXPECT_EQ( context, sSeen.state.lookupContext );
	EXPECT_EQ( LUA_TLIGHTUSERDATA, sSeen.type );
	// The value on the stack is just a number in pointer form, yet it leads to the storage of the
	// proxy bound to the slot.
	EXPECT_EQ( storage, m.getReadableBytes( &m ) );
	EXPECT_EQ( 6u, m.getByteCount( &m ) );
	EXPECT_THAT( TakeLog(), IsEmpty() );

	// Released: the same encoding has no memory any more, and the slot cannot be released
	// or encoded again.
	EXPECT_EQ( 1, LumoraMemoryReleaseLookupSlot( L, second ) );
	// The count is remembered because a stale slot must be detected before its former proxy's
	// getObject is called.
	int calls = sSeen.calls;
	LumoraMemoryInterface released = Acquire( -1 );
	ExpectDefaults( released, "released slot" );
	EXPECT_EQ( calls, sSeen.calls );
	EXPECT_THAT( TakeLog(), IsEmpty() );

	int top = lua_gettop( L );
	EXPECT_EQ( 0, LumoraMemoryReleaseLookupSlot( L, second ) );
	EXPECT_EQ( 0, LumoraMemoryPushLookupEncoding( L, second, 7 ) );
	// An id far beyond the slots is answered with 0 and a warning, like one that is merely free.
	EXPECT_EQ( 0, LumoraMemoryReleaseLookupSlot( L, 5000 ) );
	EXPECT_EQ( top, lua_gettop( L ) );
	EXPECT_THAT( TakeLog(), ElementsAre(
		"WARNING: Attempt to release lookup slot 1, but not bound\n",
		"WARNING: Attempt to push lookup encoding (context = 7), but id = 1 not bound\n",
		"WARNING: Attempt to release lookup slot 5000, but not bound\n" ) );

	// The freed slot is taken by the next bind; the other slot kept its proxy.
	unsigned int again = 99;
	// Binding expects the proxy on top, but the encoding pushed earlier lies there now, so the
	// proxy is copied up from the bottom.
	lua_pushvalue( L, 1 );
	ASSERT_EQ( 1, LumoraMemoryBindLookupSlot( L, &again ) );
	EXPECT_EQ( second, again );
	ASSERT_EQ( 1, LumoraMemoryPushLookupEncoding( L, first, 3 ) );
	LumoraMemoryInterface kept = Acquire( -1 );
	EXPECT_EQ( storage, kept.getReadableBytes( &kept ) );
	lua_settop( L, 0 );
}

TEST_F( LumoraMemoryTest, OnlyProxiesCanBeBound )
{
	// An unusual starting value shows that a refused bind leaves the caller's id alone.
	unsigned int id = 77;
	lua_pushstring( L, "not a proxy" );
	EXPECT_EQ( 0, LumoraMemoryBindLookupSlot( L, &id ) );
	EXPECT_EQ( 77u, id );
	EXPECT_EQ( 1, lua_gettop( L ) );
	EXPECT_THAT( TakeLog(), ElementsAre( "WARNING: Expected memory proxy on top of stack\n" ) );
	lua_settop( L, 0 );
}

TEST_F( LumoraMemoryTest, TheLastOfFourThousandNinetySixBindsFails )
{
	// One proxy may fill many slots, so a single one is enough to use them up.
	PushProxy( BlockCallbacks( 1 ) );
	for ( unsigned int expected = 0; expected < 4095; expected++ )
	{
		unsigned int id = 0;
		// ASSERT stops at the first wrong bind instead of reporting thousands that follow from it.
		ASSERT_EQ( 1, LumoraMemoryBindLookupSlot( L, &id ) ) << "bind " << expected;
		ASSERT_EQ( expected, id );
	}
	EXPECT_THAT( TakeLog(), IsEmpty() );

	unsigned int id = 12345;
	// Ids 0 to 4094 are taken, which makes 4095 slots. The next bind fails although the 12-bit id
	// field could also hold 4095.
	EXPECT_EQ( 0, LumoraMemoryBindLookupSlot( L, &id ) );
	EXPECT_EQ( 12345u, id );
	EXPECT_THAT( TakeLog(), ElementsAre( "WARNING: Lookup slots all bound\n" ) );

	// The highest id still encodes and resolves; releasing it makes room again.
	ASSERT_EQ( 1, LumoraMemoryPushLookupEncoding( L, 4094, 1 ) );
	LumoraMemoryInterface m = Acquire( -1 );
	EXPECT_EQ( 1u, m.getByteCount( &m ) );
	EXPECT_EQ( 4094u, sSeen.state.lookupId );
	lua_pop( L, 1 );
	EXPECT_EQ( 1, LumoraMemoryReleaseLookupSlot( L, 4094 ) );
	EXPECT_EQ( 1, LumoraMemoryBindLookupSlot( L, &id ) );
	// The released slot was the single free one, so the bind has to answer its id again.
	EXPECT_EQ( 4094u, id );
	lua_settop( L, 0 );
}

// ----------------------------------------------------------------------------
// From Lua and through the exported symbols
// ----------------------------------------------------------------------------

// Pushes the readable bytes of the value at index as a string; nothing when there are none.
int
PushText( lua_State* L, int index )
{
	LumoraMemoryInterface m = LumoraMemoryAcquireInterface( L, index );
	const void* bytes = m.getReadableBytes( &m );
	// Zero results read as nil in a Lua comparison, which is what memoryText(12) == nil relies on.
	if ( ! bytes ) { return 0; }
	// The length comes from the interface, so text with a zero byte inside reaches Lua whole.
	lua_pushlstring( L, static_cast< const char* >( bytes ), m.getByteCount( &m ) );
	return 1;
}

// memoryText(value): the value's readable bytes as a string, or nil.
int
MemoryText( lua_State* L )
{
	return PushText( L, 1 );
}

// lookup(context): the lookup encoding of a proxy over "lookup" with that context.
int
Lookup( lua_State* L )
{
	// Static, because the bytes are read after this function has returned, when the encoding is
	// handed to memoryText.
	static char sText[] = "looked up";
	LumoraMemoryCallbacks c = BlockCallbacks( 0 );
	c.getReadableBytes = []( LumoraMemoryState* ) -> const void* { return sText; };
	// The context serves as the byte count, so lookup(6) reveals the first six bytes, "looked".
	// This proves that the context travels through the encoding; it must not exceed the size of
	// the text.
	c.getByteCount = []( LumoraMemoryState* s ) -> size_t { return s->lookupContext; };
	LumoraMemoryCreateInterface( L, &c );
	unsigned int id = 0;
	LumoraMemoryBindLookupSlot( L, &id );
	LumoraMemoryPushLookupEncoding( L, id, (unsigned int)luaL_checkinteger( L, 1 ) );
	return 1;
}

// upvalueText(): the readable bytes of the closure's upvalue.
int
UpvalueText( lua_State* L )
{
	// An upvalue index is a pseudo-index far below the stack, so the acquisition must not convert
	// it as if it counted from the top.
	return PushText( L, lua_upvalueindex( 1 ) );
}

TEST_F( LumoraMemoryTest, LuaCodeHandsStringsAndEncodingsToAPlugIn )
{
	lua_register( L, "memoryText", &MemoryText );
	lua_register( L, "lookup", &Lookup );
	lua_pushstring( L, "captured" );
	// Takes the string off the stack into the closure, so the closure is then the one place the
	// test keeps it.
	lua_pushcclosure( L, &UpvalueText, 1 );
	lua_setglobal( L, "upvalueText" );
	Run( "assert(memoryText('hello') == 'hello')\n"
		"assert(memoryText(('x'):rep(3) .. '\\0y') == 'xxx\\0y')\n"
		"assert(memoryText(12) == nil)\n"
		"assert(memoryText({}) == nil)\n"
		"assert(memoryText(lookup(6)) == 'looked')\n"
		"assert(upvalueText() == 'captured')\n" );
	EXPECT_THAT( TakeLog(), IsEmpty() );
}

TEST_F( LumoraMemoryTest, ExportedFunctionsAreFoundWithDlsym )
{
	// A null name gives a handle on the running program itself, where dlsym sees just the symbols
	// exported dynamically. A function that is linked in but not exported would fail here.
	void* self = dlopen( nullptr, RTLD_NOW );
	ASSERT_NE( nullptr, self );
	const char* names[] =
	{
		"LumoraMemoryCreateInterface",
		"LumoraMemoryBindLookupSlot",
		"LumoraMemoryReleaseLookupSlot",
		"LumoraMemoryPushLookupEncoding",
		"LumoraMemoryAcquireInterface",
	};
	for ( const char* name : names )
	{
		EXPECT_NE( nullptr, dlsym( self, name ) ) << name;
	}

	// dlsym answers an untyped address, so this type has to match the real declaration exactly;
	// the compiler cannot check it.
	typedef LumoraMemoryInterface ( *AcquireFn )( lua_State*, int );
	AcquireFn acquire = reinterpret_cast< AcquireFn >( dlsym( self, "LumoraMemoryAcquireInterface" ) );
	ASSERT_NE( nullptr, acquire );
	lua_pushstring( L, "found" );
	LumoraMemoryInterface m = acquire( L, -1 );
	// The bytes are read while the string is still on the stack, since the interface points into
	// Lua's storage.
	EXPECT_EQ( "found", Bytes( m.getReadableBytes( &m ), m.getByteCount( &m ) ) );
	EXPECT_EQ( nullptr, m.getWriteableBytes( &m ) );
	lua_pop( L, 1 );
	dlclose( self );
}

} // namespace
