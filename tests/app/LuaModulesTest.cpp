// The sqlite3 and plugin.utf8 modules from a game run by the lumora program: a database in
// the documents directory outlives the process, and the UTF-8 functions answer by code point.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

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

// One call of a plugin.utf8 function and what it answers: its values joined by commas (nil
// shown as nil), or its error message without the chunk's position.
struct Utf8Call { std::string call; const char* expected; };

// Writes into the folder game a game that makes each call in pcall, with s = "a日b" (bytes 1,
// 2-4 and 5; widths 1, 2 and 1) and clusters( text ) (the first and last bytes of each
// grapheme cluster), runs it headless through run and checks every answer beside its call,
// so that a mismatch shows which call it was.
void
ExpectUtf8Answers( const std::string& game, const std::function< Result( const std::vector< std::string >& ) >& run,
	const std::vector< Utf8Call >& calls )
{
	std::string lua = "local utf8 = require \"plugin.utf8\"\nlocal s = \"a日b\"\n"
		"local function show( n, ok, ... )\n"
		"\tif not ok then print( ( tostring( ... ):gsub( \"^main.lua:%d+: \", \"\" ) ) ) return end\n"
		"\tlocal out = {}\n"
		"\tfor i = 1, n - 1 do out[i] = tostring( ( select( i, ... ) ) ) end\n"
		"\tprint( table.concat( out, \",\" ) )\n"
		"end\n"
		"local function answer( f ) local function pass( ok, ... ) return show( select( \"#\", ok, ... ), ok, ... ) end return pass( pcall( f ) ) end\n"
		"local function clusters( text )\n"
		"\tlocal out = {}\n"
		"\tfor i, j in utf8.grapheme_indices( text ) do out[#out + 1] = i .. \"-\" .. j end\n"
		"\treturn table.concat( out, \" \" )\n"
		"end\n";
	std::string expected;
	for ( const Utf8Call& c : calls )
	{
		lua += "answer( function() return " + c.call + " end )\n";
		expected += c.call + "\t" + c.expected + "\n";
	}
	WriteText( game + "/main.lua", lua );
	Result r = run( { "--headless", "--frames", "1", game } );
	EXPECT_EQ( 0, r.status ) << r.err;
	std::string answered;
	size_t at = 0;
	for ( const Utf8Call& c : calls )
	{
		size_t end = r.out.find( '\n', at );
		std::string line = r.out.substr( at, end == std::string::npos ? std::string::npos : end - at );
		at = end == std::string::npos ? r.out.size() : end + 1;
		answered += c.call + "\t" + line + "\n";
	}
	EXPECT_EQ( expected, answered );
	EXPECT_EQ( "", r.err );
}

