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

} // namespace
