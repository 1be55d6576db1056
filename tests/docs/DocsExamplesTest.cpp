// What a new user reads and copies: the README and the reference pages under docs/. Their
// input-script lines parse with the real script reader and cover every verb it knows, the
// lumora options they name are options lumora takes (and every option lumora takes is in
// the command-line page), their links lead to pages and headings that exist, and the
// plug-in of the plug-ins page builds by that page's recipe and runs. The README's demo
// tells a story that a 10-second run bears out. What a running game reaches (library
// functions, objects' methods and properties) has its entry on the reference pages.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "script/Rtt_ScriptEvents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

struct Page
{
	std::string name; // relative to the source root: "README.md", "docs/physics.md"
	std::string text;
};

std::vector< Page >
Pages()
{
	std::vector< Page > pages = { { "README.md", ReadText( LUMORA_SOURCE_DIR "/README.md" ) } };
	std::vector< std::string > names;
	if ( DIR* d = opendir( LUMORA_SOURCE_DIR "/docs" ) )
	{
		while ( dirent* e = readdir( d ) )
		{
			std::string n = e->d_name;
			if ( n.size() > 3 && 0 == n.compare( n.size() - 3, 3, ".md" ) ) { names.push_back( n ); }
		}
		closedir( d );
	}
	std::sort( names.begin(), names.end() );
	for ( const std::string& n : names ) { pages.push_back( { "docs/" + n, ReadText( LUMORA_SOURCE_DIR "/docs/" + n ) } ); }
	return pages;
}

std::vector< std::string >
Lines( const std::string& text )
{
	std::vector< std::string > lines;
	size_t start = 0;
	while ( start <= text.size() )
	{
		size_t end = text.find( '\n', start );
		if ( std::string::npos == end ) { end = text.size(); }
		lines.push_back( text.substr( start, end - start ) );
		start = end + 1;
	}
	return lines;
}

std::string
Trim( const std::string& s )
{
	size_t b = s.find_first_not_of( " \t" ), e = s.find_last_not_of( " \t" );
	return std::string::npos == b ? std::string() : s.substr( b, e - b + 1 );
}

// The fenced blocks of a page, in order: the info string after the opening fence ("lua
// main.lua", "lua example", "text output"), the text and the line the fence opens on.
struct Block
{
	std::string info;
	std::string text;
	int line;
};

std::vector< Block >
Blocks( const std::string& page )
{
	std::vector< Block > blocks;
	std::vector< std::string > lines = Lines( page );
	bool fenced = false;
	for ( size_t i = 0; i < lines.size(); i++ )
	{
		const std::string& l = lines[i];
		if ( 0 != l.compare( 0, 3, "```" ) )
		{
			if ( fenced ) { blocks.back().text += l + "\n"; }
			continue;
		}
		fenced = ! fenced;
		if ( fenced ) { blocks.push_back( { Trim( l.substr( 3 ) ), "", (int)i + 1 } ); }
	}
	return blocks;
}

// The examples of a page: code lines (indented or fenced, trimmed) and inline code spans,
// each with its line number.
struct Example
{
	int line;
	std::string text;
};

std::vector< Example >
Examples( const std::string& text )
{
	std::vector< Example > examples;
	std::vector< std::string > lines = Lines( text );
	bool fenced = false;
	for ( size_t i = 0; i < lines.size(); i++ )
	{
		const std::string& l = lines[i];
		const int number = (int)i + 1;
		if ( 0 == l.compare( 0, 3, "```" ) ) { fenced = ! fenced; continue; }
		if ( fenced || 0 == l.compare( 0, 4, "    " ) || ( ! l.empty() && '\t' == l[0] ) )
		{
			examples.push_back( { number, Trim( l ) } );
			continue;
		}
		for ( size_t open = l.find( '`' ); std::string::npos != open; )
		{
			size_t close = l.find( '`', open + 1 );
			if ( std::string::npos == close ) { break; }
			examples.push_back( { number, l.substr( open + 1, close - open - 1 ) } );
			open = l.find( '`', close + 1 );
		}
	}
	return examples;
}

bool
IsScriptLine( const std::string& example )
{
	return 0 == example.compare( 0, 9, "{\"frame\":" );
}

// A lumora command line: starts with "lumora " or with a path to the program.
bool
IsLumoraCommand( const std::string& example )
{
	static const std::regex kCommand( "^(\\S*/)?lumora( .*)?$" );
	return std::regex_match( example, kCommand );
}

// GitHub's heading anchors: lower case, punctuation dropped, spaces become hyphens.
std::set< std::string >
Anchors( const std::string& text )
{
	std::set< std::string > anchors;
	bool fenced = false;
	for ( const std::string& l : Lines( text ) )
	{
		if ( 0 == l.compare( 0, 3, "```" ) ) { fenced = ! fenced; }
		if ( fenced || l.empty() || '#' != l[0] ) { continue; }
		std::string heading = Trim( l.substr( l.find_first_not_of( '#' ) ) ), anchor;
		for ( char c : heading )
		{
			if ( std::isalnum( (unsigned char)c ) || '-' == c || '_' == c ) { anchor += (char)std::tolower( (unsigned char)c ); }
			else if ( ' ' == c ) { anchor += '-'; }
		}
		anchors.insert( anchor );
	}
	return anchors;
}

class Docs : public LumoraProgram
{
	protected:
		std::vector< Page > fPages = Pages();
};

// ----------------------------------------------------------------------------

// A short silent 16-bit mono WAV file: the sound that examples feeding the microphone name.
void
WriteSilentWav( const std::string& path )
{
	const uint32_t samples = 800, rate = 8000, bytes = samples * 2;
	std::string wav = "RIFF";
	auto put32 = [&]( uint32_t v ) { for ( int i = 0; i < 4; i++ ) { wav += char( ( v >> ( 8 * i ) ) & 0xFF ); } };
	auto put16 = [&]( uint32_t v ) { for ( int i = 0; i < 2; i++ ) { wav += char( ( v >> ( 8 * i ) ) & 0xFF ); } };
	put32( 36 + bytes );
	wav += "WAVEfmt ";
	put32( 16 ); put16( 1 ); put16( 1 ); put32( rate ); put32( rate * 2 ); put16( 2 ); put16( 16 );
	wav += "data";
	put32( bytes );
	wav.append( bytes, '\0' );
	ProgramRunner::WriteText( path, wav );
}

TEST_F( Docs, EveryScriptLineParsesAndEveryVerbHasAnExample )
{
	// Each line is read as a script file of its own, in a folder that holds the sound file
	// the examples name.
	const std::string folder = std::string( LUMORA_SCRATCH_DIR ) + "/docs-script";
	mkdir( LUMORA_SCRATCH_DIR, 0755 );
	mkdir( folder.c_str(), 0755 );
	WriteSilentWav( folder + "/tone.wav" );
	std::set< int > verbs;
	int count = 0;
	for ( const Page& page : fPages )
	{
		for ( const Example& e : Examples( page.text ) )
		{
			if ( ! IsScriptLine( e.text ) ) { continue; }
			SCOPED_TRACE( page.name + ":" + std::to_string( e.line ) + ": " + e.text );
			Rtt::ScriptEvents script;
			std::string error;
			count++;
			const std::string file = folder + "/script.jsonl";
			ProgramRunner::WriteText( file, e.text + "\n" );
			ASSERT_TRUE( script.Load( file.c_str(), error ) ) << error;
			for ( const Rtt::ScriptEvents::Event& event : script.GetEvents() ) { verbs.insert( event.type ); }
		}
	}
	EXPECT_GT( count, 20 );
	// A verb added to the reader needs its example line in the reference.
	EXPECT_EQ( (size_t)Rtt::ScriptEvents::kVerbCount, verbs.size() ) << "verbs with an example: " << verbs.size();
}

