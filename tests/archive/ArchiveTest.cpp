// The engine's archive: lookups and chunk loading, the module loader behind require, and a
// table of damaged archives that must fail with the archive's messages and never read
// outside the file.
#include "Archive/Rtt_Archive.h"
#include "Archive/Rtt_ArchiveReader.h"
#include "Archive/Rtt_ArchiveTool.h"
#include "Lua/Rtt_LuaChunk.h"
#include "ArchiveTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>

using namespace archive_test;
using Rtt::Archive;

namespace
{

// Checks how compiled Lua chunks are stored in an archive, found by name, loaded, run and reached
// through require, and how damaged bytes are turned down. The fixture compiles small sources,
// packs them with the archive tool and opens the result beside a fresh Lua state, so its tests run
// the whole path from source to result. The corruption tests build the bytes by hand instead,
// change one field at a time, and put the same bytes to the mapped archive, the in-memory reader
// and the lar tool. Lua results are read from the stack, so the tests also check its height after
// calls.
struct LuaState
{
	// This initializer runs before the constructor body, so luaL_openlibs gets a state that
	// already exists.
	lua_State* L = luaL_newstate();
	LuaState() { luaL_openlibs( L ); }
	~LuaState() { lua_close( L ); }
};

// Hands the compiled bytes back as a std::string built from a range, which keeps the NUL bytes a
// binary chunk contains. The check is an EXPECT because gtest's ASSERT macros can only be used in
// functions that return void.
std::string Compile( const std::string& source )
{
	std::vector<unsigned char> out;
	Rtt::LuaChunk::Result r = Rtt::LuaChunk::Compile( source.data(), source.size(), "=test", true, out );
	EXPECT_TRUE( r.ok ) << r.message;
	return std::string( out.begin(), out.end() );
}

// An archive in dir holding the named files with their contents, written by the archive tool.
std::string MakeArchive( const ScratchDir& dir, const std::vector<std::pair<std::string, std::string>>& files )
{
	std::vector<std::string> paths;
	for ( const auto& f : files )
	{
		paths.push_back( dir / f.first );
		WriteText( paths.back(), f.second );
	}
	std::vector<const char*> argv;
	// The pointers are taken in a second loop, once paths has stopped growing. Growth in the first
	// loop could move the strings and leave earlier c_str pointers dangling.
	for ( const std::string& p : paths ) { argv.push_back( p.c_str() ); }
	std::string archive = dir / "resource.lumora-archive";
	EXPECT_TRUE( Rtt::WriteResourceArchive( archive.c_str(), (int)argv.size(), argv.data() ) );
	return archive;
}

std::string TopString( lua_State* L )
{
	// lua_tostring gives null for a value that is neither a string nor a number, and building a
	// std::string from null is undefined, so the fallback text keeps a failed check readable.
	const char* s = lua_tostring( L, -1 );
	return s ? s : "(not a string)";
}

} // namespace

class ArchiveLua : public ::testing::Test
{
	protected:
		void SetUp() override
		{
			// The tool is given full paths, yet the tests look entries up by bare file name. The
			// last two entries are deliberately not compiled, so they exist in the index but fail
			// when Lua loads them.
			path = MakeArchive( dir, {
				{ "main.lu", Compile( "local a, b = ...; return 'main:' .. tostring(a) .. tostring(b)" ) },
				{ "a.b.lu", Compile( "return { name = 'from archive', arg = ... }" ) },
				{ "args.lu", Compile( "local a, b = ...; seen = a .. '+' .. b" ) },
				{ "fails.lu", Compile( "error('exploded')" ) },
				{ "source.lu", "return 1" },
				{ "empty.lu", "" },
			} );
			archive.reset( new Archive( path.c_str() ) );
		}

		// Members are destroyed in reverse order: the Lua state closes first, then the archive
		// goes, and the directory is deleted last. Keep this order, since the module loader is
		// given a raw pointer to the archive.
		ScratchDir dir;
		std::string path;
		std::unique_ptr<Archive> archive;
		LuaState lua;
};