// Moving by characters from a byte inside one, before the string and just past its end;
// counts of zero, negative and beyond the string; the ambiguous-width flag and the default
// width in each function's argument positions, for characters that are ambiguous and also
// take no column of their own (the combining acute, U+0301, after an ambiguous é);
// widthindex at columns before, inside and past the characters; widthlimit where a
// character does not fit, with characters of no width at the edges.
TEST_F( LumoraProgram, Utf8PositionsAndWidthsAtTheirBoundaries )
{
	ExpectUtf8Answers( MakeDir( "boundaries" ), [this]( const std::vector< std::string >& args ) { return Lumora( args ); }, {
		{ "utf8.charpos( s, 3, 0 )", "2,26085" },
		{ "utf8.charpos( s, 3, 1 )", "5,98" },
		{ "utf8.charpos( s, 3, -1 )", "2,26085" },
		{ "utf8.charpos( s, 4, -2 )", "1,97" },
		{ "utf8.charpos( s, 6, -1 )", "5,98" },
		{ "utf8.charpos( s, 6, -3 )", "1,97" },
		{ "utf8.charpos( s, 6, -4 )", "nil" },
		{ "utf8.charpos( s, 6, 0 )", "nil" },
		{ "utf8.charpos( s, 6, 1 )", "nil" },
		{ "utf8.charpos( s, 7, -1 )", "nil" },
		{ "utf8.charpos( s, 0, 1 )", "2,26085" },
		{ "utf8.charpos( s, -9, 0 )", "1,97" },
		{ "utf8.charpos( s, -1, -1 )", "2,26085" },
		{ "utf8.charpos( s, 1, 2^60 )", "nil" },
		{ "utf8.charpos( s, 2, nil )", "2,26085" },
		{ "utf8.charpos( s, -3 )", "1,97" },
		{ "utf8.charpos( s, -4 )", "nil" },
		{ "utf8.charpos( s, 4 )", "nil" },
		{ "utf8.charpos( '', 1, -1 )", "nil" },
		{ "utf8.next( s, 0 )", "1,97" },
		{ "utf8.next( s, -9 )", "1,97" },
		{ "utf8.next( s, 0, 2 )", "2,26085" },
		{ "utf8.next( s, 0, 0 )", "nil" },
		{ "utf8.next( s, 3 )", "5,98" },
		{ "utf8.next( s, 3, -1 )", "2,26085" },
		{ "utf8.next( s, 6, -1 )", "5,98" },
		{ "utf8.next( s, 5 )", "nil" },
		{ "utf8.next( s, nil, 2 )", "5,98" },
		{ "utf8.width( 'é\\204\\129' )", "2" },
		{ "utf8.width( 'é\\204\\129', true )", "4" },
		{ "utf8.width( 'é\\204\\129', false, 3 )", "2" },
		{ "utf8.width( 'a\\1', true, 3 )", "4" },
		{ "utf8.width( 0x301 )", "1" },
		{ "utf8.width( 0x301, true )", "2" },
		{ "utf8.width( 0x301, false, 5 )", "1" },
		{ "utf8.width( 1, true, 5 )", "5" },
		{ "utf8.width( s, 3 )", "1" },
		{ "utf8.width( s, 1, 3 )", "3" },
		{ "utf8.width( s, 6 )", "0" },
		{ "utf8.width( s, 1, 0 )", "0" },
		{ "utf8.width( 'a±\\1', 1, -1, true, 3 )", "6" },
		{ "utf8.width( 'a±\\1', 2, nil, nil, 3 )", "4" },
		{ "utf8.width( '±\\204\\129', 1, -1, true )", "4" },
		{ "utf8.width( 'a±\\1', 1, -1, 1, 3 )", "6" },
		{ "utf8.width( s, 0 )", "bad argument #2 to 'width' (initial position out of string)" },
		{ "utf8.width( s, 1, 6 )", "bad argument #3 to 'width' (final position out of string)" },
		{ "utf8.width( s, 2, true )", "bad argument #3 to 'width' (number expected, got boolean)" },
		{ "utf8.width( 'a±\\1', 1, -1, true, 'x' )", "bad argument #5 to 'width' (number expected, got string)" },
		{ "utf8.widthindex( s, -1 )", "1,-1,1" },
		{ "utf8.widthindex( s, 0 )", "1,0,1" },
		{ "utf8.widthindex( s, 3 )", "2,2,2" },
		{ "utf8.widthindex( s, 4 )", "3,1,1" },
		{ "utf8.widthindex( s, 5 )", "3,nil,nil" },
		{ "utf8.widthindex( '', 0 )", "0,nil,nil" },
		{ "utf8.widthindex( '\\204\\129x', 1 )", "1,1,1" },
		{ "utf8.widthindex( '\\204\\129x', 2, true )", "1,2,2" },
		{ "utf8.widthindex( '\\1x', 0 )", "1,0,1" },
		{ "utf8.widthindex( '\\1x', 1 )", "1,1,1" },
		{ "utf8.widthindex( '\\1x', 1, false, 1 )", "1,1,1" },
		{ "utf8.widthindex( 'a±', 3 )", "2,nil,nil" },
		{ "utf8.widthindex( 'a±', 3, true )", "2,2,2" },
		{ "utf8.widthlimit( 'é\\204\\129x', 1 )", "2,0" },
		{ "utf8.widthlimit( 'é\\204\\129x', 3, true )", "2,1" },
		{ "utf8.widthlimit( 'é\\204\\129x', -1, 1, -1, true )", "5,0" },
		{ "utf8.widthlimit( 'e\\1', 1 )", "1,0" },
		{ "utf8.widthlimit( '\\1e', 0 )", "0,0" },
		{ "utf8.widthlimit( 'x\\1e', -1 )", "3,0" },
		{ "utf8.widthlimit( 'a\\1bb', -1, false, -1 )", "4,0" },
	} );
}