TEST_F( Docs, TheLumoraOptionsNamedAreTheOptionsLumoraTakes )
{
	static const std::regex kOption( "--[a-z][a-z-]*" );
	std::set< std::string > named;
	for ( const Page& page : fPages )
	{
		for ( const Example& e : Examples( page.text ) )
		{
			if ( ! IsLumoraCommand( e.text ) ) { continue; }
			for ( std::sregex_iterator m( e.text.begin(), e.text.end(), kOption ), end; m != end; ++m ) { named.insert( m->str() ); }
		}
	}
	EXPECT_GE( named.size(), 8u );
	// lumora rejects an option it does not know by name; the probe shows it does.
	named.insert( "--not-an-option" );
	for ( const std::string& option : named )
	{
		SCOPED_TRACE( option );
		Result r = Lumora( { option } );
		// --help and --version stand alone and answer on standard output; any other option
		// alone lacks its game.
		if ( option == "--help" || option == "--version" )
		{
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_THAT( r.out, HasSubstr( "lumora" ) );
			continue;
		}
		EXPECT_EQ( 2, r.status ) << r.err;
		if ( option == "--not-an-option" ) { EXPECT_THAT( r.err, HasSubstr( "unknown option" ) ); }
		else { EXPECT_THAT( r.err, Not( HasSubstr( "unknown option" ) ) ); }
	}

	// Every option of the usage text is described on the command-line page.
	Result usage = Lumora( {} );
	ASSERT_THAT( usage.err, HasSubstr( "usage: lumora" ) );
	std::string page = ReadText( LUMORA_SOURCE_DIR "/docs/command-line.md" );
	int options = 0;
	for ( std::sregex_iterator m( usage.err.begin(), usage.err.end(), kOption ), end; m != end; ++m, ++options )
	{
		EXPECT_THAT( page, HasSubstr( "`" + m->str() ) ) << m->str() << " is not described";
	}
	EXPECT_GE( options, 8 );
}

TEST_F( Docs, LinksLeadToPagesAndHeadingsThatExist )
{
	static const std::regex kLink( "\\]\\(([^)\\s]+)\\)" );
	int links = 0;
	for ( const Page& page : fPages )
	{
		const std::string dir = page.name.substr( 0, page.name.find_last_of( '/' ) + 1 );
		for ( std::sregex_iterator m( page.text.begin(), page.text.end(), kLink ), end; m != end; ++m )
		{
			std::string target = ( *m )[1].str();
			if ( 0 == target.compare( 0, 4, "http" ) || 0 == target.compare( 0, 7, "mailto:" ) ) { continue; }
			SCOPED_TRACE( page.name + " -> " + target );
			links++;
			size_t hash = target.find( '#' );
			std::string file = target.substr( 0, hash );
			std::string path = file.empty() ? page.name : dir + file;
			struct stat st;
			ASSERT_EQ( 0, stat( ( std::string( LUMORA_SOURCE_DIR "/" ) + path ).c_str(), &st ) ) << "no such file";
			if ( std::string::npos != hash )
			{
				std::set< std::string > anchors = Anchors( ReadText( std::string( LUMORA_SOURCE_DIR "/" ) + path ) );
				EXPECT_EQ( 1u, anchors.count( target.substr( hash + 1 ) ) ) << "no such heading";
			}
		}
	}
	EXPECT_GT( links, 20 );
}

TEST_F( Docs, ThePluginOfThePluginsPageBuildsAndRuns )
{
	MakeDir( "game/lumora-plugins" );
	WriteText( Path( "game/lumora-plugins/Lumora_plugin_docsample.so" ), ReadText( LUMORA_DOCS_PLUGIN ) );
	WriteText( Path( "game/main.lua" ), "local sample = require( 'plugin.docsample' )\nprint( 'add', sample.add( 2, 3 ) )\n" );
	Result r = Lumora( { "--headless", "--frames", "1", Path( "game" ) } );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "add\t5\n", r.out );
}

// The demo's ball bounces for the time its first line tells, then lies on the floor: ten
// seconds bring no more bounces, and the last frame shows the ball resting on the floor.
TEST_F( Docs, TheDemoBallComesToRestAsItsStorySays )
{
	Result r = Lumora( { "--headless", "--frames", "600", "--capture", "600:" + Path( "last.png" ), LUMORA_SOURCE_DIR "/demo/hello" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "Lumora demo: a ball bouncing for two seconds, then resting on the floor\n" ) );
	static const std::regex kBounce( "bounce (\\d+) at (\\d+) ms\n" );
	int bounces = 0;
	long last = 0;
	for ( std::sregex_iterator m( r.out.begin(), r.out.end(), kBounce ), end; m != end; ++m )
	{
		bounces++;
		EXPECT_EQ( bounces, atoi( ( *m )[1].str().c_str() ) );
		last = atol( ( *m )[2].str().c_str() );
	}
	EXPECT_GE( bounces, 3 );
	EXPECT_LE( bounces, 12 );
	EXPECT_LE( last, 2200 ) << "bouncing for about two seconds";
	EXPECT_GE( last, 1500 ) << "bouncing for about two seconds";
	FrameProbe::Frame f = FrameProbe::Decode( Path( "last.png" ) );
	EXPECT_EQ( "255,140,26", f.At( 160, 388 ) ) << "the ball lies on the floor";
	EXPECT_THAT( f.At( 160, 340 ), Not( "255,140,26" ) ) << "and nowhere above it";
}