TEST_F( ArchiveLua, LoadsAnEntryAsAChunkNamedByTheEntry )
{
	lua_State* L = lua.L;
	ASSERT_EQ( 6u, archive->GetEntryCount() );
	// Loading only pushes the function and does not run it. The arguments pushed next become the
	// chunk's "...", so "x" and 7 come back as "main:" followed by "x" and "7".
	ASSERT_EQ( 0, archive->LoadResource( L, "main.lu" ) );
	ASSERT_TRUE( lua_isfunction( L, -1 ) );
	lua_pushstring( L, "x" );
	lua_pushinteger( L, 7 );
	ASSERT_EQ( 0, lua_pcall( L, 2, 1, 0 ) );
	EXPECT_EQ( "main:x7", TopString( L ) );
}

// Each failed load must push exactly one string. The names show that matching is exact: "main"
// does not gain an extension and "MAIN.LU" does not match "main.lu". An entry that is found but is
// not a compiled chunk gives Lua's own syntax status instead of the archive's.
TEST_F( ArchiveLua, LookupFailuresGiveTheirStatusAndMessage )
{
	struct Case { const char* name; int status; const char* message; };
	const Case cases[] =
	{
		{ "missing.lu", Archive::kStatusFailed, "resource (missing.lu) does not exist in archive" },
		{ "main", Archive::kStatusFailed, "resource (main) does not exist in archive" },
		{ "MAIN.LU", Archive::kStatusFailed, "resource (MAIN.LU) does not exist in archive" },
		{ "", Archive::kStatusFailed, "resource () does not exist in archive" },
		{ "source.lu", LUA_ERRSYNTAX, nullptr }, // plain source is not a precompiled chunk
		{ "empty.lu", LUA_ERRSYNTAX, nullptr },
	};
	lua_State* L = lua.L;
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		int top = lua_gettop( L );
		EXPECT_EQ( c.status, archive->LoadResource( L, c.name ) );
		ASSERT_EQ( top + 1, lua_gettop( L ) );
		ASSERT_TRUE( lua_isstring( L, -1 ) );
		// A null message means the text comes from Lua, so only its presence as a string is
		// checked.
		if ( c.message ) { EXPECT_EQ( c.message, TopString( L ) ); }
		lua_settop( L, top );
	}
}

TEST_F( ArchiveLua, DoResourcePassesArgumentsAndReportsRunTimeErrors )
{
	lua_State* L = lua.L;
	lua_pushstring( L, "left" );
	lua_pushstring( L, "right" );
	// The arguments are pushed before the chunk exists on the stack, so DoResource has to place
	// the chunk beneath them before calling. On success it leaves nothing behind, which the height
	// of 0 confirms.
	ASSERT_EQ( 0, archive->DoResource( L, "args.lu", 2 ) );
	EXPECT_EQ( 0, lua_gettop( L ) );
	lua_getglobal( L, "seen" );
	EXPECT_EQ( "left+right", TopString( L ) );
	lua_settop( L, 0 );

	EXPECT_EQ( LUA_ERRRUN, archive->DoResource( L, "fails.lu", 0 ) );
	EXPECT_NE( std::string::npos, TopString( L ).find( "exploded" ) );
	// The traceback can only be gathered while the failed call is still on the stack, so this
	// shows that the default call runs with a message handler.
	EXPECT_NE( std::string::npos, TopString( L ).find( "stack traceback" ) );
	lua_settop( L, 0 );

	// A load failure leaves the arguments and the message, and calls nothing.
	static int calls;
	// The callback is a lambda without captures, so that it can turn into a plain function
	// pointer, and it can therefore reach only static variables. A static keeps its value if the
	// test is repeated in one process, hence the reset.
	calls = 0;
	lua_pushinteger( L, 1 );
	EXPECT_EQ( Archive::kStatusFailed, archive->DoResource( L, "missing.lu", 1,
		[]( lua_State*, int, int ) { calls++; return 0; } ) );
	EXPECT_EQ( 0, calls );
	// The two values are the argument 1, still in place, and the message above it.
	EXPECT_EQ( 2, lua_gettop( L ) );
	EXPECT_EQ( "resource (missing.lu) does not exist in archive", TopString( L ) );
	lua_settop( L, 0 );

	// The caller's call function gets the chunk below its arguments.
	static int seenArgs;
	lua_pushstring( L, "a" );
	lua_pushstring( L, "b" );
	EXPECT_EQ( 0, archive->DoResource( L, "args.lu", 2, []( lua_State* L, int narg, int nresults ) {
		seenArgs = narg;
		// The status returned here becomes the result of DoResource, and nresults is passed on so
		// that the callback leaves as many values as were asked for.
		return lua_pcall( L, narg, nresults, 0 );
	} ) );
	EXPECT_EQ( 2, seenArgs );
	lua_getglobal( L, "seen" );
	EXPECT_EQ( "a+b", TopString( L ) );
}

