// The lar tool end to end: the bytes it writes, create/list/extract round trips, replacing
// entries in an existing archive, and its messages and exit status on errors.
#include "ArchiveTestSupport.h"

#include "Archive/Rtt_ArchiveTool.h"
#include "File/Rtt_FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

using namespace archive_test;

namespace
{

// Splits at each newline. A final newline adds no empty line, so "a\n" gives one line and "a\nb"
// gives two, while an empty text gives none. That lets tests compare line counts with entry counts
// directly.
std::vector<std::string> Lines( const std::string& text )
{
	std::vector<std::string> lines;
	size_t start = 0;
	for ( size_t nl; std::string::npos != ( nl = text.find( '\n', start ) ); start = nl + 1 )
	{
		lines.push_back( text.substr( start, nl - start ) );
	}
	if ( start < text.size() ) { lines.push_back( text.substr( start ) ); }
	return lines;
}

// Sorted because a directory is read in no fixed order. The names come back with the directory in
// front, so callers compare them with full scratch paths.
std::vector<std::string> Listing( const std::string& dir )
{
	std::vector<std::string> names = Rtt_ListDirectory( dir.c_str() );
	std::sort( names.begin(), names.end() );
	return names;
}

} // namespace

TEST( LarTool, OneFileGivesTheSixtyFourByteArchive )
{
	ScratchDir d;
	WriteText( d / "a.lu", "hello" );
	RunResult r = RunLar( { "create", d / "x.lar", d / "a.lu" } );
	// Stops the test here when the run fails, with the tool's own message, rather than going on to
	// compare an archive that may not exist.
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );

	// The offset 36 is 4 bytes of magic, 8 of record header and 24 of index. The data record there
	// takes 8 + 12 bytes and ends at 56, and the 8-byte end record brings the file to 64.
	const unsigned char expected[64] =
	{
		'r', 'a', 'l', 0x01,                 // magic
		1, 0, 0, 0,   24, 0, 0, 0,           // index record, length 4 + 20
		1, 0, 0, 0,                          // one entry
		1, 0, 0, 0,   36, 0, 0, 0,           // kind 1, data record at 36
		4, 0, 0, 0,   'a', '.', 'l', 'u', 0, 0, 0, 0, // name length 4, name, NUL, padding
		2, 0, 0, 0,   12, 0, 0, 0,           // data record, length 8 + 4
		5, 0, 0, 0,   'h', 'e', 'l', 'l', 'o', 0, 0, 0, // size 5, bytes, padding
		0xFF, 0xFF, 0xFF, 0xFF,   0, 0, 0, 0, // end record
	};
	// Comparing whole vectors checks the length too, so bytes after the end record would also
	// fail.
	EXPECT_EQ( Bytes( expected, expected + 64 ), ReadBytes( d / "x.lar" ) );
}

// Pins the padding at its edge. The name field takes the length rounded down to a multiple of 4,
// plus 4, so the terminating NUL has room: four and five characters both take 8 bytes.
TEST( LarTool, FourAndFiveByteNamesAndAnEmptyFileAreStoredAsLaidOut )
{
	ScratchDir d;
	WriteText( d / "abcd", "x" );
	WriteText( d / "abcde", "" );
	ASSERT_EQ( 0, RunLar( { "create", d / "x.lar", d / "abcd", d / "abcde" } ).status );

	// Each entry takes 12 + 8 bytes, so the index length is 4 + 2 * 20 = 44 and the first data
	// record starts at 12 + 44 = 56. Its 8 + 8 bytes put the second at 72. The empty file still
	// gets a record of 8 + 4 bytes, which ends at 84, and the end record closes the file at 92.
	const unsigned char expected[92] =
	{
		'r', 'a', 'l', 0x01,
		1, 0, 0, 0,   44, 0, 0, 0,   2, 0, 0, 0,
		1, 0, 0, 0,   56, 0, 0, 0,   4, 0, 0, 0,   'a', 'b', 'c', 'd', 0, 0, 0, 0,
		1, 0, 0, 0,   72, 0, 0, 0,   5, 0, 0, 0,   'a', 'b', 'c', 'd', 'e', 0, 0, 0,
		2, 0, 0, 0,   8, 0, 0, 0,    1, 0, 0, 0,   'x', 0, 0, 0,
		2, 0, 0, 0,   4, 0, 0, 0,    0, 0, 0, 0,   // the empty file: length 4, size 0
		0xFF, 0xFF, 0xFF, 0xFF,   0, 0, 0, 0,
	};
	EXPECT_EQ( Bytes( expected, expected + 92 ), ReadBytes( d / "x.lar" ) );
}