// The first-game page's files, written as the page names them (fenced blocks whose info
// string names the file), run by the page's headless command, print the page's output, and
// the captured frame shows the ball where the second catch sent it.
TEST_F( Docs, TheFirstGameRunsAsItsPageSays )
{
	std::map< std::string, std::string > blocks; // "main.lua" -> its text
	for ( const Block& b : Blocks( ReadText( LUMORA_SOURCE_DIR "/docs/first-game.md" ) ) )
	{
		size_t space = b.info.find( ' ' );
		if ( std::string::npos != space ) { blocks[b.info.substr( space + 1 )] = b.text; }
	}
	for ( const char* file : { "config.lua", "main.lua", "taps.jsonl", "output" } ) { ASSERT_EQ( 1u, blocks.count( file ) ) << file; }
	MakeDir( "page/catch" );
	WriteText( Path( "page/catch/config.lua" ), blocks["config.lua"] );
	WriteText( Path( "page/catch/main.lua" ), blocks["main.lua"] );
	WriteText( Path( "page/taps.jsonl" ), blocks["taps.jsonl"] );

	// The page's headless command, its file names taken in the folder the page works in.
	std::vector< std::string > args;
	for ( const Example& e : Examples( ReadText( LUMORA_SOURCE_DIR "/docs/first-game.md" ) ) )
	{
		if ( ! IsLumoraCommand( e.text ) || std::string::npos == e.text.find( "--headless" ) ) { continue; }
		std::istringstream words( e.text );
		std::string word, previous;
		words >> word; // lumora
		while ( words >> word )
		{
			std::string arg = word;
			if ( "--capture" == previous ) { arg = word.substr( 0, word.find( ':' ) + 1 ) + Path( "page/" + word.substr( word.find( ':' ) + 1 ) ); }
			else if ( '-' != word[0] && "--frames" != previous ) { arg = Path( "page/" + word ); }
			args.push_back( arg );
			previous = word;
		}
	}
	ASSERT_FALSE( args.empty() ) << "the page shows a headless command";
	Result r = Lumora( args );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( blocks["output"], r.out );
	FrameProbe::Frame f = FrameProbe::Decode( Path( "page/catch.png" ) );
	ASSERT_EQ( 320u, f.width );
	// Sent back to x 40 at frame 91, the ball has moved 29 frames of its 120-frame crossing.
	EXPECT_EQ( "255,153,26", f.At( 98, 240 ) ) << "the ball";
	EXPECT_EQ( "26,26,51", f.At( 98, 200 ) ) << "the background above it";
	EXPECT_EQ( "26,26,51", f.At( 250, 240 ) ) << "the background where the ball is not";
}

// The input page's drawing with several fingers, written as the page names its files and run
// by the page's headless command, prints what the page shows: every finger, also one that
// lands while two others hold their focus, draws its own stroke.
TEST_F( Docs, TheTouchFocusExampleDrawsWithEveryFingerAsItsPageSays )
{
	const std::string page = ReadText( LUMORA_SOURCE_DIR "/docs/input-and-sensors.md" );
	std::map< std::string, std::string > blocks; // "fingers/main.lua" -> its text
	for ( const Block& b : Blocks( page ) )
	{
		size_t space = b.info.find( ' ' );
		if ( std::string::npos != space ) { blocks[b.info.substr( space + 1 )] = b.text; }
	}
	for ( const char* file : { "fingers/main.lua", "fingers.jsonl", "fingers output" } ) { ASSERT_EQ( 1u, blocks.count( file ) ) << file; }
	MakeDir( "touch/fingers" );
	WriteText( Path( "touch/fingers/main.lua" ), blocks["fingers/main.lua"] );
	WriteText( Path( "touch/fingers.jsonl" ), blocks["fingers.jsonl"] );
	std::vector< std::string > args;
	for ( const Example& e : Examples( page ) )
	{
		if ( ! IsLumoraCommand( e.text ) || std::string::npos == e.text.find( "fingers.jsonl" ) ) { continue; }
		std::istringstream words( e.text );
		std::string word, previous;
		words >> word; // lumora
		while ( words >> word )
		{
			args.push_back( '-' != word[0] && "--frames" != previous ? Path( "touch/" + word ) : word );
			previous = word;
		}
	}
	ASSERT_FALSE( args.empty() ) << "the page shows a headless command";
	Result r = Lumora( args );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( blocks["fingers output"], r.out ) << r.err;
}


// The Lua reference pages (docs/lua-*.md) and the libraries each one documents, named on
// the page's "<!-- libraries: display graphics -->" line. A library a game reaches by a
// require name other than the name its page writes it with is given as "name=module"
// ("utf8=plugin.utf8": required as plugin.utf8, its functions headed "utf8.len("). A module
// that answers no table but fills in the table a game keeps as package.loaded[name] (a
// provider such as "gameNetwork=LumoraProvider.gameNetwork.gamecenter") is walked through
// that table, given to it empty.
struct ReferencePage
{
	std::string name;
	std::string text;
	std::vector< std::string > libraries;
};

std::vector< ReferencePage >
ReferencePages( const std::vector< Page >& pages )
{
	static const std::string kMarker = "<!-- libraries:";
	std::vector< ReferencePage > reference;
	for ( const Page& page : pages )
	{
		if ( 0 != page.name.compare( 0, 9, "docs/lua-" ) ) { continue; }
		ReferencePage r = { page.name, page.text, {} };
		size_t at = page.text.find( kMarker );
		if ( std::string::npos != at )
		{
			std::istringstream words( page.text.substr( at + kMarker.size(), page.text.find( "-->", at ) - at - kMarker.size() ) );
			for ( std::string word; words >> word; ) { r.libraries.push_back( word ); }
		}
		reference.push_back( r );
	}
	return reference;
}

// Whether the page has an entry for a library's function: a heading that shows
// "`lib.name(", "`lib:name(" (a method) or "`lib.name`".
bool
HasEntry( const std::string& page, const std::string& library, const std::string& name )
{
	bool fenced = false;
	for ( const std::string& l : Lines( page ) )
	{
		if ( 0 == l.compare( 0, 3, "```" ) ) { fenced = ! fenced; }
		if ( fenced || l.empty() || '#' != l[0] ) { continue; }
		for ( const std::string& form : { library + "." + name + "(", library + ":" + name + "(", library + "." + name + "`" } )
		{
			if ( std::string::npos != l.find( "`" + form ) ) { return true; }
		}
	}
	return false;
}

// Every function a running game finds in a documented library table, global or required
// (names beginning with "_" are the engine's own), has its entry on the library's page.
TEST_F( Docs, EveryLibraryFunctionHasAnEntryOnItsReferencePage )
{
	std::vector< ReferencePage > reference = ReferencePages( fPages );
	ASSERT_FALSE( reference.empty() );
	for ( const ReferencePage& page : reference )
	{
		SCOPED_TRACE( page.name );
		EXPECT_FALSE( page.libraries.empty() ) << "the page names no library on its <!-- libraries: … --> line";
		for ( const std::string& entry : page.libraries )
		{
			SCOPED_TRACE( entry );
			const size_t equals = entry.find( '=' );
			const std::string library = entry.substr( 0, equals );
			const std::string module = std::string::npos == equals ? entry : entry.substr( equals + 1 );
			// The table a provider fills in: the game's own, here an empty one.
			const std::string given = std::string::npos == equals ? ""
				: "package.loaded['" + library + "'] = package.loaded['" + library + "'] or {}\n";
			MakeDir( "walk-" + module );
			WriteText( Path( "walk-" + module + "/main.lua" ), given +
				"local lib = rawget( _G, '" + module + "' ) or require( '" + module + "' )\n"
				+ ( given.empty() ? "" : "if type( lib ) ~= 'table' then lib = package.loaded['" + library + "'] end\n" ) +
				"assert( type( lib ) == 'table', 'no library' )\n"
				"local names = {}\n"
				"for k, v in pairs( lib ) do\n"
				"\tif type( k ) == 'string' and type( v ) == 'function' and k:sub( 1, 1 ) ~= '_' then names[#names + 1] = k end\n"
				"end\n"
				"table.sort( names )\n"
				"for _, k in ipairs( names ) do print( 'function ' .. k ) end\n" );
			Result r = Lumora( { "--headless", "--frames", "1", Path( "walk-" + module ) } );
			ASSERT_EQ( 0, r.status ) << r.err;
			// The walk's own lines; the engine's messages (a provider's complaint) go to the
			// same output.
			std::vector< std::string > names;
			for ( const std::string& line : Lines( r.out ) )
			{
				if ( 0 == line.compare( 0, 9, "function " ) ) { names.push_back( line.substr( 9 ) ); }
			}
			EXPECT_FALSE( names.empty() ) << "a library without functions";
			for ( const std::string& name : names )
			{
				EXPECT_TRUE( HasEntry( page.text, library, name ) ) << library + "." + name + " has no heading on " + page.name;
			}
		}
	}
}