// The library's own edge cases: controls and format characters take one column (or the
// default width given), combining marks none; the flag for ambiguous characters after nil
// positions; widthindex past the end answers the number of characters; widthlimit answers
// the position and the columns left over (with the limit's sign); arguments that are neither
// numbers nor strings. Grapheme clusters keep Indic conjuncts (consonant, virama, consonant,
// with marks or a joiner between) together in the scripts whose virama links consonants.
TEST_F( LumoraProgram, Utf8WidthsAndClustersOfTheLibrarysOwnCases )
{
	ExpectUtf8Answers( MakeDir( "library" ), [this]( const std::vector< std::string >& args ) { return Lumora( args ); }, {
		{ "utf8.width( 'नमस्ते\\2' )", "5" },
		{ "utf8.width( '\\194\\161', nil, nil, 2 )", "2" },
		{ "utf8.width( '\\226\\128\\139', nil, nil, 1, 4 )", "4" },
		{ "utf8.width( '\\226\\128\\139' )", "1" },
		{ "utf8.width( '\\224\\165\\141' )", "0" },
		{ "utf8.width( '\\224\\165\\141', false, 4 )", "0" },
		{ "utf8.width( true )", "bad argument #1 to 'width' (number/string expected, got boolean)" },
		{ "utf8.width( nil )", "bad argument #1 to 'width' (number/string expected, got nil)" },
		{ "utf8.widthindex( 'abcdef', 10 )", "6,nil,nil" },
		{ "utf8.widthindex( 'ab\\194\\161cd', 3, nil, nil, 2 )", "3,1,2" },
		{ "utf8.widthindex( 'ab\\194\\161cd', 2, 3 )", "2,1,1" },
		{ "utf8.widthindex( '', 1 )", "0,nil,nil" },
		{ "utf8.widthlimit( 'abcdef', 3 )", "3,0" },
		{ "utf8.widthlimit( 'abcdef', 10 )", "6,4" },
		{ "utf8.widthlimit( 'abcdef', -3 )", "4,0" },
		{ "utf8.widthlimit( 'abcdef', -10 )", "1,-4" },
		{ "utf8.widthlimit( '你好世界', 5 )", "6,1" },
		{ "utf8.widthlimit( '你好世界', -5 )", "7,-1" },
		{ "utf8.widthlimit( 'hi你好', 5 )", "5,1" },
		{ "utf8.widthlimit( 'abcdef', 3, 2, 5 )", "4,0" },
		{ "utf8.widthlimit( '你好世界', -4, 1, 7 )", "4,0" },
		{ "utf8.widthlimit( '\\194\\161\\194\\161ab', 3 )", "5,0" },
		{ "utf8.widthlimit( '\\194\\161\\194\\161ab', 3, nil, nil, 2 )", "2,1" },
		{ "utf8.widthlimit( '', 5 )", "0,5" },
		{ "utf8.widthlimit( 'abc你好', -1 )", "10,-1" },
		{ "utf8.widthlimit( 'abc你好', 1, 4 )", "3,1" },
		// क ् ष (Devanagari), with a joiner or a nukta between, and a consonant-less end.
		{ "clusters( '\\224\\164\\149\\224\\165\\141\\224\\164\\183' )", "1-9" },
		{ "clusters( '\\224\\164\\149\\224\\165\\141\\226\\128\\141\\224\\164\\183' )", "1-12" },
		{ "clusters( '\\224\\164\\149\\224\\164\\188\\224\\165\\141\\224\\164\\183' )", "1-12" },
		{ "clusters( '\\224\\164\\149\\224\\165\\141a' )", "1-6 7-7" },
		{ "clusters( '\\224\\164\\149\\226\\128\\141\\224\\164\\183' )", "1-6 7-9" },
		{ "clusters( 'x\\224\\164\\149\\224\\165\\141\\224\\164\\183\\224\\164\\149' )", "1-1 2-10 11-13" },
		// ക ് ഷ (Malayalam) and ক ্ ষ (Bengali) link; க ் ஷ (Tamil) does not.
		{ "clusters( '\\224\\180\\149\\224\\181\\141\\224\\180\\183' )", "1-9" },
		{ "clusters( '\\224\\166\\149\\224\\167\\141\\224\\166\\183' )", "1-9" },
		{ "clusters( '\\224\\174\\149\\224\\175\\141\\224\\174\\183' )", "1-6 7-9" },
		{ "utf8.reverse( 'a\\224\\164\\149\\224\\165\\141\\224\\164\\183' )", "क्षa" },
	} );
}

