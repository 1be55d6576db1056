// The file layer: directory creation, listing and deletion, copying, whole-buffer writes and
// the mapping wrappers.
#include "File/Rtt_FileSystem.h"
#include "File/Rtt_MappedFile.h"
#include "ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace archive_test;

namespace
{

// Runs the file helpers against real files in scratch directories and checks both their return
// values and what is left on disk. Nearly every test builds its own small tree, calls the helper
// and then looks at the result by other means, such as lstat, access or a plain read. Failure
// cases use missing parents, files in place of directories and paths that are too long, because
// permission errors would not appear when the tests run as root. Later tests cover the memory
// mapping and stream wrappers.
bool IsDir( const std::string& path )
{
	// lstat does not follow links, so a symbolic link to a directory does not count as one.
	struct stat s;
	return 0 == lstat( path.c_str(), &s ) && S_ISDIR( s.st_mode );
}

// Runs body with the working directory set to dir.
template <typename F>
void InDirectory( const std::string& dir, F body )
{
	char old[4096];
	ASSERT_NE( nullptr, getcwd( old, sizeof( old ) ) );
	ASSERT_EQ( 0, chdir( dir.c_str() ) );
	// The working directory belongs to the whole process, so it has to be put back for later
	// tests. An ASSERT that fails inside body returns only from body, and the restoring call below
	// still runs.
	body();
	ASSERT_EQ( 0, chdir( old ) );
}

} // namespace

TEST( FileSystem, MakeDirectoryCreatesMissingLevels )
{
	ScratchDir d;
	InDirectory( d.Path(), [] {
		// Only the first level exists beforehand, so the call below has to accept one level and
		// create the other two.
		ASSERT_EQ( 0, mkdir( "one", 0755 ) );
		EXPECT_TRUE( Rtt_MakeDirectory( "one/two/three" ) );
		EXPECT_TRUE( IsDir( "one/two" ) );
		EXPECT_TRUE( IsDir( "one/two/three" ) );
		EXPECT_TRUE( Rtt_MakeDirectory( "one/two/three" ) ) << "an existing directory is fine";
		EXPECT_TRUE( Rtt_MakeDirectory( "slash/ended/" ) );
		EXPECT_TRUE( IsDir( "slash/ended" ) );
		EXPECT_TRUE( Rtt_MakeDirectory( "plain" ) );
		EXPECT_TRUE( IsDir( "plain" ) );
	} );

	WriteText( d / "file", "x" );
	struct Case { std::string path; bool ok; };
	// The same flag is compared with the return value and with the disk, so a call that reports
	// failure but still leaves a directory at the path is caught too.
	const Case cases[] =
	{
		{ d / "a/b/c/d", true },
		{ d / "file", false },        // exists, but not as a directory
		{ d / "file/sub", false },    // a component is a file
		{ "", false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.path );
		EXPECT_EQ( c.ok, Rtt_MakeDirectory( c.path.c_str() ) );
		EXPECT_EQ( c.ok, IsDir( c.path ) );
	}
	EXPECT_FALSE( Rtt_MakeDirectory( nullptr ) );
}

TEST( FileSystem, MakeDirectoryWithoutASlashFailsWhenItsParentIsGone )
{
	ScratchDir d;
	mkdir( ( d / "gone" ).c_str(), 0755 );
	InDirectory( d / "gone", [&d] {
		// The directory is removed while it is the current one. A relative name then has no parent
		// to be created in, so mkdir fails whatever the user's rights are.
		ASSERT_EQ( 0, rmdir( ( d / "gone" ).c_str() ) );
		EXPECT_FALSE( Rtt_MakeDirectory( "child" ) );
	} );
}

TEST( FileSystem, ListDirectoryGivesFullPathsWithoutDotEntries )
{
	ScratchDir d;
	// A directory that cannot be opened gives the same empty list as one without entries, so
	// callers cannot tell the two apart from the result.
	EXPECT_TRUE( Rtt_ListDirectory( ( d / "missing" ).c_str() ).empty() );
	mkdir( ( d / "empty" ).c_str(), 0755 );
	EXPECT_TRUE( Rtt_ListDirectory( ( d / "empty" ).c_str() ).empty() );

	mkdir( ( d / "full" ).c_str(), 0755 );
	mkdir( ( d / "full/sub" ).c_str(), 0755 );
	WriteText( d / "full/a", "" );
	WriteText( d / "full/.hidden", "" );
	std::vector<std::string> listed = Rtt_ListDirectory( ( d / "full" ).c_str() );
	// Directory entries come in no fixed order, so they are sorted before the comparison. The '.'
	// of ".hidden" sorts before the letters.
	std::sort( listed.begin(), listed.end() );
	EXPECT_EQ( ( std::vector<std::string>{ d / "full/.hidden", d / "full/a", d / "full/sub" } ), listed );
}