// Each reference page's examples ("lua example" blocks; every page has one) run headless by
// the command the page shows after each print the "text output" block that follows it and
// report no error.
TEST_F( Docs, EachReferencePageExampleRunsAndPrintsWhatThePageShows )
{
	std::vector< ReferencePage > reference = ReferencePages( fPages );
	ASSERT_FALSE( reference.empty() );
	for ( const ReferencePage& page : reference )
	{
		SCOPED_TRACE( page.name );
		std::vector< Block > blocks = Blocks( page.text );
		auto isExample = []( const Block& b ) { return "lua example" == b.info; };
		auto example = std::find_if( blocks.begin(), blocks.end(), isExample );
		ASSERT_NE( blocks.end(), example ) << "no ```lua example block";
		for ( int number = 1; blocks.end() != example; example = std::find_if( example + 1, blocks.end(), isExample ), number++ )
		{
			SCOPED_TRACE( "example on line " + std::to_string( example->line ) );
			auto output = std::find_if( example, blocks.end(), []( const Block& b ) { return "text output" == b.info; } );
			ASSERT_NE( blocks.end(), output ) << "no ```text output block after the example";
			ASSERT_EQ( output, std::find_if( example + 1, output, isExample ) ) << "two examples before one output";

			// The headless command shown between the two blocks, its last word the game's folder.
			const std::string game = "example-" + page.name.substr( 5, page.name.size() - 8 ) + "-" + std::to_string( number );
			std::vector< std::string > args;
			for ( const Example& e : Examples( page.text ) )
			{
				if ( e.line < example->line || e.line > output->line || ! IsLumoraCommand( e.text ) ) { continue; }
				std::istringstream words( e.text );
				std::string word;
				words >> word; // lumora
				while ( words >> word ) { args.push_back( word ); }
			}
			ASSERT_FALSE( args.empty() ) << "no lumora command between the example and its output";
			ASSERT_EQ( 1, std::count( args.begin(), args.end(), "--headless" ) );
			args.back() = Path( game );
			MakeDir( game );
			WriteText( Path( game + "/main.lua" ), example->text );
			Result r = Lumora( args );
			EXPECT_EQ( 0, r.status ) << r.err;
			EXPECT_THAT( r.err, Not( HasSubstr( "ERROR" ) ) );
			// The engine's messages share standard output with print: a page may show a wrong
			// call's message, but its example ends in no unhandled error.
			EXPECT_THAT( r.out, Not( HasSubstr( "ERROR: Runtime error" ) ) );
			EXPECT_EQ( output->text, r.out );
		}
	}
}

// ----------------------------------------------------------------------------
// The object kinds' methods and properties.
//
// A running game makes one object of each kind below and lists the names it answers:
// - for a display object (a proxy table), every name its property table answers through
//   __index: the engine's own lookup is asked for each candidate name, with the object's
//   class table hidden behind a stand-in, so a name counts only when the property table
//   itself answers it (even with nil);
// - for a userdata, every candidate its metatable's __index answers (with a value, or with
//   nil where the lookup answers nothing at all for names it does not have);
// - for every table, its own fields and the fields of its class chain (the metatables'
//   __index tables), as pairs() sees them.
// Names beginning with "_" are the engine's own. The candidates are every identifier
// written as a string literal in the engine's sources (C++ and Lua): a property table can
// only answer a name its code spells out, so a new key is found without a list to keep.
//
// Where an entry goes: a page marks a kind's section with a line "<!-- object: NAME -->";
// the section runs to the next such line or the next heading of level 1 or 2. In it, a
// name has its entry when a heading, or the first cell of a table row, holds a code span
// that starts with the name, optionally after "word." or "word:" and followed by the end
// of the span, a space or "(": `x`, `object.x`, `group:insert( … )`. A kind names the
// sections that may hold its entries: its own (on its kind's page) and those of the kinds
// it extends (a text object is a display object and a shape), wherever they are.
//
// A maker may answer a function instead of an object: it is called with a function that
// walks the object when it exists (a collision's contact, inside the collision listener; a
// game controller, which the run's script connects at frame 1). Effects are walked apart:
// their names are each effect's own parameters, listed in one table row per effect.
struct ObjectKind
{
	const char* name;
	const char* page;                    // "docs/lua-display.md": holds its own section
	std::vector< const char* > sections; // its own first
	const char* make;                    // a Lua function body answering the object
};