TEST_F( ArchiveLua, RequireFindsDottedModulesInTheArchiveBeforePreloads )
{
	lua_State* L = lua.L;
	lua_getglobal( L, "package" );
	lua_getfield( L, -1, "loaders" );
	// The loader count is taken before the insertion, so that the script's #package.loaders can be
	// compared with it without assuming how many loaders Lua starts with.
	size_t before = lua_objlen( L, -1 );
	lua_pop( L, 2 );
	ASSERT_TRUE( Archive::InsertModuleLoader( L, archive.get() ) );

	// 'a.b' exists both in the archive and as a preload, so the name that comes back tells which
	// loader was asked first. 'only.preload' is missing from the archive and must fall through to
	// the preload, while 'nowhere' fails in all loaders and yields the collected messages.
	const char* script =
		"package.preload['a.b'] = function() return { name = 'from preload' } end\n"
		"package.preload['only.preload'] = function() return { name = 'preload only' } end\n"
		"local m = require 'a.b'\n"
		"local p = require 'only.preload'\n"
		"local ok, err = pcall( require, 'nowhere' )\n"
		"return m.name, m.arg, p.name, ok, err, #package.loaders, package.loaded['a.b'] == m\n";
	ASSERT_EQ( 0, luaL_loadstring( L, script ) );
	ASSERT_EQ( 0, lua_pcall( L, 0, 7, 0 ) ) << TopString( L );
	// The stack was empty before the call, so the seven results sit at indices 1 to 7 in the order
	// of the return statement.
	EXPECT_STREQ( "from archive", lua_tostring( L, 1 ) );
	EXPECT_STREQ( "a.b", lua_tostring( L, 2 ) ) << "require passes the module name to the chunk";
	EXPECT_STREQ( "preload only", lua_tostring( L, 3 ) );
	EXPECT_FALSE( lua_toboolean( L, 4 ) );
	std::string err = lua_tostring( L, 5 );
	// require joins the loaders' messages in the order it asks them, so the archive's text
	// directly after "not found:" proves it is first. The text also shows that ".lu" is added to
	// the module name, while the dots in a name such as 'a.b' stay as they are.
	EXPECT_NE( std::string::npos, err.find( "module 'nowhere' not found:\n\tresource (nowhere.lu) does not exist in archive\n" ) ) << err;
	EXPECT_EQ( (lua_Integer)before + 1, lua_tointeger( L, 6 ) );
	EXPECT_TRUE( lua_toboolean( L, 7 ) );
}

