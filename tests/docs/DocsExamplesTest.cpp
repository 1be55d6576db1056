// What a new user reads and copies: the README and the reference pages under docs/. Their
// input-script lines parse with the real script reader and cover every verb it knows, the
// lumora options they name are options lumora takes (and every option lumora takes is in
// the command-line page), their links lead to pages and headings that exist, and the
// plug-in of the plug-ins page builds by that page's recipe and runs. The README's demo
// tells a story that a 10-second run bears out.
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
	EXPECT_EQ( "255,140,25", f.At( 160, 388 ) ) << "the ball lies on the floor";
	EXPECT_THAT( f.At( 160, 340 ), Not( "255,140,25" ) ) << "and nowhere above it";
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
	EXPECT_EQ( "255,153,25", f.At( 98, 240 ) ) << "the ball";
	EXPECT_EQ( "25,25,51", f.At( 98, 200 ) ) << "the background above it";
	EXPECT_EQ( "25,25,51", f.At( 250, 240 ) ) << "the background where the ball is not";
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

// Each reference page's example (a "lua example" block) run headless by the command the page
// shows after it prints the page's "text output" block and reports no error.
TEST_F( Docs, EachReferencePageExampleRunsAndPrintsWhatThePageShows )
{
	std::vector< ReferencePage > reference = ReferencePages( fPages );
	ASSERT_FALSE( reference.empty() );
	for ( const ReferencePage& page : reference )
	{
		SCOPED_TRACE( page.name );
		std::vector< Block > blocks = Blocks( page.text );
		auto example = std::find_if( blocks.begin(), blocks.end(), []( const Block& b ) { return "lua example" == b.info; } );
		ASSERT_NE( blocks.end(), example ) << "no ```lua example block";
		auto output = std::find_if( example, blocks.end(), []( const Block& b ) { return "text output" == b.info; } );
		ASSERT_NE( blocks.end(), output ) << "no ```text output block after the example";

		// The headless command shown between the two blocks, its last word the game's folder.
		const std::string game = "example-" + page.name.substr( 5, page.name.size() - 8 );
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

} // namespace