const std::vector< ObjectKind >&
ObjectKinds()
{
	static const std::vector< ObjectKind > kKinds =
	{
		{ "group", "docs/lua-display.md", { "group", "object" }, "return display.newGroup()" },
		{ "stage", "docs/lua-display.md", { "stage", "group", "object" }, "return display.getCurrentStage()" },
		{ "container", "docs/lua-display.md", { "container", "group", "object" }, "return display.newContainer( 20, 20 )" },
		{ "rect", "docs/lua-display.md", { "shape", "object" }, "return display.newRect( 10, 10, 10, 10 )" },
		{ "circle", "docs/lua-display.md", { "shape", "object" }, "return display.newCircle( 10, 10, 5 )" },
		{ "roundedRect", "docs/lua-display.md", { "shape", "object" }, "return display.newRoundedRect( 10, 10, 8, 8, 2 )" },
		{ "polygon", "docs/lua-display.md", { "shape", "object" }, "return display.newPolygon( 5, 5, { 0, 0, 10, 0, 5, 8 } )" },
		{ "mesh", "docs/lua-display.md", { "shape", "object" }, "return display.newMesh( 5, 5, { vertices = { 0, 0, 10, 0, 5, 8 } } )" },
		{ "image", "docs/lua-display.md", { "shape", "object" }, "return display.newImage( 'dot.png' )" },
		{ "imageRect", "docs/lua-display.md", { "shape", "object" }, "return display.newImageRect( 'dot.png', 8, 8 )" },
		{ "line", "docs/lua-display.md", { "line", "object" }, "return display.newLine( 0, 0, 10, 10 )" },
		{ "text", "docs/lua-display.md", { "text", "shape", "object" }, "return display.newText( 'a', 10, 10 )" },
		{ "embossedText", "docs/lua-display.md", { "embossedText", "text", "shape", "object" }, "return display.newEmbossedText( 'a', 10, 10 )" },
		{ "sprite", "docs/lua-display.md", { "sprite", "shape", "object" },
			"return display.newSprite( sheet, { name = 'walk', start = 1, count = 4, time = 400 } )" },
		{ "snapshot", "docs/lua-display.md", { "snapshot", "shape", "object" }, "return display.newSnapshot( 20, 20 )" },
		{ "emitter", "docs/lua-display.md", { "emitter", "object" },
			"return display.newEmitter( { textureFileName = 'dot.png', maxParticles = 4, particleLifespan = 0.2, startParticleSize = 2, duration = -1 } )" },
		{ "rectPath", "docs/lua-display.md", { "rectPath", "path" }, "return display.newRect( 0, 0, 4, 4 ).path" },
		{ "circlePath", "docs/lua-display.md", { "circlePath", "path" }, "return display.newCircle( 0, 0, 4 ).path" },
		{ "roundedRectPath", "docs/lua-display.md", { "roundedRectPath", "path" }, "return display.newRoundedRect( 0, 0, 4, 4, 1 ).path" },
		{ "polygonPath", "docs/lua-display.md", { "path" }, "return display.newPolygon( 5, 5, { 0, 0, 10, 0, 5, 8 } ).path" },
		{ "meshPath", "docs/lua-display.md", { "meshPath", "path" }, "return display.newMesh( 5, 5, { vertices = { 0, 0, 10, 0, 5, 8 } } ).path" },
		{ "paint", "docs/lua-display.md", { "paint" }, "local r = display.newRect( 0, 0, 4, 4 ); r:setFillColor( 1, 0, 0 ); return r.fill" },
		{ "imagePaint", "docs/lua-display.md", { "imagePaint", "paint" }, "return display.newImageRect( 'dot.png', 8, 8 ).fill" },
		{ "gradientPaint", "docs/lua-display.md", { "gradientPaint", "imagePaint", "paint" },
			"local r = display.newRect( 0, 0, 4, 4 ); r.fill = { type = 'gradient', color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 } }; return r.fill" },
		{ "sheetPaint", "docs/lua-display.md", { "sheetPaint", "imagePaint", "paint" },
			"local r = display.newRect( 0, 0, 4, 4 ); r.fill = { type = 'image', sheet = sheet, frame = 2 }; return r.fill" },
		{ "compositePaint", "docs/lua-display.md", { "paint" },
			"local r = display.newImageRect( 'dot.png', 8, 8 )\n"
			"r.fill = { type = 'composite', paint1 = { type = 'image', filename = 'dot.png' }, paint2 = { type = 'image', filename = 'walk.png' } }\n"
			"return r.fill" },
		{ "sheet", "docs/lua-graphics.md", { "sheet" }, "return sheet" },
		{ "mask", "docs/lua-graphics.md", { "mask" }, "return graphics.newMask( 'mask.png' )" },
		{ "imageTexture", "docs/lua-graphics.md", { "texture" }, "return graphics.newTexture( { type = 'image', filename = 'dot.png' } )" },
		{ "canvasTexture", "docs/lua-graphics.md", { "canvasTexture", "texture" }, "return graphics.newTexture( { type = 'canvas', width = 16, height = 16 } )" },
		{ "captureTexture", "docs/lua-graphics.md", { "captureTexture", "texture" }, "return graphics.newTexture( { type = 'capture', width = 16, height = 16 } )" },
		{ "body", "docs/lua-physics.md", { "body", "shape", "object" },
			"local r = display.newRect( 100, 100, 10, 10 ); physics.addBody( r, 'dynamic' ); return r" },
		{ "joint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'distance', bodyA, bodyB, 100, 100, 130, 100 )" },
		{ "pivotJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'pivot', bodyA, bodyB, 115, 100 )" },
		{ "pistonJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'piston', bodyA, bodyB, 115, 100, 1, 0 )" },
		{ "wheelJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'wheel', bodyA, bodyB, 115, 100, 0, 1 )" },
		{ "weldJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'weld', bodyA, bodyB, 115, 100 )" },
		{ "frictionJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'friction', bodyA, bodyB, 115, 100 )" },
		{ "ropeJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'rope', bodyA, bodyB, 0, 0, 0, 0 )" },
		{ "pulleyJoint", "docs/lua-physics.md", { "joint" },
			"return physics.newJoint( 'pulley', bodyA, bodyB, 100, 50, 130, 50, 100, 100, 130, 100, 1 )" },
		{ "gearJoint", "docs/lua-physics.md", { "joint" },
			"local c = display.newRect( 160, 100, 10, 10 ); physics.addBody( c, 'dynamic' )\n"
			"local j1 = physics.newJoint( 'pivot', bodyA, c, 160, 100 )\n"
			"local j2 = physics.newJoint( 'piston', bodyB, c, 160, 100, 1, 0 )\n"
			"return physics.newJoint( 'gear', bodyA, bodyB, j1, j2, 1 )" },
		{ "touchJoint", "docs/lua-physics.md", { "joint" }, "return physics.newJoint( 'touch', bodyA, 100, 100 )" },
		{ "contact", "docs/lua-physics.md", { "contact" },
			"local a, b = display.newRect( 250, 300, 20, 20 ), display.newRect( 250, 310, 20, 20 )\n"
			"physics.addBody( a ); physics.addBody( b )\n"
			"return function( walk )\n"
			"\ta:addEventListener( 'preCollision', function( event )\n"
			"\t\tif walk and event.contact then walk( event.contact ); walk = nil end\n"
			"\tend )\n"
			"end" },
		{ "particleSystem", "docs/lua-physics.md", { "particleSystem", "object" },
			"return physics.newParticleSystem( { filename = 'dot.png', radius = 2 } )" },
		{ "textField", "docs/lua-native.md", { "textField", "nativeView", "object" }, "return native.newTextField( 60, 60, 100, 30 )" },
		{ "textBox", "docs/lua-native.md", { "textBox", "textField", "nativeView", "object" }, "return native.newTextBox( 60, 120, 100, 60 )" },
		{ "webView", "docs/lua-native.md", { "webView", "nativeView", "object" }, "return native.newWebView( 160, 240, 100, 100 )" },
		{ "mapView", "docs/lua-native.md", { "mapView", "nativeView", "object" }, "return native.newMapView( 160, 240, 100, 100 )" },
		{ "video", "docs/lua-native.md", { "video", "nativeView", "object" }, "return native.newVideo( 160, 240, 100, 100 )" },
		{ "font", "docs/lua-native.md", { "font" }, "return native.newFont( 'DejaVu Sans', 12 )" },
		{ "alert", "docs/lua-native.md", { "alert" }, "return native.showAlert( 'a', 'b', { 'OK' } )" },
		{ "request", "docs/lua-network.md", { "request" }, "return network.request( 'http://127.0.0.1:9/', 'GET', function() end )" },
		{ "dispatcher", "docs/lua-system.md", { "dispatcher" }, "return system.newEventDispatcher()" },
		{ "inputDevice", "docs/lua-system.md", { "inputDevice" }, "return whenControllerConnects" },
		{ "inputAxis", "docs/lua-system.md", { "inputAxis" },
			"return function( walk ) whenControllerConnects( function( device ) walk( device:getAxes()[1] ) end ) end" },
		{ "timer", "docs/lua-timer-transition-events.md", { "timer" }, "return timer.performWithDelay( 1000, function() end )" },
		{ "transition", "docs/lua-timer-transition-events.md", { "transition" },
			"return transition.to( display.newRect( 0, 0, 1, 1 ), { time = 1000, x = 5 } )" },
		{ "scene", "docs/lua-composer.md", { "scene", "dispatcher" }, "return require( 'composer' ).newScene()" },
		{ "sound", "docs/lua-audio.md", { "sound" }, "return audio.loadSound( 'blip.wav' )" },
		{ "stream", "docs/lua-audio.md", { "sound" }, "return audio.loadStream( 'blip.wav' )" },
		{ "eventSound", "docs/lua-media.md", { "eventSound" }, "return media.newEventSound( 'blip.wav' )" },
		{ "recorder", "docs/lua-media.md", { "recorder" },
			"return media.newRecording( system.pathForFile( 'r.wav', system.TemporaryDirectory ) )" },
		{ "button", "docs/lua-widget.md", { "button", "widget", "group", "object" },
			"return widget.newButton( { x = 100, y = 100, width = 80, height = 30, shape = 'rect', label = 'b' } )" },
		{ "slider", "docs/lua-widget.md", { "slider", "widget", "group", "object" }, "return widget.newSlider( { x = 100, y = 100, width = 100 } )" },
		{ "switch", "docs/lua-widget.md", { "switch", "widget", "group", "object" }, "return widget.newSwitch( { x = 100, y = 100 } )" },
		{ "stepper", "docs/lua-widget.md", { "stepper", "widget", "group", "object" }, "return widget.newStepper( { x = 100, y = 100 } )" },
		{ "segmentedControl", "docs/lua-widget.md", { "segmentedControl", "widget", "group", "object" },
			"return widget.newSegmentedControl( { x = 100, y = 100, segments = { 'a', 'b' } } )" },
		{ "progressView", "docs/lua-widget.md", { "progressView", "widget", "group", "object" },
			"return widget.newProgressView( { x = 100, y = 100, width = 100 } )" },
		{ "spinner", "docs/lua-widget.md", { "spinner", "widget", "group", "object" }, "return widget.newSpinner( { x = 100, y = 100 } )" },
		{ "searchField", "docs/lua-widget.md", { "searchField", "widget", "group", "object" },
			"return widget.newSearchField( { x = 100, y = 100, width = 150 } )" },
		{ "pickerWheel", "docs/lua-widget.md", { "pickerWheel", "widget", "group", "object" },
			"return widget.newPickerWheel( { x = 160, y = 240, columns = { { labels = { 'a', 'b' } } } } )" },
		{ "tabBar", "docs/lua-widget.md", { "tabBar", "widget", "group", "object" },
			"return widget.newTabBar( { top = 400, width = 320, buttons = { { label = 'a', id = 'a' }, { label = 'b', id = 'b' } } } )" },
		{ "scrollView", "docs/lua-widget.md", { "scrollView", "widget", "group", "object" },
			"return widget.newScrollView( { x = 160, y = 240, width = 200, height = 200 } )" },
		{ "tableView", "docs/lua-widget.md", { "tableView", "scrollView", "widget", "group", "object" },
			"return widget.newTableView( { x = 160, y = 240, width = 200, height = 200 } )" },
		{ "database", "docs/lua-sqlite3.md", { "database" }, "return require( 'sqlite3' ).open_memory()" },
		{ "statement", "docs/lua-sqlite3.md", { "statement" }, "return require( 'sqlite3' ).open_memory():prepare( 'SELECT 1' )" },
		{ "functionContext", "docs/lua-sqlite3.md", { "functionContext" },
			"return function( walk )\n"
			"\tlocal db = require( 'sqlite3' ).open_memory()\n"
			"\tdb:create_function( 'walk', 0, function( ctx ) walk( ctx ); ctx:result( 1 ) end )\n"
			"\tdb:exec( 'SELECT walk()' )\n"
			"end" },
		{ "backup", "docs/lua-sqlite3.md", { "backup" },
			"local sqlite3 = require( 'sqlite3' )\n"
			"return sqlite3.backup_init( sqlite3.open_memory(), 'main', sqlite3.open_memory(), 'main' )" },
		{ "blob", "docs/lua-sqlite3.md", { "blob" },
			"local db = require( 'sqlite3' ).open_memory()\n"
			"db:exec( 'CREATE TABLE t ( b ); INSERT INTO t VALUES ( zeroblob( 4 ) )' )\n"
			"return db:blob_open( 't', 'b', 1 )" },
		{ "storeTransaction", "docs/lua-store.md", { "transaction" },
			"local store = require( 'store' )\n"
			"return function( walk )\n"
			"\tstore.init( function( event ) if walk and event.transaction then walk( event.transaction ); walk = nil end end )\n"
			"\tstore.purchase( 'coins' )\n"
			"end" },
		{ "iapTransaction", "docs/lua-store.md", { "transaction" },
			"local iap = require( 'plugin.apple.iap' )\n"
			"return function( walk )\n"
			"\tiap.init( function( event ) if walk and event.transaction then walk( event.transaction ); walk = nil end end )\n"
			"\tiap.purchase( 'gems' )\n"
			"end" },
		{ "record", "docs/lua-icloud.md", { "record" }, "return require( 'plugin.iCloud' ).recordCreate( { type = 'score', table = { points = 1 } } )" },
		{ "directory", "docs/lua-lfs.md", { "directory" }, "local _, dir = require( 'lfs' ).dir( '.' ); return dir" },
		{ "lock", "docs/lua-lfs.md", { "lock" }, "return require( 'lfs' ).lock_dir( system.pathForFile( '', system.TemporaryDirectory ) )" },
	};
	return kKinds;
}