TEST( FileSystem, DeleteDirectoryRemovesATreeWithoutFollowingLinks )
{
	ScratchDir d;
	mkdir( ( d / "keep" ).c_str(), 0755 );
	WriteText( d / "keep/precious", "x" );
	ASSERT_TRUE( Rtt_MakeDirectory( ( d / "tree/a/b" ).c_str() ) );
	WriteText( d / "tree/top", "1" );
	WriteText( d / "tree/a/mid", "2" );
	WriteText( d / "tree/a/b/deep", "3" );
	// The link points out of the tree. Deletion must remove the link itself and not descend
	// through it, or the file in "keep" would be lost.
	ASSERT_EQ( 0, symlink( ( d / "keep" ).c_str(), ( d / "tree/link" ).c_str() ) );

	EXPECT_TRUE( Rtt_DeleteDirectory( ( d / "tree" ).c_str() ) );
	EXPECT_NE( 0, access( ( d / "tree" ).c_str(), F_OK ) );
	EXPECT_EQ( "x", ReadText( d / "keep/precious" ) );
}

TEST( FileSystem, DeleteDirectoryReportsAnEntryTooDeepToRemove )
{
	// Permissions do not bind root, but no one can remove a path longer than PATH_MAX by
	// name: a chain of directories built with relative calls gives one.
	ScratchDir d;
	ASSERT_EQ( 0, mkdir( ( d / "tree" ).c_str(), 0755 ) );
	const std::string level( 200, 'n' );
	int fd = open( ( d / "tree" ).c_str(), O_RDONLY | O_DIRECTORY );
	ASSERT_GE( fd, 0 );
	// Each level adds 201 characters with its slash, so 24 levels make 4824, beyond the PATH_MAX
	// of 4096 on Linux. The single names stay short enough to be created relative to fd.
	for ( int i = 0; i < 24; i++ )
	{
		ASSERT_EQ( 0, mkdirat( fd, level.c_str(), 0755 ) );
		int next = openat( fd, level.c_str(), O_RDONLY | O_DIRECTORY );
		// The parent is closed before next is checked, so the descriptor does not leak if the
		// assertion ends the test.
		close( fd );
		ASSERT_GE( next, 0 );
		fd = next;
	}
	close( fd );

	testing::internal::CaptureStderr();
	EXPECT_FALSE( Rtt_DeleteDirectory( ( d / "tree" ).c_str() ) );
	std::string err = testing::internal::GetCapturedStderr();
	// A failure deep down keeps every directory above it from being emptied, so the message for
	// the first level below "tree" must appear as well.
	EXPECT_NE( std::string::npos, err.find( "Rtt_DeleteDirectory: failed for '" + ( d / "tree/" ) + level + "'\n" ) );
	EXPECT_TRUE( IsDir( d / "tree" ) );
}

TEST( FileSystem, CopyFileCopiesBytesExactly )
{
	ScratchDir d;
	std::string big;
	// 5000 bytes are four full blocks of 1024 and a tail of 904.
	for ( int i = 0; i < 5000; i++ ) { big += (char)( i * 7 ); } // several 1024-byte blocks and a tail
	struct Case { const char* name; std::string content; };
	const Case cases[] = { { "empty", "" }, { "small", "abc" }, { "block", std::string( 1024, 'z' ) }, { "big", big } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		WriteText( d / c.name, c.content );
		// The destination already exists and is longer than some of the sources, so bytes left at
		// its end would show that it was not truncated.
		WriteText( d / ( std::string( c.name ) + ".copy" ), "old contents that are longer than some" );
		EXPECT_EQ( 1, Rtt_CopyFile( ( d / c.name ).c_str(), ( d / ( std::string( c.name ) + ".copy" ) ).c_str() ) );
		EXPECT_EQ( c.content, ReadText( d / ( std::string( c.name ) + ".copy" ) ) );
	}
}

TEST( FileSystem, CopyFileFailures )
{
	ScratchDir d;
	WriteText( d / "src", "abc" );
	testing::internal::CaptureStdout();
	EXPECT_EQ( 0, Rtt_CopyFile( ( d / "missing" ).c_str(), ( d / "dst" ).c_str() ) );
	EXPECT_EQ( 0, Rtt_CopyFile( ( d / "src" ).c_str(), ( d / "no/dir/dst" ).c_str() ) );
	// On Linux a directory can be opened for reading and only the read itself fails, so this case
	// reaches the error check after the open.
	EXPECT_EQ( 0, Rtt_CopyFile( d.Path().c_str(), ( d / "from-dir" ).c_str() ) ) << "reading a directory fails";
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE( 0, access( ( d / "dst" ).c_str(), F_OK ) ) << "a missing source creates nothing";
	EXPECT_NE( std::string::npos, out.find( "Rtt_CopyFile: failed to open '" + ( d / "missing" ) + "' for reading\n" ) ) << out;
	EXPECT_NE( std::string::npos, out.find( "Rtt_CopyFile: failed to open '" + ( d / "no/dir/dst" ) + "' for writing\n" ) ) << out;
}

