// The sqlite3 and plugin.utf8 modules from a game run by the lumora program: a database in
// the documents directory outlives the process, and the UTF-8 functions answer by code point.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace ProgramRunner;

namespace
{

// The first run makes the table and stores rows with bound values (quotes, every byte but
// zero, a number); the second run in the same sandbox reads the same values back.
TEST_F( LumoraProgram, SqliteDatabaseInDocumentsOutlivesTheProcess )
{
	const std::string sandbox = MakeDir( "sandbox" );
	const char* const runs[] = { "sqlitedb-first", "sqlitedb-second" };
	for ( const char* run : runs )
	{
		SCOPED_TRACE( run );
		Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", sandbox, kGames + "sqlitedb" } );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( ReadText( kExpected + run + ".log" ), r.out );
		EXPECT_EQ( "", r.err );
	}
	EXPECT_EQ( 0, access( ( sandbox + "/Documents/records.db" ).c_str(), R_OK ) );
}

// Every function, method and constant of the module, with callbacks that fail or misbehave:
// failures become SQL errors or warnings, and the run goes on.
TEST_F( LumoraProgram, SqliteModuleOffersTheWholeApi )
{
	Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", MakeDir( "sandbox" ), kGames + "sqliteapi" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "sqliteapi.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

TEST_F( LumoraProgram, Utf8ModuleWorksOnCodePoints )
{
	Result r = Lumora( { "--headless", "--frames", "1", kGames + "utf8" } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "utf8.log" ), r.out );
	EXPECT_EQ( "", r.err );
}

// widthlimit on "a日b" (bytes 1, 2-4 and 5; widths 1, 2 and 1): limits at and past the
// ends either way, inside the wide character, ranges of characters given by i and j, the
// width rule's arguments, and the argument errors.
TEST_F( LumoraProgram, Utf8WidthLimitAtItsBoundaries )
{
	struct Case { const char* args; const char* expected; };
	const Case cases[] = {
		{ "s, 0", "0,0" },
		{ "s, 1", "1,1" },
		{ "s, 2", "1,1" },
		{ "s, 3", "4,3" },
		{ "s, 4", "5,4" },
		{ "s, 10", "5,4" },
		{ "s, 2^63", "5,4" },
		{ "s, -1", "5,1" },
		{ "s, -2", "5,1" },
		{ "s, -3", "2,3" },
		{ "s, -4", "1,4" },
		{ "s, -2^63", "1,4" },
		{ "'', 0", "0,0" },
		{ "'', 3", "0,0" },
		{ "'', -3", "1,0" },
		{ "'日', 1", "0,0" },
		{ "'日', -1", "4,0" },
		{ "s, 3, 2", "5,3" },
		{ "s, 1, 2", "1,0" },
		{ "s, 2, 2, 4", "4,2" },
		{ "s, -1, 1, 4", "5,0" },
		{ "s, -2, 1, 4", "2,2" },
		{ "s, 10, 3", "5,1" },
		{ "s, 10, 1, 3", "4,3" },
		{ "s, 10, 1, 0", "0,0" },
		{ "s, 3, 5", "5,1" },
		{ "s, 3, 6", "5,0" },
		{ "s, -3, 6", "6,0" },
		{ "s, 3, -1", "5,1" },
		{ "s, 10, -5", "5,4" },
		{ "s, 10, 7", "bad argument #3 to 'widthlimit' (initial position out of string)" },
		{ "s, 10, 0", "bad argument #3 to 'widthlimit' (initial position out of string)" },
		{ "s, 10, -6", "bad argument #3 to 'widthlimit' (initial position out of string)" },
		{ "s, 10, 1, 6", "bad argument #4 to 'widthlimit' (final position out of string)" },
		{ "'a±', 2", "3,2" },
		{ "'a±', 2, true", "1,1" },
		{ "'a±', 3, 1, -1, true", "3,3" },
		{ "'e\\204\\129', 1", "3,1" },
		{ "'e\\204\\129', 1, false, 1", "1,1" },
		{ "'e\\204\\129', -1, 1, -1, false, 1", "2,1" },
		{ "s, 'x'", "bad argument #2 to 'widthlimit' (number expected, got string)" },
		{ "s, true", "bad argument #2 to 'widthlimit' (number expected, got boolean)" },
		{ "s, nil", "bad argument #2 to 'widthlimit' (number expected, got nil)" },
		{ "s", "bad argument #2 to 'widthlimit' (number expected, got no value)" },
		{ "nil, 1", "bad argument #1 to 'widthlimit' (string expected, got nil)" },
		{ "{}, 1", "bad argument #1 to 'widthlimit' (string expected, got table)" },
		{ "s, 1, false, 'x'", "bad argument #4 to 'widthlimit' (number expected, got string)" },
		{ "s, 1, 1, 5, false, {}", "bad argument #6 to 'widthlimit' (number expected, got table)" },
		{ "'a\\255', 5", "invalid UTF-8 code" },
	};
	std::string game = MakeDir( "widthlimit" );
	std::string lua = "local utf8 = require \"plugin.utf8\"\nlocal s = \"a日b\"\n"
		"local function show( ok, answer ) print( ok, ( tostring( answer ):gsub( \"^main.lua:%d+: \", \"\" ) ) ) end\n";
	std::string expected;
	for ( const Case& c : cases )
	{
		lua += std::string( "show( pcall( function() local a, b = utf8.widthlimit( " ) + c.args
			+ " ) return a .. \",\" .. b end ) )\n";
		expected += std::string( c.args ) + "\t" + c.expected + "\n";
	}
	WriteText( game + "/main.lua", lua );
	Result r = Lumora( { "--headless", "--frames", "1", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	// Each answer beside its arguments, so that a mismatch shows which call it was.
	std::string answered;
	size_t at = 0;
	for ( const Case& c : cases )
	{
		size_t end = r.out.find( '\n', at );
		std::string line = r.out.substr( at, end == std::string::npos ? std::string::npos : end - at );
		at = end == std::string::npos ? r.out.size() : end + 1;
		size_t tab = line.find( '\t' );
		answered += std::string( c.args ) + "\t" + ( tab == std::string::npos ? line : line.substr( tab + 1 ) ) + "\n";
	}
	EXPECT_EQ( expected, answered );
	EXPECT_EQ( "", r.err );
}

} // namespace