// Every identifier written as a string literal ("name" or "name#", and 'name' in Lua) in the
// engine's sources.
std::set< std::string >
EngineStringNames()
{
	static const std::regex kLiteral( "[\"']([A-Za-z][A-Za-z0-9_]*)[#]?[\"']" );
	std::set< std::string > names;
	std::vector< std::string > folders = { "librtt", "platform", "plugins", "objects", "lua" };
	while ( ! folders.empty() )
	{
		const std::string folder = folders.back();
		folders.pop_back();
		DIR* d = opendir( ( std::string( LUMORA_SOURCE_DIR "/" ) + folder ).c_str() );
		if ( ! d ) { continue; }
		while ( dirent* e = readdir( d ) )
		{
			const std::string n = e->d_name;
			if ( '.' == n[0] ) { continue; }
			const std::string path = folder + "/" + n;
			struct stat st;
			if ( 0 != stat( ( std::string( LUMORA_SOURCE_DIR "/" ) + path ).c_str(), &st ) ) { continue; }
			if ( S_ISDIR( st.st_mode ) ) { folders.push_back( path ); continue; }
			const size_t dot = n.find_last_of( '.' );
			const std::string ext = std::string::npos == dot ? "" : n.substr( dot );
			if ( ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".mm" && ext != ".lua" ) { continue; }
			const std::string text = ReadText( std::string( LUMORA_SOURCE_DIR "/" ) + path );
			for ( std::sregex_iterator m( text.begin(), text.end(), kLiteral ), end; m != end; ++m ) { names.insert( ( *m )[1].str() ); }
		}
		closedir( d );
	}
	return names;
}