TEST( FileSystem, WriteFileWritesTheBufferAndRefusesNegativeLengths )
{
	ScratchDir d;
	const char text[] = "payload";
	EXPECT_EQ( 7u, Rtt_WriteFile( ( d / "f" ).c_str(), text, 7 ) );
	EXPECT_EQ( "payload", ReadText( d / "f" ) );
	EXPECT_EQ( 3u, Rtt_WriteFile( ( d / "f" ).c_str(), text, 3 ) );
	EXPECT_EQ( "pay", ReadText( d / "f" ) ) << "the file is truncated first";
	EXPECT_EQ( 0u, Rtt_WriteFile( ( d / "f" ).c_str(), text, 0 ) );
	EXPECT_EQ( "", ReadText( d / "f" ) );

	WriteText( d / "g", "untouched" );
	// A negative length must be refused before the file is opened for writing, because opening
	// truncates it. Converted to an unsigned size, -1 would also ask for an enormous write.
	EXPECT_EQ( 0u, Rtt_WriteFile( ( d / "g" ).c_str(), text, -1 ) );
	EXPECT_EQ( 0u, Rtt_WriteFile( ( d / "g" ).c_str(), text, INT32_MIN ) );
	EXPECT_EQ( "untouched", ReadText( d / "g" ) );
	// A return of 0 is ambiguous: it stands for a refused length, a failed open and a successful
	// write of nothing.
	EXPECT_EQ( 0u, Rtt_WriteFile( ( d / "no/dir/f" ).c_str(), text, 7 ) );
}

TEST( FileSystem, ExistenceAndDirectoryTests )
{
	ScratchDir d;
	WriteText( d / "file", "" );
	EXPECT_TRUE( Rtt_FileExists( ( d / "file" ).c_str() ) );
	// Existence does not depend on the type, so a directory counts here as well.
	EXPECT_TRUE( Rtt_FileExists( d.Path().c_str() ) );
	EXPECT_FALSE( Rtt_FileExists( ( d / "none" ).c_str() ) );
	EXPECT_TRUE( Rtt_IsDirectory( d.Path().c_str() ) );
	EXPECT_FALSE( Rtt_IsDirectory( ( d / "file" ).c_str() ) );
	EXPECT_FALSE( Rtt_IsDirectory( ( d / "none" ).c_str() ) );
	EXPECT_TRUE( Rtt_DeleteFile( ( d / "file" ).c_str() ) );
	EXPECT_FALSE( Rtt_DeleteFile( ( d / "file" ).c_str() ) );
	EXPECT_STREQ( "/tmp", Rtt_TempDirectoryPath() );

	char pattern[] = "/tmp/rtt-temp.XXXXXX";
	// Both sides are char pointers, so this compares addresses: the function returns the caller's
	// own buffer, which must therefore be a writable array and not a literal.
	ASSERT_EQ( pattern, Rtt_MakeTempDirectory( pattern ) );
	EXPECT_EQ( nullptr, strstr( pattern, "XXXXXX" ) ) << "the template is rewritten in place";
	EXPECT_TRUE( Rtt_IsDirectory( pattern ) );
	// This directory lies outside the scratch directory, so the test has to remove it itself.
	EXPECT_TRUE( Rtt_DeleteDirectory( pattern ) );
	char bad[] = "/tmp/no-such-dir-for-temp/x.XXXXXX";
	EXPECT_EQ( nullptr, Rtt_MakeTempDirectory( bad ) );
}

