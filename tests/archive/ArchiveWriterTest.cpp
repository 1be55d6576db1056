// The archive writer's field encoding and its refusal of a file whose size changed.
#include "Archive/Rtt_ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

// Runs body with a writer over a memory stream and answers what it wrote.
template <typename F>
std::string Written( F body )
{
	char* buffer = nullptr;
	size_t size = 0;
	FILE* out = open_memstream( &buffer, &size );
	Rtt::ArchiveWriter w( out );
	body( w );
	// This is also checked when WriteFile refuses a source, so a refusal must show in its return
	// value and not as a stream error.
	EXPECT_TRUE( w.IsGood() );
	// open_memstream brings buffer and size up to date only on a flush or close, so the stream
	// must be closed before they are read. The buffer then belongs to this function, which frees
	// it.
	fclose( out );
	std::string s( buffer, size );
	free( buffer );
	return s;
}

FILE* Source( const std::string& content )
{
	FILE* f = tmpfile();
	fwrite( content.data(), 1, content.size(), f );
	// Without the rewind, reading would start at the end of what was just written.
	rewind( f );
	return f;
}

} // namespace

TEST( ArchiveWriter, WritesLittleEndianFieldsAndPaddedNames )
{
	EXPECT_EQ( std::string( "\x78\x56\x34\x12", 4 ), Written( []( Rtt::ArchiveWriter& w ) { w.WriteU32( 0x12345678 ); } ) );
	EXPECT_EQ( std::string( "\xff\xff\xff\xff\x00\x00\x00\x00", 8 ),
		Written( []( Rtt::ArchiveWriter& w ) { w.WriteTagAndLength( 0xFFFFFFFF, 0 ); } ) );

	struct Case { std::string name; std::string bytes; };
	// At least one NUL follows a name, so "abcd" grows to 8 bytes and the empty name still takes
	// 4.
	const Case cases[] =
	{
		{ "", std::string( "\0\0\0\0" "\0\0\0\0", 8 ) },
		{ "abc", std::string( "\3\0\0\0" "abc\0", 8 ) },
		{ "abcd", std::string( "\4\0\0\0" "abcd\0\0\0\0", 12 ) },
		{ "abcde", std::string( "\5\0\0\0" "abcde\0\0\0", 12 ) },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( c.bytes, Written( [&c]( Rtt::ArchiveWriter& w ) { w.WriteName( c.name.c_str(), (uint32_t)c.name.size() ); } ) );
	}
}

TEST( ArchiveWriter, CopiesAFileOfTheExpectedSizeWithPadding )
{
	struct Case { std::string content; int64_t padded; };
	// Unlike names, contents are only rounded up to a multiple of 4: "abcd" gets no padding and
	// "hello" gets three zeros.
	const Case cases[] = { { "", 0 }, { "a", 4 }, { "abcd", 4 }, { "hello", 8 }, { std::string( 40000, 'q' ), 40000 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.content.size() );
		// Neither a possible size nor the failure value -1, so a result that was never set fails
		// the check.
		int64_t result = -2;
		FILE* f = Source( c.content );
		std::string out = Written( [&]( Rtt::ArchiveWriter& w ) { result = w.WriteFile( f, (uint32_t)c.content.size() ); } );
		fclose( f );
		EXPECT_EQ( c.padded, result );
		EXPECT_EQ( c.content + std::string( (size_t)c.padded - c.content.size(), '\0' ), out );
	}
}

TEST( ArchiveWriter, RefusesAFileWhoseSizeChanged )
{
	struct Case { const char* content; uint32_t size; };
	// Both directions count: a source that ends early, and one with bytes left over, even when the
	// expected size is 0.
	const Case cases[] = { { "hello", 4 }, { "hello", 6 }, { "", 1 }, { "x", 0 }, { "hello", 100000 } };
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( std::string( c.content ) + " as " + std::to_string( c.size ) );
		int64_t result = 0;
		FILE* f = Source( c.content );
		Written( [&]( Rtt::ArchiveWriter& w ) { result = w.WriteFile( f, c.size ); } );
		fclose( f );
		EXPECT_EQ( -1, result );
	}
}