// The sections of the pages: "<!-- object: NAME -->" to the next marker or level-1/2 heading.
struct ObjectSection
{
	std::string page;
	std::vector< std::string > lines;
};

std::map< std::string, std::vector< ObjectSection > >
ObjectSections( const std::vector< Page >& pages )
{
	static const std::regex kMarker( "^<!-- object: ([A-Za-z]+) -->\\s*$" );
	std::map< std::string, std::vector< ObjectSection > > sections;
	for ( const Page& page : pages )
	{
		ObjectSection* current = nullptr;
		bool fenced = false;
		for ( const std::string& l : Lines( page.text ) )
		{
			if ( 0 == l.compare( 0, 3, "```" ) ) { fenced = ! fenced; }
			if ( fenced ) { continue; }
			std::smatch m;
			if ( std::regex_match( l, m, kMarker ) )
			{
				sections[m[1].str()].push_back( { page.name, {} } );
				current = &sections[m[1].str()].back();
				continue;
			}
			if ( 0 == l.compare( 0, 2, "# " ) || 0 == l.compare( 0, 3, "## " ) ) { current = nullptr; }
			if ( current ) { current->lines.push_back( l ); }
		}
	}
	return sections;
}

// The code spans of a heading or of a table row's first cell; nothing for other lines.
std::vector< std::string >
EntrySpans( const std::string& line )
{
	std::string text;
	if ( 0 == line.compare( 0, 1, "#" ) ) { text = line; }
	else if ( 0 == line.compare( 0, 1, "|" ) ) { text = line.substr( 1, line.find( '|', 1 ) - 1 ); }
	std::vector< std::string > spans;
	for ( size_t open = text.find( '`' ); std::string::npos != open; )
	{
		size_t close = text.find( '`', open + 1 );
		if ( std::string::npos == close ) { break; }
		spans.push_back( text.substr( open + 1, close - open - 1 ) );
		open = text.find( '`', close + 1 );
	}
	return spans;
}

bool
SectionHasEntry( const ObjectSection& section, const std::string& name )
{
	const std::regex entry( "^([A-Za-z0-9_]+[.:])?" + name + "([ (].*)?$" );
	for ( const std::string& l : section.lines )
	{
		for ( const std::string& span : EntrySpans( l ) )
		{
			if ( std::regex_match( span, entry ) ) { return true; }
		}
	}
	return false;
}

