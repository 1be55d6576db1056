// The platform layer end to end: games run by the lumora program resolve every directory
// constant inside their sandbox and bundle, load images they wrote to the documents
// directory through every call that takes a base directory, keep preferences from one run
// to the next, and open no URLs in headless runs.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// Whether the path names a directory, following symbolic links. When stat fails the answer is
// false, the same as for a plain file, so a false answer does not prove that nothing is there.
bool
IsDirectory( const std::string& path )
{
	struct stat st;
	return 0 == stat( path.c_str(), &st ) && S_ISDIR( st.st_mode );
}

// "key\tvalue" lines of a run's output.
std::map< std::string, std::string >
Fields( const std::string& out )
{
	// Each line is split at its first tab only, so several printed values stay together: "equal",
	// tab, "true", tab, "true" gives the key "equal" and a value that still holds the second tab.
	// Lines without a tab are dropped, and a repeated key keeps its last value.
	std::map< std::string, std::string > fields;
	std::istringstream lines( out );
	std::string line;
	while ( std::getline( lines, line ) )
	{
		size_t tab = line.find( '\t' );
		if ( tab != std::string::npos ) { fields[line.substr( 0, tab )] = line.substr( tab + 1 ); }
	}
	return fields;
}

// Whether one line of the output is a log line of that severity carrying the message.
bool
Logged( const std::string& out, const std::string& severity, const std::string& message )
{
	std::istringstream lines( out );
	std::string line;
	while ( std::getline( lines, line ) )
	{
		// The prefix must open the line, while the message may stand anywhere after it. Both have
		// to be on one line, so the same words printed by a game, or logged at another severity,
		// do not count.
		if ( 0 == line.find( "lumora: " + severity + ": " ) && line.find( message ) != std::string::npos ) { return true; }
	}
	return false;
}

// ----------------------------------------------------------------------------