TEST( FileSystem, MappingWrappers )
{
	ScratchDir d;
	WriteText( d / "f", "mapped bytes" );
	// Opened for both reading and writing, because a shared writable mapping needs both rights on
	// the descriptor.
	int fd = Rtt_DescriptorOpen( ( d / "f" ).c_str(), O_RDWR, 0 );
	ASSERT_GE( fd, 0 );
	EXPECT_EQ( nullptr, Rtt_MapFile( fd, 0, 0, 0 ) ) << "length 0 maps nothing";
	// Unmapping and syncing null succeed without doing anything, so the result of a failed mapping
	// can be passed on to them.
	EXPECT_EQ( 0, Rtt_UnmapFile( nullptr, 12 ) );
	EXPECT_EQ( 0, Rtt_SyncMappedFile( nullptr, 12 ) );
	EXPECT_EQ( nullptr, Rtt_MapFile( -1, 0, 12, 0 ) ) << "a failed mapping is null";

	// With 1 as the last argument, writes to the memory reach the file. The comparison after the
	// close proves it: the first six bytes have changed and the rest have not.
	void* p = Rtt_MapFile( fd, 0, 12, 1 );
	ASSERT_NE( nullptr, p );
	EXPECT_EQ( 0, memcmp( p, "mapped bytes", 12 ) );
	memcpy( p, "MAPPED", 6 );
	EXPECT_EQ( 0, Rtt_SyncMappedFile( p, 12 ) );
	EXPECT_EQ( 0, Rtt_UnmapFile( p, 12 ) );
	EXPECT_EQ( 0, Rtt_DescriptorClose( fd ) );
	EXPECT_EQ( "MAPPED bytes", ReadText( d / "f" ) );
}

TEST( FileSystem, MappedFileStatuses )
{
	ScratchDir d;
	WriteText( d / "f", "abc" );
	WriteText( d / "empty", "" );
	// A plain open of a FIFO for reading waits until a writer appears. There is none here, so an
	// open that blocks would hang the test.
	mkfifo( ( d / "fifo" ).c_str(), 0600 );
	struct Case { std::string path; Rtt::MappedFile::Status status; };
	// An empty file and a directory can be opened but have nothing to map, which is why their
	// status differs from that of a missing file.
	const Case cases[] =
	{
		{ d / "f", Rtt::MappedFile::kMapped },
		{ d / "missing", Rtt::MappedFile::kCannotOpen },
		{ d / "empty", Rtt::MappedFile::kCannotMap },
		{ d.Path(), Rtt::MappedFile::kCannotMap },
		{ d / "fifo", Rtt::MappedFile::kCannotMap }, // refused without blocking
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.path );
		Rtt::MappedFile m;
		EXPECT_EQ( c.status, m.Open( c.path.c_str() ) );
		EXPECT_EQ( c.status == Rtt::MappedFile::kMapped, m.IsMapped() );
		// A failed Open must leave the size at 0, so code that looks only at the size sees no
		// data.
		EXPECT_EQ( c.status == Rtt::MappedFile::kMapped ? 3u : 0u, m.GetSize() );
	}
	Rtt::MappedFile m;
	ASSERT_EQ( Rtt::MappedFile::kMapped, m.Open( ( d / "f" ).c_str() ) );
	EXPECT_EQ( 0, memcmp( m.GetData(), "abc", 3 ) );
}

TEST( FileSystem, StreamWrappersForwardToTheStream )
{
	ScratchDir d;
	WriteText( d / "f", "xyz" );
	FILE* f = Rtt_FileOpen( ( d / "f" ).c_str(), "rb" );
	ASSERT_NE( nullptr, f );
	EXPECT_EQ( 'x', Rtt_FileGetChar( f ) );
	// The pushed-back character need not be the one that was read: 'q' takes the place of 'x', and
	// the read below returns "qyz".
	EXPECT_EQ( 'q', Rtt_FileUngetChar( 'q', f ) );
	char buf[4] = {};
	// Four bytes are asked for and three remain, so the read is short and sets the end-of-file
	// flag. The zeroed buffer supplies the terminator for the string comparison.
	EXPECT_EQ( 3u, Rtt_FileRead( buf, 1, 4, f ) );
	EXPECT_STREQ( "qyz", buf );
	EXPECT_NE( 0, Rtt_FileEnd( f ) );
	// Clearing resets the flag but does not move the position, so the seek and tell checks start
	// from a stream without a pending end of file.
	Rtt_FileClearError( f );
	EXPECT_EQ( 0, Rtt_FileEnd( f ) );
	EXPECT_EQ( 0, Rtt_FileSeek( f, 1, SEEK_SET ) );
	EXPECT_EQ( 1, Rtt_FileTell( f ) );
	Rtt_FileRewind( f );
	EXPECT_EQ( 0, Rtt_FileTell( f ) );
	EXPECT_EQ( 0, Rtt_FileError( f ) );
	EXPECT_EQ( 0, Rtt_FileClose( f ) );
	EXPECT_EQ( nullptr, Rtt_FileOpen( ( d / "none" ).c_str(), "rb" ) );

	struct stat s;
	ASSERT_EQ( 0, symlink( ( d / "f" ).c_str(), ( d / "l" ).c_str() ) );
	// The status describes the link itself and not the file it points to, or S_ISLNK would be
	// false.
	EXPECT_EQ( 0, Rtt_LinkStatus( ( d / "l" ).c_str(), &s ) );
	EXPECT_TRUE( S_ISLNK( s.st_mode ) );
}