// The walk: candidates in names.txt, the kinds' makers in kinds.lua; prints each kind's name
// and then "kind<TAB>name" for each name its object answers, or "kind<TAB>!error" for a kind
// it could not make.
const char* kObjectWalk = R"LUA(
local candidates = {}
for line in io.lines( system.pathForFile( "names.txt", system.ResourceDirectory ) ) do candidates[#candidates + 1] = line end

local NOTHING = {}
local function hidden( key ) return type( key ) ~= "string" or key:sub( 1, 1 ) == "_" end

-- Whether object's own lookup answers a name (the fields of tables are listed apart).
local function prober( object )
	local mt = getmetatable( object )
	local index = type( mt ) == "table" and rawget( mt, "__index" ) or nil
	if type( object ) == "table" and rawget( object, "_proxy" ) ~= nil and type( index ) == "function" then
		local class = rawget( object, "_class" )
		local standIn = setmetatable( {}, { __index = function() return NOTHING end } )
		return function( key )
			rawset( object, "_class", standIn )
			local ok, v = pcall( index, object, key )
			rawset( object, "_class", class )
			return ok and v ~= NOTHING
		end
	elseif type( object ) == "userdata" and type( index ) == "function" then
		-- A lookup that answers no value at all for a name it does not have tells a name
		-- answered with nil apart; another one is taken at its values.
		local function count( ok, ... ) return ok and select( "#", ... ) or -1 end
		local counts = 0 == count( pcall( index, object, "notAName" ) )
		return function( key )
			if counts then return count( pcall( index, object, key ) ) > 0 end
			local ok, v = pcall( index, object, key )
			return ok and v ~= nil
		end
	elseif type( object ) == "userdata" and type( index ) == "table" then
		return function( key ) return index[key] ~= nil end
	end
	return function() return false end
end

local function walk( kind, object )
	local names = {}
	local probe = prober( object )
	for _, key in ipairs( candidates ) do
		if probe( key ) then names[key] = true end
	end
	-- A table's own fields and its class chain's.
	local t = type( object ) == "table" and object or nil
	local class = t and ( rawget( t, "_class" ) or t )
	local seen = {}
	if t then for k in pairs( t ) do if not hidden( k ) then names[k] = true end end end
	while type( class ) == "table" and not seen[class] do
		seen[class] = true
		for k in pairs( class ) do if not hidden( k ) then names[k] = true end end
		local mt = getmetatable( class )
		class = type( mt ) == "table" and rawget( mt, "__index" ) or nil
	end
	local sorted = {}
	for k in pairs( names ) do sorted[#sorted + 1] = k end
	table.sort( sorted )
	for _, k in ipairs( sorted ) do print( kind .. "\t" .. k ) end
end

-- What the makers share: a sheet, physics and two bodies to join.
local env = setmetatable( {}, { __index = _G } )
env.sheet = graphics.newImageSheet( "walk.png", { width = 16, height = 16, numFrames = 4 } )
env.physics = require( "physics" )
env.physics.start()
env.bodyA = display.newRect( 100, 100, 10, 10 )
env.bodyB = display.newRect( 130, 100, 10, 10 )
env.physics.addBody( env.bodyA, "dynamic" )
env.physics.addBody( env.bodyB, "dynamic" )
env.widget = require( "widget" )
-- Calls f with the controller the script connects at frame 1, once the game has it.
function env.whenControllerConnects( f )
	local function look()
		local device = system.getInputDevices()[1]
		if device then
			Runtime:removeEventListener( "enterFrame", look )
			f( device )
		end
	end
	Runtime:addEventListener( "enterFrame", look )
end

for _, kind in ipairs( require( "kinds" ) ) do
	local make = loadstring( kind.make )
	setfenv( make, env )
	local ok, object = pcall( make )
	if ok and type( object ) == "function" then
		-- An object that lives only in a listener: the maker walks it when it comes.
		object( function( later ) print( kind.name ); walk( kind.name, later ) end )
	elseif ok and object ~= nil then
		print( kind.name )
		walk( kind.name, object )
	else
		print( kind.name .. "\t!" .. tostring( object ) )
	end
end
)LUA";

// Runs the walk over makers (kind name, Lua function body) and keeps what it printed.
class DocsWalk : public Docs
{
	protected:
		std::set< std::string > fMade;
		std::map< std::string, std::set< std::string > > fAnswered;
		std::string fErr;

		void Walk( const std::vector< std::pair< std::string, std::string > >& makers )
		{
			std::string kinds = "return {\n";
			for ( const auto& maker : makers ) { kinds += "\t{ name = '" + maker.first + "', make = [==[" + maker.second + "]==] },\n"; }
			kinds += "}\n";
			std::string names;
			for ( const std::string& n : EngineStringNames() ) { names += n + "\n"; }
			MakeDir( "walk-objects" );
			WriteText( Path( "walk-objects/names.txt" ), names );
			WriteText( Path( "walk-objects/kinds.lua" ), kinds );
			WriteText( Path( "walk-objects/main.lua" ), kObjectWalk );
			WriteSilentWav( Path( "walk-objects/blip.wav" ) );
			// The mask has a file of its own: a file loaded as an image before answers no mask.
			const std::string images = LUMORA_SOURCE_DIR "/tests/app/data/games/hostile/";
			for ( const char* image : { "dot.png", "walk.png" } ) { WriteText( Path( std::string( "walk-objects/" ) + image ), ReadText( images + image ) ); }
			WriteText( Path( "walk-objects/mask.png" ), ReadText( images + "dot.png" ) );
			WriteText( Path( "controller.jsonl" ), "{\"frame\":1,\"type\":\"controller\",\"event\":\"connect\",\"id\":1,\"name\":\"Pad\"}\n" );
			Result r = Lumora( { "--headless", "--frames", "3", "--script", Path( "controller.jsonl" ), Path( "walk-objects" ) } );
			ASSERT_EQ( 0, r.status ) << r.err;
			fErr = r.err;
			for ( const std::string& line : Lines( r.out ) )
			{
				const size_t tab = line.find( '\t' );
				if ( std::string::npos != tab ) { fAnswered[line.substr( 0, tab )].insert( line.substr( tab + 1 ) ); }
				else { fMade.insert( line ); }
			}
		}

		// Whether the walk made the kind; a failure names why when it did not.
		bool Made( const std::string& kind )
		{
			const std::set< std::string >& keys = fAnswered[kind];
			EXPECT_EQ( 1u, fMade.count( kind ) ) << "the walk could not make a " << kind << ": "
				<< ( keys.empty() ? std::string() : *keys.begin() ) << "\n" << fErr;
			return 0 != fMade.count( kind );
		}
};

// Every method and property an object of each kind answers has its entry in the sections of
// that kind.
TEST_F( DocsWalk, EveryObjectMethodAndPropertyHasAnEntry )
{
	std::map< std::string, std::vector< ObjectSection > > sections = ObjectSections( fPages );
	std::vector< std::pair< std::string, std::string > > makers;
	for ( const ObjectKind& kind : ObjectKinds() )
	{
		SCOPED_TRACE( kind.name );
		for ( const char* s : kind.sections ) { EXPECT_EQ( 1u, sections[s].size() ) << "<!-- object: " << s << " --> marks one section"; }
		if ( ! sections[kind.sections[0]].empty() )
		{
			EXPECT_EQ( kind.page, sections[kind.sections[0]][0].page ) << "the kind's own section is on its page";
		}
		makers.push_back( { kind.name, kind.make } );
	}
	ASSERT_NO_FATAL_FAILURE( Walk( makers ) );

	// The walk sees what each way of answering answers: a property table, a property table's
	// methods, a class table, a userdata's __index, a widget's own fields and an object that
	// lives only in a listener.
	const std::vector< std::pair< const char*, const char* > > kSeen =
	{
		{ "rect", "x" }, { "rect", "setFillColor" }, { "rect", "addEventListener" }, { "text", "baselineOffset" },
		{ "body", "applyForce" }, { "paint", "r" }, { "joint", "length" }, { "recorder", "startRecording" },
		{ "textField", "placeholder" }, { "button", "setLabel" }, { "contact", "isEnabled" },
	};
	for ( const auto& seen : kSeen ) { EXPECT_EQ( 1u, fAnswered[seen.first].count( seen.second ) ) << seen.first << "." << seen.second; }

	for ( const ObjectKind& kind : ObjectKinds() )
	{
		SCOPED_TRACE( kind.name );
		if ( ! Made( kind.name ) ) { continue; }
		for ( const std::string& key : fAnswered[kind.name] )
		{
			bool found = false;
			for ( const char* s : kind.sections )
			{
				for ( const ObjectSection& section : sections[s] ) { found = found || SectionHasEntry( section, key ); }
			}
			EXPECT_TRUE( found ) << kind.name << " answers '" << key << "': no entry in the sections of " << kind.sections[0];
		}
	}
}

// The built-in effects, "filter.blur", ..., from the names of their chunks
// (lua/kernels/kernel_filter_blur_gl.lua).
std::vector< std::string >
BuiltInEffects()
{
	static const std::regex kChunk( "kernel_([a-z]+)_([A-Za-z0-9]+)_gl\\.lua" );
	std::vector< std::string > effects;
	if ( DIR* d = opendir( LUMORA_SOURCE_DIR "/lua/kernels" ) )
	{
		while ( dirent* e = readdir( d ) )
		{
			std::smatch m;
			const std::string n = e->d_name;
			if ( std::regex_match( n, m, kChunk ) ) { effects.push_back( m[1].str() + "." + m[2].str() ); }
		}
		closedir( d );
	}
	std::sort( effects.begin(), effects.end() );
	return effects;
}

// An effect's names (its parameters, or the nodes of a multi-pass effect) have their entry in
// the graphics page's table of effects: the row whose first cell is the effect's name shows
// each of them as a code span in its other cells.
TEST_F( DocsWalk, EveryBuiltInEffectParameterHasAnEntry )
{
	const std::vector< std::string > effects = BuiltInEffects();
	ASSERT_GT( effects.size(), 80u );
	std::vector< std::pair< std::string, std::string > > makers;
	for ( const std::string& effect : effects )
	{
		const bool composite = 0 == effect.compare( 0, 10, "composite." );
		// Hidden: the walk reads the effects and has no need to build their shaders.
		makers.push_back( { effect, std::string( "local r = display.newImageRect( 'dot.png', 8, 8 )\nr.isVisible = false\n" )
			+ ( composite ? "r.fill = { type = 'composite', paint1 = { type = 'image', filename = 'dot.png' }, paint2 = { type = 'image', filename = 'walk.png' } }\n" : "" )
			+ "r.fill.effect = '" + effect + "'\nreturn r.fill.effect" } );
	}
	ASSERT_NO_FATAL_FAILURE( Walk( makers ) );
	EXPECT_EQ( 1u, fAnswered["filter.brightness"].count( "intensity" ) ) << "the walk sees an effect's parameters";

	std::map< std::string, std::string > rows; // "filter.blur" -> the rest of its row
	for ( const std::string& l : Lines( ReadText( LUMORA_SOURCE_DIR "/docs/lua-graphics.md" ) ) )
	{
		std::vector< std::string > first = EntrySpans( l );
		if ( 0 == l.compare( 0, 1, "|" ) && 1 == first.size() ) { rows[first[0]] = l.substr( l.find( '|', 1 ) ); }
	}
	for ( const std::string& effect : effects )
	{
		SCOPED_TRACE( effect );
		if ( ! Made( effect ) ) { continue; }
		ASSERT_EQ( 1u, rows.count( effect ) ) << "no row for " << effect << " on docs/lua-graphics.md";
		for ( const std::string& key : fAnswered[effect] )
		{
			EXPECT_THAT( rows[effect], HasSubstr( "`" + key + "`" ) ) << effect << " answers '" << key << "'";
		}
	}
}

} // namespace