TEST_F( LumoraProgram, DirectoryConstantsResolveInTheSandboxAndTheBundle )
{
	MakeDir( "game" );
	WriteText( Path( "game/data.txt" ), "x" );
	// Lua's print puts tabs between its arguments, which is what Fields splits on. A call that
	// returns nil prints "nil", but a call that returns nothing leaves no tab after the name and
	// so no entry; the "nil" expectations below therefore ask for an explicit nil. Where no value
	// at all is expected, select( "#", ... ) prints the count instead, which is then 0.
	WriteText( Path( "game/main.lua" ), R"(
		local names = { "ResourceDirectory", "DocumentsDirectory", "TemporaryDirectory", "CachesDirectory",
			"SystemCachesDirectory", "PluginsDirectory", "VirtualTexturesDirectory", "ApplicationSupportDirectory" }
		for _, name in ipairs( names ) do
			local dir = system[name]
			print( name, type( dir ), system.pathForFile( nil, dir ) )
			print( name .. ".missing", system.pathForFile( "missing.txt", dir ) )
			print( name .. ".mustExist", system.pathForFile( "missing.txt", dir, true ) )
			print( name .. ".escape", system.pathForFile( "../escape.txt", dir ) )
		end
		print( "resource.data", system.pathForFile( "data.txt" ) )
		print( "resource.number", system.pathForFile( "data.txt", 5 ) )
		print( "table", system.pathForTable( { filename = "save.json", baseDir = system.DocumentsDirectory } ) )
		print( "table.noBaseDir", select( "#", system.pathForTable( { filename = "save.json" } ) ) )
		print( "long.127", system.pathForFile( string.rep( "n", 127 ), system.DocumentsDirectory ) ~= nil )
		print( "long.128", select( "#", system.pathForFile( string.rep( "n", 128 ), system.DocumentsDirectory ) ) )
		print( "equal", system.DocumentsDirectory == system.DocumentsDirectory, system.DocumentsDirectory ~= system.TemporaryDirectory )
	)" );
	std::string sandbox = Path( "sandbox" );
	Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", sandbox, Path( "game" ) } );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	std::map< std::string, std::string > f = Fields( r.out );

	// The game folder runs from a private bundle in the cache directory.
	ASSERT_EQ( 0u, f["ResourceDirectory"].find( "userdata\t" ) ) << f["ResourceDirectory"];
	// Cuts off "userdata" and its tab, 9 characters. The assertion has to come first: substr
	// throws when the string is shorter than that, as it is when the game never printed the line.
	std::string bundle = f["ResourceDirectory"].substr( 9 );
	// Start points XDG_CACHE_HOME at the test's own cache directory. What follows "game-" is not
	// known beforehand, so the bundle's path is taken from the output and only its beginning is
	// checked.
	EXPECT_EQ( 0u, bundle.find( Path( "cache/lumora/bundles/game-" ) ) ) << bundle;

	const std::string caches = sandbox + "/Library/Caches";
	// made asks that the directory exists after the run; false leaves that unchecked in the loop.
	// resolvesMissing says whether a path is answered for a file that does not exist, which a game
	// needs before it can create one.
	struct Case { const char* name; std::string directory; bool made; bool resolvesMissing; };
	const Case cases[] =
	{
		{ "ResourceDirectory", bundle, false, false }, // resources resolve only when present
		{ "DocumentsDirectory", sandbox + "/Documents", true, true },
		{ "TemporaryDirectory", sandbox + "/tmp", true, true },
		{ "CachesDirectory", caches + "/Caches", true, true },
		{ "SystemCachesDirectory", caches + "/.system", true, true },
		{ "PluginsDirectory", bundle + "/lumora-plugins", false, true },
		{ "VirtualTexturesDirectory", sandbox + "/Documents", true, true },
		{ "ApplicationSupportDirectory", sandbox + "/Library/Application Support", true, true },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string name = c.name;
		EXPECT_EQ( "userdata\t" + c.directory, f[name] );
		// For DocumentsDirectory this wants the sandbox's Documents/missing.txt, though no such
		// file exists; the next check wants nil for the same file once the third argument of
		// pathForFile is true.
		EXPECT_EQ( c.resolvesMissing ? c.directory + "/missing.txt" : "nil", f[name + ".missing"] );
		EXPECT_EQ( "nil", f[name + ".mustExist"] );
		EXPECT_EQ( "nil", f[name + ".escape"] );
		// The sandbox outlasts the run, as the fixture deletes it only in TearDown, so its
		// directories can still be looked at here.
		if ( c.made ) { EXPECT_TRUE( IsDirectory( c.directory ) ) << "made on use"; }
	}
	// The loop saw PluginsDirectory answer a path for a missing file; asking for that path must
	// not have created the folder.
	EXPECT_FALSE( IsDirectory( bundle + "/lumora-plugins" ) ) << "nothing is made in the bundle";
	EXPECT_EQ( bundle + "/data.txt", f["resource.data"] );
	EXPECT_EQ( bundle + "/data.txt", f["resource.number"] ) << "a number is no directory: the resource directory";
	EXPECT_TRUE( Logged( r.out, "WARNING", "system.pathForFile: invalid base directory (expected constant got a number)" ) );
	EXPECT_TRUE( Logged( r.out, "WARNING", "The file name '../escape.txt' leaves its base directory and is refused." ) );
	EXPECT_EQ( sandbox + "/Documents/save.json", f["table"] );
	EXPECT_EQ( "0", f["table.noBaseDir"] );
	// The limit on a file name lies between these two checks: 127 characters get a path, 128 get
	// no return value at all.
	EXPECT_EQ( "true", f["long.127"] );
	EXPECT_EQ( "0", f["long.128"] );
	// Two reads of one constant must compare equal, and two different constants unequal, although
	// each is a userdata.
	EXPECT_EQ( "true\ttrue", f["equal"] );
}