// The bundle builder writes its compiled chunks from memory: the same bytes as from files,
// and a name that is not a plain file name keeps the archive that was there.
TEST( LarTool, EntriesFromMemoryGiveTheSameArchiveAsFiles )
{
	ScratchDir d;
	WriteText( d / "abcd", "x" );
	WriteText( d / "abcde", "" );
	ASSERT_EQ( 0, RunLar( { "create", d / "files.lar", d / "abcd", d / "abcde" } ).status );
	std::vector< std::pair< std::string, std::vector< unsigned char > > > entries = {
		{ "abcd", { 'x' } }, { "abcde", {} } };
	std::string memory = d / "memory.lar";
	ASSERT_TRUE( Rtt::WriteResourceArchive( memory.c_str(), entries ) );
	EXPECT_EQ( ReadBytes( d / "files.lar" ), ReadBytes( memory ) );

	// The unusable name comes after two good entries, so the call has to refuse the whole list
	// instead of writing the part before it.
	for ( const char* bad : { "../escape", "a/b", "" } )
	{
		entries.push_back( { bad, { 'y' } } );
		EXPECT_FALSE( Rtt::WriteResourceArchive( memory.c_str(), entries ) ) << bad;
		EXPECT_EQ( ReadBytes( d / "files.lar" ), ReadBytes( memory ) ) << bad;
		// Drops the refused entry so that the next name is tried on its own after the same two
		// good ones.
		entries.pop_back();
	}
	// The exact listing also shows that the refused writes left no temporary file beside the
	// archive.
	EXPECT_EQ( std::vector< std::string >( { d / "abcd", d / "abcde", d / "files.lar", d / "memory.lar" } ), Listing( d.Path() ) );
}

// Sources come from two directories and have lengths on both sides of the 4-byte padding: 0, 3, 4,
// 5 and 512 bytes.
TEST( LarTool, CreateListExtractRoundTripsByteForByte )
{
	ScratchDir d;
	mkdir( ( d / "src" ).c_str(), 0755 );
	mkdir( ( d / "src/sub" ).c_str(), 0755 );
	std::string binary;
	// Holds each byte value once, NUL and newline included, so handling the content as a C string
	// or as text lines would show up as a difference.
	for ( int i = 0; i < 256; i++ ) { binary += (char)i; }
	const std::vector<std::pair<std::string, std::string>> files =
	{
		{ "src/empty.lu", "" },
		{ "src/sub/abcd", "four" },
		{ "src/abcde", "five!" },
		{ "src/sub/scenes.menu.lu", binary + binary },
		{ "src/odd", "123" },
	};
	std::vector<std::string> args = { "create", d / "game.lar" };
	for ( const auto& f : files )
	{
		WriteText( d / f.first, f.second );
		// The archive keeps the order of the arguments, which the listing below relies on: "odd"
		// comes last although it sorts before "scenes.menu.lu".
		args.push_back( d / f.first );
	}
	RunResult created = RunLar( args );
	ASSERT_EQ( 0, created.status ) << created.err;

	RunResult listed = RunLar( { "list", d / "game.lar" } );
	ASSERT_EQ( 0, listed.status ) << listed.err;
	EXPECT_EQ( "", listed.err );
	// The size is right-aligned in seven columns and followed by a space and the base name. The
	// directories "src" and "src/sub" are not stored.
	EXPECT_EQ( ( std::vector<std::string>{
		"      0 empty.lu", "      4 abcd", "      5 abcde", "    512 scenes.menu.lu", "      3 odd" } ),
		Lines( listed.out ) );

	// Neither "out" nor "out/deeper" exists yet, so extraction has to make the parent directory as
	// well.
	RunResult extracted = RunLar( { "extract", d / "game.lar", d / "out/deeper" } );
	ASSERT_EQ( 0, extracted.status ) << extracted.err;
	for ( const auto& f : files )
	{
		std::string name = f.first.substr( f.first.rfind( '/' ) + 1 );
		SCOPED_TRACE( name );
		struct stat s;
		// Checked before the content because an empty expected text, as for empty.lu, may not tell
		// a missing file from an empty one.
		ASSERT_EQ( 0, stat( ( d / ( "out/deeper/" + name ) ).c_str(), &s ) );
		EXPECT_EQ( f.second, ReadText( d / ( "out/deeper/" + name ) ) );
	}

	// Archiving the extracted files again gives the same archive.
	std::vector<std::string> again = { "create", d / "again.lar" };
	// The order must be that of the first run, since it decides the layout. The sources now lie in
	// another directory, so equal archives also mean that no source path was stored.
	for ( const auto& f : files ) { again.push_back( d / ( "out/deeper/" + f.first.substr( f.first.rfind( '/' ) + 1 ) ) ); }
	ASSERT_EQ( 0, RunLar( again ).status );
	EXPECT_EQ( ReadBytes( d / "game.lar" ), ReadBytes( d / "again.lar" ) );
}