TEST( ArchiveLoader, AnArchiveThatIsNotThereLetsOtherLoadersAnswer )
{
	ScratchDir d;
	Archive missing( ( d / "no-such-archive" ).c_str() );
	EXPECT_FALSE( missing.IsMapped() );
	// Declared after the archive, so the state closes before the archive that its loader was given
	// is destroyed.
	LuaState lua;
	lua_State* L = lua.L;
	EXPECT_EQ( Archive::kStatusFailed, missing.LoadResource( L, "main.lu" ) );
	EXPECT_EQ( 0, lua_gettop( L ) ) << "nothing is pushed without a mapping";

	ASSERT_TRUE( Archive::InsertModuleLoader( L, &missing ) );
	const char* script =
		"package.preload.m = function() return 'preloaded' end\n"
		"local ok, err = pcall( require, 'absent' )\n"
		"return require 'm', err\n";
	ASSERT_EQ( 0, luaL_loadstring( L, script ) );
	ASSERT_EQ( 0, lua_pcall( L, 0, 2, 0 ) ) << TopString( L );
	EXPECT_STREQ( "preloaded", lua_tostring( L, 1 ) );
	// Position 0 followed at once by the preload message shows that the loader of an unmapped
	// archive adds no text of its own to the error.
	EXPECT_EQ( 0u, std::string( lua_tostring( L, 2 ) ).find( "module 'absent' not found:\n\tno field package.preload['absent']" ) )
		<< lua_tostring( L, 2 );
}

TEST( ArchiveLoader, InsertingWithoutThePackageLibraryFails )
{
	// LuaState is not used here because it opens the standard libraries. Without them there is no
	// package table to insert into, and the failed attempt must still leave the stack as it was.
	lua_State* L = luaL_newstate();
	EXPECT_FALSE( Archive::InsertModuleLoader( L, nullptr ) );
	EXPECT_EQ( 0, lua_gettop( L ) );
	lua_close( L );
}

// A valid one-entry archive whose fields the corrupt cases below change.
//   0 magic | 4 index tag | 8 index length 24 | 12 count 1 | 16 kind | 20 offset 36 |
//   24 name length 4 | 28 "m.lu" NUL pad | 36 data tag | 40 length | 44 size | 48 chunk ... | end
Bytes ValidArchive( const std::string& chunk )
{
	ArchiveBytes a;
	// The index length 24 is the count (4), kind (4), offset (4), name length (4) and padded name
	// (8). The index contents start at byte 12, so the data record begins at 12 + 24 = 36, the
	// offset stored in the entry.
	a.Magic().U32( 1 ).U32( 24 ).U32( 1 ).U32( 1 ).U32( 36 ).Name( "m.lu" ).Data( chunk ).End();
	return a.Get();
}

// Overwrites four bytes in place, lowest byte first: 0x7FFFFFF0 becomes F0 FF FF 7F. The vector is
// not grown and the index is not checked, so at + 4 must not exceed its size.
void PutU32( Bytes& b, size_t at, uint32_t v )
{
	for ( int i = 0; i < 4; i++ ) { b[at + i] = (unsigned char)( v >> ( 8 * i ) ); }
}

struct CorruptCase
{
	const char* title;
	// A std::function rather than a plain pointer, because some of the makers capture the offset
	// of the end record. Each one returns a new buffer, so the valid bytes stay the same for the
	// next case.
	std::function<Bytes( const Bytes& valid )> make;
	const char* lookup; // message of a lookup of "m.lu", or null when none is pushed
	// The '@' stands for the archive's path, which differs per case. Null means that the tool is
	// expected to accept the file.
	const char* tool;   // lar's message for list and extract
};