TEST_F( LumoraProgram, WithoutASandboxOptionTheDataDirectoryHoldsOnePerGame )
{
	MakeDir( "mygame" );
	WriteText( Path( "mygame/main.lua" ), "print( 'docs', system.pathForFile( 'a.txt', system.DocumentsDirectory ) )" );
	// Without --sandbox the files go below the data directory, which Start sets through
	// XDG_DATA_HOME, in a folder named like the game's.
	Result r = Lumora( { "--headless", "--frames", "1", Path( "mygame" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// The whole output is compared, so a stray log line fails the test as well. Finish has already
	// taken the platform line out.
	EXPECT_EQ( "docs\t" + Path( "data/lumora/mygame/Documents/a.txt" ) + "\n", r.out );
	// The folders a run makes at its start, whatever the game uses.
	for ( const char* folder : { "Documents", "tmp", "Library/Caches" } )
	{
		EXPECT_TRUE( IsDirectory( Path( "data/lumora/mygame/" ) + folder ) ) << folder;
	}
}

TEST_F( LumoraProgram, ImagesWrittenToTheDocumentsDirectoryLoadThroughEveryBaseDirectoryArgument )
{
	std::string frame = Path( "frame.png" );
	// --capture takes a frame number and a file joined by a colon. Frame 2 is also the last one
	// that --frames 2 allows, so lowering the frame count means changing both.
	Result r = Lumora( { "--headless", "--frames", "2", "--sandbox", Path( "sandbox" ), "--capture", "2:" + frame,
		kGames + "documents" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( kExpected + "documents.log" ), r.out );

	// The sheet's cells are red, green, blue and yellow; the mask hides its left half.
	FrameProbe::Frame f = FrameProbe::Decode( frame );
	// A pixel of the captured frame and the "red,green,blue" text expected there; what names the
	// drawing call when the check fails.
	struct Probe { const char* what; unsigned x, y; const char* color; };
	const Probe probes[] =
	{
		{ "newImage, first cell", 8, 8, "255,0,0" },
		{ "newImage, last cell", 56, 8, "255,255,0" },
		{ "newImageRect, second cell", 24, 40, "0,255,0" },
		{ "image sheet frame 3", 8, 72, "0,0,255" },
		{ "image fill, left quarter", 84, 100, "255,0,0" },
		{ "image fill, right quarter", 116, 100, "255,255,0" },
		{ "mask, hidden half", 146, 160, "0,0,128" },
		{ "mask, shown half", 174, 160, "255,255,255" },
		{ "texture by name", 204, 8, "255,0,0" },
	};
	for ( const Probe& p : probes )
	{
		EXPECT_EQ( p.color, f.At( p.x, p.y ) ) << p.what;
	}
}

TEST_F( LumoraProgram, PreferencesAreKeptFromOneRunToTheNext )
{
	MakeDir( "writer" );
	// The raw string hands the backslash in "a\0b" to Lua unchanged, and Lua makes the three bytes
	// a, zero, b of it. In an ordinary C++ literal the zero would end the script at that point.
	WriteText( Path( "writer/main.lua" ), R"(
		print( "set", system.setPreferences( "app", { score = 42.5, sound = false, name = "a\0b", gone = "x" } ) )
		print( "delete", system.deletePreferences( "app", { "gone", "neverWritten" } ) )
		print( "readonly", system.setPreferences( "locale", { language = "xx" } ) )
		print( "empty", system.setPreferences( "app", { t = {} } ) )
		print( "refused", system.setPreferences( "app", { a = {}, b = print, [""] = 1 } ) )
		print( "nothing", system.setPreferences( "app", {} ) )
	)" );
	MakeDir( "reader" );
	WriteText( Path( "reader/main.lua" ), R"(
		local name = system.getPreference( "app", "name" )
		print( "score", system.getPreference( "app", "score", "number" ), system.getPreference( "app", "score" ) )
		print( "sound", system.getPreference( "app", "sound", "boolean" ) )
		print( "name", #name, name:byte( 2 ), name == "a\0b" )
		print( "gone", system.getPreference( "app", "gone" ) )
		print( "missing", system.getPreference( "app", "neverWritten", "number" ) )
		print( "badtype", system.getPreference( "app", "score", "table" ) )
		print( "language", system.getPreference( "locale", "language" ) )
	)" );
	std::string sandbox = Path( "sandbox" );
	// Both runs get the same sandbox but different game folders, so the reader can find the values
	// only if they are kept by sandbox and not by game.
	Result w = Lumora( { "--headless", "--frames", "1", "--sandbox", sandbox, Path( "writer" ) } );
	ASSERT_EQ( 0, w.status ) << w.err;
	EXPECT_THAT( w.out, HasSubstr( "set\ttrue\n" ) );
	// Deleting succeeds even though one of the two keys, "neverWritten", was never stored.
	EXPECT_THAT( w.out, HasSubstr( "delete\ttrue\n" ) );
	EXPECT_TRUE( Logged( w.out, "ERROR", "system.setPreferences() - Cannot write to category \"locale\". It is read-only." ) );
	EXPECT_THAT( w.out, HasSubstr( "readonly\tfalse\n" ) );
	EXPECT_TRUE( Logged( w.out, "WARNING", "system.setPreferences() - Cannot write to preference \"t\"." ) );
	// This warning belongs to the call labelled "nothing", which passes a table without entries.
	// The call labelled "empty" passes one entry, t, whose value is a table and cannot be stored.
	EXPECT_TRUE( Logged( w.out, "WARNING", "system.setPreferences() was given an empty preference table" ) );
	EXPECT_THAT( w.out, HasSubstr( "empty\tfalse\n" ) );
	// A table whose entries are all refused is not called empty, and a key that is not a
	// non-empty string is named as the reason.
	EXPECT_TRUE( Logged( w.out, "WARNING", "system.setPreferences() could write none of the preferences it was given" ) );
	EXPECT_TRUE( Logged( w.out, "WARNING", "system.setPreferences() - Cannot write a preference whose key is not a non-empty string." ) );
	EXPECT_THAT( w.out, HasSubstr( "refused\tfalse\n" ) );
	EXPECT_THAT( w.out, HasSubstr( "nothing\tfalse\n" ) );

	// The writer's process has ended by now, so whatever the reader finds was stored outside that
	// process.
	Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", sandbox, Path( "reader" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// The first value was asked for as a number, the second without naming a type; both must come
	// back as 42.5.
	EXPECT_THAT( r.out, HasSubstr( "score\t42.5\t42.5\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "sound\tfalse\n" ) );
	// The reader prints the length 3, the second byte 0 and the comparison, not the string itself,
	// so the check does not depend on how print treats a zero byte.
	EXPECT_THAT( r.out, HasSubstr( "name\t3\t0\ttrue\n" ) ) << "the inner zero byte survives";
	EXPECT_THAT( r.out, HasSubstr( "gone\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "missing\tnil\n" ) );
	EXPECT_THAT( r.out, Not( HasSubstr( "Preference not found." ) ) ) << "not found is silent";
	EXPECT_TRUE( Logged( r.out, "ERROR", "system.getPreference() argument 3 was set to unknown/unsupported value type name 'table'." ) );
	EXPECT_THAT( r.out, HasSubstr( "badtype\tnil\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "language\t" ) );
	// The language depends on the machine, so these two checks ask only that a value was printed
	// and that it is not nil.
	EXPECT_THAT( r.out, Not( HasSubstr( "language\tnil" ) ) );
}

TEST_F( LumoraProgram, HeadlessRunsOpenNoURLs )
{
	MakeDir( "game" );
	WriteText( Path( "game/main.lua" ), R"(
		print( "open", system.openURL( "https://127.0.0.1/" ) )
		print( "can", system.canOpenURL( "https://127.0.0.1/" ) )
		print( "notURL", system.canOpenURL( "no url here" ) )
		print( "empty", system.openURL( "" ) )
		print( "table", system.canOpenURL( {} ) )
	)" );
	Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_TRUE( Logged( r.out, "WARNING", "system.openURL() failed to open URL: https://127.0.0.1/" ) );
	EXPECT_THAT( r.out, HasSubstr( "open\tfalse\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "can\tfalse\n" ) );
	// canOpenURL tells two refusals apart: false for a well-formed URL that it will not open, nil
	// for text that is no URL and for an argument that is no string.
	EXPECT_THAT( r.out, HasSubstr( "notURL\tnil\n" ) );
	EXPECT_TRUE( Logged( r.out, "WARNING", "system.openURL() called with empty URL" ) );
	EXPECT_THAT( r.out, HasSubstr( "empty\tfalse\n" ) );
	EXPECT_TRUE( Logged( r.out, "WARNING", "system.canOpenURL() expects a string URL as argument #1 (got table)" ) );
	EXPECT_THAT( r.out, HasSubstr( "table\tnil\n" ) );
}

// The application's switches and the view controller's preferences answer their launch
// values, keep what the game sets (as booleans), and survive each other's changes; an unknown
// key answers nil.
TEST_F( LumoraProgram, NativePropertiesAnswerTheirValuesAndKeepWhatIsSet )
{
	MakeDir( "game" );
	// The extra parentheses around getProperty force exactly one value, so tostring always has an
	// argument. Turning nil into the text "nil" also keeps the list free of holes, which
	// table.concat would reject.
	WriteText( Path( "game/main.lua" ), R"(
		local keys = { "applicationSupportsShakeToEdit", "networkActivityIndicatorVisible",
			"prefersHomeIndicatorAutoHidden", "preferredScreenEdgesDeferringSystemGestures", "noSuchProperty" }
		local function show( when )
			local values = {}
			for i, key in ipairs( keys ) do values[i] = tostring( ( native.getProperty( key ) ) ) end
			print( when, table.concat( values, " " ) )
		end
		show( "launch" )
		native.setProperty( "applicationSupportsShakeToEdit", false )
		native.setProperty( "networkActivityIndicatorVisible", 1 )
		native.setProperty( "prefersHomeIndicatorAutoHidden", true )
		native.setProperty( "noSuchProperty", true )
		show( "set" )
		native.setProperty( "preferredScreenEdgesDeferringSystemGestures", "yes" )
		native.setProperty( "networkActivityIndicatorVisible", nil )
		show( "changed" )
	)" );
	Result r = Lumora( { "--headless", "--frames", "1", "--sandbox", Path( "sandbox" ), Path( "game" ) } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// In the second line the number 1 has become true. In the third, "yes" has become true and nil
	// has become false, while the two keys not touched in between keep false and true.
	EXPECT_EQ( "launch\ttrue false false false nil\n"
		"set\tfalse true true false nil\n"
		"changed\tfalse false true true nil\n", r.out );
	// Together with the exact comparison above, this shows that setting an unknown property is
	// silent on both streams.
	EXPECT_EQ( "", r.err );
}

} // namespace