// widthlimit on s: limits at and past the ends either way, inside the wide character,
// ranges of characters given by i and j, the width rule's arguments, and the argument
// errors.
TEST_F( LumoraProgram, Utf8WidthLimitAtItsBoundaries )
{
	struct Case { const char* args; const char* expected; };
	const Case cases[] = {
		{ "s, 0", "0,0" },
		{ "s, 1", "1,0" },
		{ "s, 2", "1,1" },
		{ "s, 3", "4,0" },
		{ "s, 4", "5,0" },
		{ "s, 10", "5,6" },
		{ "s, 2^63", "5,9.007199254741e+15" },
		{ "s, -1", "5,0" },
		{ "s, -2", "5,-1" },
		{ "s, -3", "2,0" },
		{ "s, -4", "1,0" },
		{ "s, -2^63", "1,-9.007199254741e+15" },
		{ "'', 0", "0,0" },
		{ "'', 3", "0,3" },
		{ "'', -3", "1,-3" },
		{ "'日', 1", "0,1" },
		{ "'日', -1", "4,-1" },
		{ "s, 3, 2", "5,0" },
		{ "s, 1, 2", "1,1" },
		{ "s, 2, 2, 4", "4,0" },
		{ "s, -1, 1, 4", "5,-1" },
		{ "s, -2, 1, 4", "2,0" },
		{ "s, 10, 3", "5,9" },
		{ "s, 10, 1, 3", "4,7" },
		{ "s, 10, 1, 0", "0,10" },
		{ "s, 3, 5", "5,2" },
		{ "s, 3, 6", "5,3" },
		{ "s, -3, 6", "6,-3" },
		{ "s, 3, -1", "5,2" },
		{ "s, 10, -5", "5,6" },
		{ "s, 10, 7", "bad argument #3 to 'widthlimit' (initial position out of string)" },
		{ "s, 10, 0", "bad argument #3 to 'widthlimit' (initial position out of string)" },
		{ "s, 10, -6", "bad argument #3 to 'widthlimit' (initial position out of string)" },
		{ "s, 10, 1, 6", "bad argument #4 to 'widthlimit' (final position out of string)" },
		{ "'a±', 2", "3,0" },
		{ "'a±', 2, true", "1,1" },
		{ "'a±', 3, 1, -1, true", "3,0" },
		{ "'e\\204\\129', 1", "1,0" },
		{ "'e\\204\\129', 1, false, 1", "1,0" },
		{ "'e\\204\\129', -1, 1, -1, false, 1", "2,0" },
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
	std::vector< Utf8Call > calls;
	for ( const Case& c : cases ) { calls.push_back( { std::string( "utf8.widthlimit( " ) + c.args + " )", c.expected } ); }
	ExpectUtf8Answers( MakeDir( "widthlimit" ), [this]( const std::vector< std::string >& args ) { return Lumora( args ); }, calls );
}

} // namespace