TEST( ArchiveCorrupt, DamagedArchivesFailWithTheirMessagesWithoutReadingOutside )
{
	const char* missing = "resource (m.lu) does not exist in archive";
	const char* corrupted = "archive is corrupted. could not resolve resource (m.lu)";
	const char* notArchive = "lar: file '@' is not a lar archive\n";
	const char* corruptedTool = "lar: archive '@' is corrupted\n";
	const std::string chunk = Compile( "return 42" );
	const Bytes valid = ValidArchive( chunk );
	// The end record is a 4-byte tag and a 4-byte length, so it starts 8 bytes before the end.
	const size_t end = valid.size() - 8;

	// Lookups tell two kinds of damage apart. Without the right magic, or with another record
	// where the index belongs, the entry is simply missing; once an index has started, damage is
	// reported as corruption. The byte positions follow the layout above ValidArchive: byte 32 is
	// the NUL after "m.lu", byte 29 is the dot inside it, and a cut at 50 leaves two bytes of the
	// chunk.
	const CorruptCase cases[] =
	{
		{ "empty file", []( const Bytes& ) { return Bytes(); }, nullptr, notArchive },
		{ "three bytes", []( const Bytes& v ) { return Bytes( v.begin(), v.begin() + 3 ); }, missing, notArchive },
		{ "magic only", []( const Bytes& v ) { return Bytes( v.begin(), v.begin() + 4 ); }, missing, notArchive },
		{ "wrong magic", []( const Bytes& v ) { Bytes b = v; b[3] = 2; return b; }, missing, notArchive },
		{ "magic and part of a record", []( const Bytes& v ) { return Bytes( v.begin(), v.begin() + 10 ); }, corrupted, corruptedTool },
		{ "index not first", []( const Bytes& ) {
			// The only record before the end is data, so the file is well formed apart from the
			// absent index.
			return ArchiveBytes().Magic().Data( "abc" ).End().Get(); }, missing, corruptedTool },
		{ "index length past the end", []( const Bytes& v ) { Bytes b = v; PutU32( b, 8, 0x7FFFFFF0 ); return b; }, corrupted, corruptedTool },
		{ "index length not a multiple of 4", []( const Bytes& v ) { Bytes b = v; PutU32( b, 8, 25 ); return b; }, corrupted, corruptedTool },
		{ "index length below its count", []( const Bytes& v ) { Bytes b = v; PutU32( b, 8, 0 ); return b; }, corrupted, corruptedTool },
		{ "index longer than its entries", []( const Bytes& v ) { Bytes b = v; PutU32( b, 8, 28 ); return b; }, corrupted, corruptedTool },
		{ "huge count", []( const Bytes& v ) { Bytes b = v; PutU32( b, 12, 0xFFFFFFFF ); return b; }, corrupted, corruptedTool },
		{ "count one too many", []( const Bytes& v ) { Bytes b = v; PutU32( b, 12, 2 ); return b; }, corrupted, corruptedTool },
		{ "huge name length", []( const Bytes& v ) { Bytes b = v; PutU32( b, 24, 0xFFFFFFFF ); return b; }, corrupted, corruptedTool },
		{ "name without its NUL", []( const Bytes& v ) { Bytes b = v; b[32] = 'x'; return b; }, corrupted, corruptedTool },
		{ "name with a NUL inside", []( const Bytes& v ) { Bytes b = v; b[29] = 0; return b; }, corrupted, corruptedTool },
		{ "offset past the end", []( const Bytes& v ) { Bytes b = v; PutU32( b, 20, 0x7FFFFFF0 ); return b; }, corrupted, corruptedTool },
		{ "offset just past the end", []( const Bytes& v ) { Bytes b = v; PutU32( b, 20, (uint32_t)v.size() ); return b; }, corrupted, corruptedTool },
		{ "offset inside a record", []( const Bytes& v ) { Bytes b = v; PutU32( b, 20, 44 ); return b; }, corrupted, corruptedTool },
		{ "negative offset", []( const Bytes& v ) { Bytes b = v; PutU32( b, 20, 0x80000000 ); return b; }, corrupted, nullptr },
		{ "offset of the index record", []( const Bytes& v ) { Bytes b = v; PutU32( b, 20, 4 ); return b; }, corrupted, nullptr },
		{ "offset of the end record", [end]( const Bytes& v ) { Bytes b = v; PutU32( b, 20, (uint32_t)end ); return b; }, corrupted, nullptr },
		{ "data size past the end", []( const Bytes& v ) { Bytes b = v; PutU32( b, 44, 0xFFFFFFF0 ); return b; }, corrupted, corruptedTool },
		{ "data size off its record length", []( const Bytes& v ) { Bytes b = v; PutU32( b, 44, 1 ); return b; }, corrupted, corruptedTool },
		{ "record length past the end", []( const Bytes& v ) { Bytes b = v; PutU32( b, 40, 0xFFFFFFFC ); return b; }, corrupted, corruptedTool },
		{ "missing end record", [end]( const Bytes& v ) { return Bytes( v.begin(), v.begin() + end ); }, corrupted, corruptedTool },
		{ "end record cut short", []( const Bytes& v ) { return Bytes( v.begin(), v.end() - 4 ); }, corrupted, corruptedTool },
		{ "end record with a length", [end]( const Bytes& v ) { Bytes b = v; PutU32( b, end + 4, 4 ); b.resize( b.size() + 4 ); return b; }, corrupted, corruptedTool },
		{ "truncated inside the data", []( const Bytes& v ) { return Bytes( v.begin(), v.begin() + 50 ); }, corrupted, corruptedTool },
	};

	for ( const CorruptCase& c : cases )
	{
		SCOPED_TRACE( c.title );
		ScratchDir d;
		Bytes bytes = c.make( valid );
		// Exactly the file's bytes in memory, so that a read past them is caught by the sanitizer.
		std::vector<unsigned char> exact( bytes );
		WriteBytes( d / "x.lar", bytes );

		Archive archive( ( d / "x.lar" ).c_str() );
		LuaState lua;
		int top = lua_gettop( lua.L );
		EXPECT_EQ( Archive::kStatusFailed, archive.LoadResource( lua.L, "m.lu" ) );
		if ( c.lookup )
		{
			ASSERT_EQ( top + 1, lua_gettop( lua.L ) );
			EXPECT_EQ( c.lookup, TopString( lua.L ) );
		}
		else
		{
			EXPECT_EQ( top, lua_gettop( lua.L ) );
		}

		// A file mapping is filled up to a whole page, so a short read past the file's end could
		// go unnoticed there. This reader works on a heap copy that ends exactly where the file
		// does.
		Rtt::ArchiveReader reader( exact.data(), exact.size() );
		std::vector<Rtt::ArchiveReader::Item> items;
		// Items are collected only after Open has answered kValid, so false covers both a refused
		// header and a bad record.
		bool collected = ( Rtt::ArchiveReader::kValid == reader.Open() ) && reader.CollectItems( items );

		RunResult listed = RunLar( { "list", d / "x.lar" } );
		if ( c.tool )
		{
			EXPECT_FALSE( collected );
			EXPECT_EQ( 1, listed.status );
			std::string message = c.tool;
			message.replace( message.find( '@' ), 1, d / "x.lar" );
			EXPECT_EQ( message, listed.err );
			EXPECT_EQ( "", listed.out );
		}
		else
		{
			// The tool reads the records in order, where these offsets still resolve.
			EXPECT_TRUE( collected );
			EXPECT_EQ( 0, listed.status ) << listed.err;
		}
	}
}