// Running "create" on an archive that exists merges into it: new sources win over entries of the
// same base name, and entries not named in the call stay.
TEST( LarTool, WritingIntoAnExistingArchiveReplacesSameNamedEntriesAndKeepsOthers )
{
	ScratchDir d;
	mkdir( ( d / "v2" ).c_str(), 0755 );
	WriteText( d / "main.lu", "main-1" );
	WriteText( d / "config.lu", "config-1" );
	WriteText( d / "v2/main.lu", "main-2, longer" );
	WriteText( d / "extra.lu", "" );
	ASSERT_EQ( 0, RunLar( { "create", d / "x.lar", d / "main.lu", d / "config.lu" } ).status );
	// An uncommon mode, so that a rewritten file given ordinary default permissions would be
	// noticed at the end of the test.
	chmod( ( d / "x.lar" ).c_str(), 0640 );

	RunResult r = RunLar( { "create", d / "x.lar", d / "v2/main.lu", d / "extra.lu" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( "", r.err );

	RunResult listed = RunLar( { "list", d / "x.lar" } );
	// After a merge the entries are in name order, although main.lu was stored before config.lu at
	// first. The 14 is the length of "main-2, longer", so the new content replaced the 6 bytes of
	// "main-1".
	EXPECT_EQ( ( std::vector<std::string>{ "      8 config.lu", "      0 extra.lu", "     14 main.lu" } ),
		Lines( listed.out ) );
	ASSERT_EQ( 0, RunLar( { "extract", d / "x.lar", d / "out" } ).status );
	EXPECT_EQ( "main-2, longer", ReadText( d / "out/main.lu" ) );
	EXPECT_EQ( "config-1", ReadText( d / "out/config.lu" ) );

	struct stat s;
	ASSERT_EQ( 0, stat( ( d / "x.lar" ).c_str(), &s ) );
	// The mask drops the file type bits that st_mode also carries.
	EXPECT_EQ( 0640u, s.st_mode & 0777 ) << "the rewritten archive keeps its permissions";
}

TEST( LarTool, ALaterFileOfTheSameBaseNameReplacesAnEarlierOne )
{
	ScratchDir d;
	mkdir( ( d / "a" ).c_str(), 0755 );
	mkdir( ( d / "b" ).c_str(), 0755 );
	WriteText( d / "a/m.lu", "first" );
	WriteText( d / "b/m.lu", "second" );
	ASSERT_EQ( 0, RunLar( { "create", d / "x.lar", d / "a/m.lu", d / "b/m.lu" } ).status );
	// The two contents differ in length, 5 and 6 bytes, so the size alone tells which one was
	// kept. Comparing the whole output also rules out a second m.lu entry.
	EXPECT_EQ( "      6 m.lu\n", RunLar( { "list", d / "x.lar" } ).out );
}

// One failing command line and what it must answer. The "@" is needed because the scratch path is
// known only at run time, after the table's literals are fixed.
struct LarErrorCase
{
	const char* title;
	std::vector<std::string> args; // "@" stands for the scratch directory
	// Compared as a prefix of the output, so "lar: usage: " is enough without repeating the whole
	// usage text.
	const char* message;            // expected on stderr ("@" likewise)
	// In the table, 2 goes with a command line that is itself wrong and 1 with a well-formed
	// command that failed.
	int status;
};

TEST( LarTool, ErrorsGoToStandardErrorWithANonZeroExit )
{
	ScratchDir d;
	WriteText( d / "a.lu", "hello" );
	WriteText( d / "plain.txt", "not an archive" );
	WriteText( d / "short", "ral" );
	WriteText( d / "empty", "" );
	mkdir( ( d / "dir" ).c_str(), 0755 );
	mkdir( ( d / "locked" ).c_str(), 0755 );
	ASSERT_EQ( 0, RunLar( { "create", d / "good.lar", d / "a.lu" } ).status );
	// Magic and an index, but a data record cut short: the end record is missing.
	WriteBytes( d / "cut.lar", ArchiveBytes().Magic().U32( 1 ).U32( 4 ).U32( 0 ).U32( 2 ).U32( 12 ).U32( 5 ).Get() );

	// The cases run in order in one scratch directory, so a file changed by one is seen by those
	// after it and by the two checks at the end.
	const LarErrorCase cases[] =
	{
		{ "no arguments", {}, "lar: usage: ", 2 },
		{ "unknown command", { "pack", "@/x.lar" }, "lar: unknown command 'pack'\n", 2 },
		{ "create without files", { "create", "@/x.lar" }, "lar: usage: ", 2 },
		{ "extract without directory", { "extract", "@/good.lar" }, "lar: usage: ", 2 },
		{ "list of a missing archive", { "list", "@/none.lar" }, "lar: cannot open archive '@/none.lar'\n", 1 },
		{ "extract of a missing archive", { "extract", "@/none.lar", "@/out" }, "lar: cannot open archive '@/none.lar'\n", 1 },
		{ "list of a text file", { "list", "@/plain.txt" }, "lar: file '@/plain.txt' is not a lar archive\n", 1 },
		{ "list of a 3-byte file", { "list", "@/short" }, "lar: file '@/short' is not a lar archive\n", 1 },
		{ "list of an empty file", { "list", "@/empty" }, "lar: file '@/empty' is not a lar archive\n", 1 },
		{ "list of a directory", { "list", "@/dir" }, "lar: file '@/dir' is not a lar archive\n", 1 },
		{ "list of a truncated archive", { "list", "@/cut.lar" }, "lar: archive '@/cut.lar' is corrupted\n", 1 },
		{ "archive in a missing directory", { "create", "@/no/such/x.lar", "@/a.lu" },
			"lar: cannot open archive '@/no/such/x.lar' for writing\n", 1 },
		{ "source that is missing, into an existing archive", { "create", "@/good.lar", "@/gone.lu" },
			"lar: cannot open '@/gone.lu' for reading\n", 1 },
		{ "source whose name ends in a slash", { "create", "@/new2.lar", "@/dir/" },
			"lar: cannot store '@/dir/': '' is not a usable entry name\n", 1 },
		{ "writing over a file that is not an archive", { "create", "@/plain.txt", "@/a.lu" },
			"lar: file '@/plain.txt' is not a lar archive\n", 1 },
		{ "extract into a path under a file", { "extract", "@/good.lar", "@/a.lu/sub" },
			"lar: cannot make directory '@/a.lu/sub'\n", 1 },
	};
	// Takes a copy, so the table stays as it is, and replaces every "@". The search starts again
	// from the front each time, so it ends only because the scratch path itself holds no "@".
	auto expand = [&d]( std::string s ) {
		for ( size_t at; std::string::npos != ( at = s.find( '@' ) ); ) { s.replace( at, 1, d.Path() ); }
		return s;
	};
	for ( const LarErrorCase& c : cases )
	{
		SCOPED_TRACE( c.title );
		std::vector<std::string> args;
		for ( const std::string& a : c.args ) { args.push_back( expand( a ) ); }
		RunResult r = RunLar( args );
		EXPECT_EQ( c.status, r.status );
		// A find result of 0 means that the output begins with the message; npos or a later
		// position fails.
		EXPECT_EQ( 0u, r.err.find( expand( c.message ) ) ) << r.err;
		EXPECT_EQ( "", r.out );
	}
	EXPECT_EQ( "not an archive", ReadText( d / "plain.txt" ) ) << "a file that is not an archive is never overwritten";
	EXPECT_EQ( "      5 a.lu\n", RunLar( { "list", d / "good.lar" } ).out ) << "a failed write leaves the archive as it was";
}

// Holds for a new archive: the bad source is reported and left out, the rest is written, and the
// status is still 1. With an archive already there, a missing source instead fails the whole
// write, as the error table above shows.
TEST( LarTool, ASourceThatCannotBeStoredIsReportedAndTheOthersAreStillWritten )
{
	ScratchDir d;
	WriteText( d / "a.lu", "hello" );
	// Sparse: takes no space, but its size does not fit a 32-bit length.
	WriteText( d / "huge", "" );
	// 5 GiB is 5368709120 bytes, above the 32-bit limit of 4294967295. Cut to 32 bits it would
	// look like a plausible 1073741824, so the tool has to check the full size. The LL suffix
	// keeps the shift itself from overflowing an int.
	ASSERT_EQ( 0, truncate( ( d / "huge" ).c_str(), 5LL << 30 ) );
	mkdir( ( d / "dir" ).c_str(), 0755 );
	// Nothing ever writes to this pipe, so a tool that opened it for plain blocking reading before
	// looking at its type would hang here.
	mkfifo( ( d / "fifo" ).c_str(), 0600 );

	struct Case { const char* source; const char* message; };
	const Case cases[] =
	{
		{ "missing.lu", "lar: cannot stat file '@/missing.lu'\n" },
		{ "huge", "lar: file '@/huge' is too large for an archive\n" },
		{ "dir", "lar: cannot serialize file '@/dir' (Is a directory)\n" },
		{ "fifo", "lar: cannot serialize file '@/fifo' (not a regular file)\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.source );
		std::string message = c.message;
		message.replace( message.find( '@' ), 1, d.Path() );
		// The bad source comes first, so finding a.lu in the archive proves that the run went on
		// past it.
		RunResult r = RunLar( { "create", d / "x.lar", d / c.source, d / "a.lu" } );
		EXPECT_EQ( 1, r.status );
		EXPECT_EQ( message, r.err );
		EXPECT_EQ( "      5 a.lu\n", RunLar( { "list", d / "x.lar" } ).out );
		// Without this the next case would merge into an existing archive: a.lu would already be
		// there, and a missing source would take the other error path.
		unlink( ( d / "x.lar" ).c_str() );
	}
}

TEST( LarTool, AFileWhoseSizeDiffersFromItsStatFailsTheWrite )
{
	// Files under /proc report size 0 but read as text: the index, written from the size
	// taken first, would not match the data.
	ScratchDir d;
	WriteText( d / "a.lu", "hello" );
	RunResult r = RunLar( { "create", d / "new.lar", d / "a.lu", "/proc/self/status" } );
	EXPECT_EQ( 1, r.status );
	EXPECT_EQ( "lar: file '/proc/self/status' changed while the archive was written\n", r.err );
	// An exact listing, so a temporary file left behind would fail it as well as new.lar itself.
	EXPECT_EQ( ( std::vector<std::string>{ d / "a.lu" } ), Listing( d.Path() ) ) << "no archive, not even a partial one";

	// Into an existing archive, sources are copied first, so the copy's size holds.
	ASSERT_EQ( 0, RunLar( { "create", d / "x.lar", d / "a.lu" } ).status );
	RunResult merged = RunLar( { "create", d / "x.lar", "/proc/self/status" } );
	EXPECT_EQ( 0, merged.status ) << merged.err;
	RunResult listed = RunLar( { "list", d / "x.lar" } );
	// The size of the status text varies between runs, so only the number of entries is checked,
	// and then the a.lu line, which sorts first.
	EXPECT_EQ( 2u, Lines( listed.out ).size() );
	EXPECT_EQ( "      5 a.lu", Lines( listed.out )[0] );
}

// Builds by hand an archive with entry names that the tool refuses to store, then checks that each
// is refused while the usable one is still extracted.
TEST( LarTool, ExtractionRefusesNamesThatCouldLeaveTheDirectory )
{
	ScratchDir d;
	// "x..y" has no separator but is refused too. "ok.lu" comes last so that extraction has to
	// carry on after five refusals.
	const std::vector<std::string> names = { "..", ".", "", "a/b", "x..y", "ok.lu" };
	uint32_t indexLength = 4;
	// An entry takes 12 bytes of kind, offset and name length, plus the padded name. The first
	// four names take 16 bytes each, "x..y" and "ok.lu" 20 each, so with the count the index
	// length is 4 + 64 + 40 = 108.
	for ( const std::string& n : names ) { indexLength += (uint32_t)( ( n.size() & ~(size_t)3 ) + 16 ); }
	ArchiveBytes a;
	a.Magic().U32( 1 ).U32( indexLength ).U32( (uint32_t)names.size() );
	// Data starts after the magic, the index record's header and the index: 12 + 108 = 120. With
	// 16 bytes for each data record, the six offsets are 120, 136, 152, 168, 184 and 200.
	uint32_t offset = 12 + indexLength;
	for ( const std::string& n : names )
	{
		a.U32( 1 ).U32( offset ).Name( n );
		offset += 8 + 4 + 4; // each holds 3 bytes: length 8
	}
	// Data records must follow in the order of the names, since the offsets above were counted
	// that way.
	for ( size_t i = 0; i < names.size(); i++ ) { a.Data( "pwn" ); }
	a.End();
	WriteBytes( d / "evil.lar", a.Get() );
	mkdir( ( d / "out" ).c_str(), 0755 );

	RunResult r = RunLar( { "extract", d / "evil.lar", d / "out" } );
	EXPECT_EQ( 1, r.status );
	// The quotes are part of the match: without them the message for ".." would also satisfy the
	// search for ".".
	for ( const char* n : { "'..'", "'.'", "''", "'a/b'", "'x..y'" } )
	{
		EXPECT_NE( std::string::npos, r.err.find( std::string( "lar: refusing entry " ) + n ) ) << n << "\n" << r.err;
	}
	EXPECT_EQ( "pwn", ReadText( d / "out/ok.lu" ) );
	// The names "..", "." and the empty one lead to directories that exist anyway, so only "a/b"
	// and "x..y" can be checked by the absence of a file.
	EXPECT_NE( 0, access( ( d / "a" ).c_str(), F_OK ) );
	EXPECT_NE( 0, access( ( d / "out/a" ).c_str(), F_OK ) );
	EXPECT_NE( 0, access( ( d / "out/x..y" ).c_str(), F_OK ) );

	// Listing is harmless and shows every entry.
	RunResult listed = RunLar( { "list", d / "evil.lar" } );
	EXPECT_EQ( 0, listed.status );
	// The entry with the empty name gets a line of its own too, which makes six.
	EXPECT_EQ( 6u, Lines( listed.out ).size() );
}

TEST( LarTool, ExtractionDoesNotWriteThroughALinkPlacedAtAnEntry )
{
	ScratchDir d;
	WriteText( d / "a.lu", "archived" );
	WriteText( d / "outside", "keep me" );
	ASSERT_EQ( 0, RunLar( { "create", d / "x.lar", d / "a.lu" } ).status );
	mkdir( ( d / "out" ).c_str(), 0755 );
	// The link points to an existing file, so an ordinary open for writing would follow it and
	// replace the content of "outside".
	ASSERT_EQ( 0, symlink( ( d / "outside" ).c_str(), ( d / "out/a.lu" ).c_str() ) );

	RunResult r = RunLar( { "extract", d / "x.lar", d / "out" } );
	EXPECT_EQ( 1, r.status );
	// The link is reported as an open failure on the entry's own path, and the run does not remove
	// it to make room.
	EXPECT_EQ( "lar: cannot open '" + ( d / "out/a.lu" ) + "' for writing\n", r.err );
	EXPECT_EQ( "keep me", ReadText( d / "outside" ) );
}

TEST( LarTool, ExtractionFollowsNegativeOffsetsAsTheNextRecord )
{
	// Entries whose offset is -1 take the record after the previously visited one.
	ScratchDir d;
	ArchiveBytes a;
	// A three-letter name is padded to 4 bytes, so each entry takes 12 + 4 = 16 and the index
	// length is 36.
	a.Magic().U32( 1 ).U32( 4 + 16 + 16 ).U32( 2 );
	// 0xFFFFFFFF is -1 as a signed 32-bit value. No data record has been visited before this
	// entry, so it takes the first one after the index.
	a.U32( 1 ).U32( 0xFFFFFFFF ).Name( "one" );
	a.U32( 1 ).U32( 0xFFFFFFFF ).Name( "two" );
	a.Data( "first" ).Data( "second" ).End();
	WriteBytes( d / "seq.lar", a.Get() );
	RunResult r = RunLar( { "extract", d / "seq.lar", d / "out" } );
	ASSERT_EQ( 0, r.status ) << r.err;
	// The two contents differ, so reading the same record twice or in the wrong order would fail
	// one of these checks.
	EXPECT_EQ( "first", ReadText( d / "out/one" ) );
	EXPECT_EQ( "second", ReadText( d / "out/two" ) );
}