TEST( ArchiveCorrupt, OneBadEntryDoesNotHideTheOthers )
{
	ScratchDir d;
	std::string chunk = Compile( "return 'good'" );
	// Two entries named "m.lu": the first points nowhere, the second at its data record.
	// A third, "x.lu", points at the index record.
	ArchiveBytes b;
	// The index length is the count (4) plus three entries of 20 bytes, each holding kind, offset,
	// name length and an 8-byte name. That makes 64, and 12 + 64 = 76 is the data record's offset
	// used by the second entry.
	b.Magic().U32( 1 ).U32( 4 + 20 + 20 + 20 ).U32( 3 );
	b.U32( 1 ).U32( 0x7FFFFFF0 ).Name( "m.lu" );
	b.U32( 1 ).U32( 76 ).Name( "m.lu" );
	b.U32( 1 ).U32( 4 ).Name( "x.lu" );
	b.Data( chunk ).End();
	WriteBytes( d / "x.lar", b.Get() );

	Archive archive( ( d / "x.lar" ).c_str() );
	// Entries with bad offsets do not mark the whole archive as corrupted; the error appears only
	// when such an entry is looked up.
	EXPECT_FALSE( archive.IsCorrupted() );
	LuaState lua;
	// Success here means that the lookup goes on past an entry whose name matches but whose offset
	// does not resolve.
	ASSERT_EQ( 0, archive.LoadResource( lua.L, "m.lu" ) );
	ASSERT_EQ( 0, lua_pcall( lua.L, 0, 1, 0 ) );
	EXPECT_EQ( "good", TopString( lua.L ) );
	lua_settop( lua.L, 0 );
	EXPECT_EQ( Archive::kStatusFailed, archive.LoadResource( lua.L, "x.lu" ) );
	EXPECT_EQ( "archive is corrupted. could not resolve resource (x.lu)", TopString( lua.L ) );
}

TEST( ArchiveReaderCursor, MovesAndReadsStayInsideTheMemory )
{
	const unsigned char bytes[8] = { 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F };
	Rtt::ArchiveReader r( bytes, sizeof( bytes ) );
	uint32_t v = 0;
	EXPECT_TRUE( r.ReadU32( v ) );
	EXPECT_EQ( 1u, v );
	EXPECT_TRUE( r.MoveBy( -4 ) );
	EXPECT_EQ( 0u, r.GetPosition() );
	// Moving to the very end is allowed, since position 8 of 8 is a legal place to stand. Only the
	// read from there fails, and it leaves the reader invalid.
	EXPECT_TRUE( r.MoveBy( 8 ) );
	EXPECT_FALSE( r.ReadU32( v ) ) << "nothing left to read";
	EXPECT_FALSE( r.IsValid() );

	struct Move { int64_t by; bool ok; };
	// The extreme values would overflow if they were simply added to the position. A fresh reader
	// per move keeps one failure from affecting the next.
	const Move moves[] = { { -1, false }, { 9, false }, { INT64_MIN, false }, { INT64_MAX, false }, { 8, true }, { 0, true } };
	for ( const Move& m : moves )
	{
		SCOPED_TRACE( m.by );
		Rtt::ArchiveReader fresh( bytes, sizeof( bytes ) );
		EXPECT_EQ( m.ok, fresh.MoveBy( m.by ) );
	}

	const char named[8] = { 'a', 'b', 'c', 0, 'd', 'e', 'f', 'g' };
	const char* name = nullptr;
	Rtt::ArchiveReader n( named, sizeof( named ) );
	EXPECT_TRUE( n.ReadName( 3, name ) );
	EXPECT_STREQ( "abc", name );
	// A name of 3 takes ( 3 & ~3 ) + 4 = 4 bytes with its NUL, so the cursor stops at 4.
	EXPECT_EQ( 4u, n.GetPosition() );
	Rtt::ArchiveReader noNul( named + 4, 4 );
	EXPECT_FALSE( noNul.ReadName( 3, name ) ) << "the NUL must follow the name";
	Rtt::ArchiveReader tooLong( named, sizeof( named ) );
	// In 32 bits the padded size of this length wraps: 0xFFFFFFFC + 4 is 0, which would look as if
	// it fitted.
	EXPECT_FALSE( tooLong.ReadName( 0xFFFFFFFF, name ) );
}

TEST( ArchiveFormat, EntryNamesThatStayInTheirDirectory )
{
	struct Case { std::string name; bool safe; };
	// Refused are the empty name, a lone dot, and names with a slash, a NUL or two dots in a row,
	// even in the middle as in "x..y". The NUL case needs an explicit length, or the string would
	// end after "a".
	const Case cases[] =
	{
		{ "main.lu", true }, { "scenes.menu.lu", true }, { "a", true }, { ".hidden", true }, { "x.", true },
		{ "", false }, { ".", false }, { "..", false }, { "../x", false }, { "a/b", false }, { "/abs", false },
		{ "x..y", false }, { "...", false }, { std::string( "a\0b", 3 ), false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( c.safe, Rtt::ArchiveFormat::IsSafeEntryName( c.name.data(), c.name.size() ) );
	}
}
