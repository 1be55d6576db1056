// Outlines of the opaque pixels of bitmap regions: the traced corners, the simplification,
// islands, regions at and beyond the bitmap's edges, and pixel layouts of other widths.
#include "Display/Paths/Rtt_OutlineTracer.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <vector>

using namespace Rtt;

namespace
{

// A bitmap drawn as text: '#' opaque, anything else transparent; bytesPerPixel bytes per
// pixel with alpha in alphaByte, rows padded to rowPadding extra bytes.
struct TestBitmap
{
	std::vector< U8 > bytes;
	OutlineBitmap bitmap;

	TestBitmap( const std::vector< std::string >& rows, size_t bytesPerPixel = 4, int alphaByte = 3, size_t rowPadding = 0 )
	{
		const U32 width = rows.empty() ? 0 : (U32)rows[0].size();
		const size_t rowBytes = width * bytesPerPixel + rowPadding;
		bytes.assign( rowBytes * rows.size(), 0x7F ); // colour bytes are never read as alpha
		for ( size_t y = 0; y < rows.size(); y++ )
		{
			for ( size_t x = 0; x < width; x++ )
			{
				U8* pixel = &bytes[y * rowBytes + x * bytesPerPixel];
				if ( alphaByte >= 0 ) { pixel[alphaByte] = ( '#' == rows[y][x] ) ? 0xFF : 0; }
			}
		}
		bitmap = { bytes.data(), width, (U32)rows.size(), bytesPerPixel, rowBytes, alphaByte };
	}
};

std::string
Text( const std::vector< Vertex2 >& points )
{
	std::string s;
	for ( const Vertex2& p : points )
	{
		s += ( s.empty() ? "" : " " ) + std::to_string( (int)p.x ) + "," + std::to_string( (int)p.y );
	}
	return s;
}

} // namespace

TEST( OutlineTracer, TracesTheFirstIslandWithinTheRegion )
{
	struct Case
	{
		const char* name;
		std::vector< std::string > rows;
		S32 x0, y0, width, height;
		float tolerance;
		const char* expected;
	};
	const Case cases[] =
	{
		{ "transparent", { "....", "...." }, 0, 0, 4, 2, 1, "" },
		{ "single pixel, tolerance 1", { "#...", "...." }, 0, 0, 4, 2, 1, "1,0 0,0" },
		// Below 1 nothing is dropped: the walk's corners come back reversed.
		{ "single pixel, tolerance 0", { "#...", "...." }, 0, 0, 4, 2, 0, "1,0 1,1 0,1 0,0" },
		// The walk's last corner (1, 0) ends the list before simplification and always stays.
		{ "full region closed by the pad", { "##", "##" }, 0, 0, 2, 2, 0, "1,0 2,0 2,2 0,2 0,0" },
		{ "only the first island", { "#..#", "...." }, 0, 0, 4, 2, 0, "1,0 1,1 0,1 0,0" },
		{ "second island found from its region", { "#..#", "...." }, 2, 0, 2, 2, 0, "2,0 2,1 1,1 1,0" },
		{ "region clipped at the right", { "...#" }, 2, 0, 10, 10, 0, "2,0 2,1 1,1 1,0" },
		{ "region clipped at the left", { "#..." }, -2, 0, 3, 1, 0, "1,0 1,1 0,1 0,0" },
		{ "region outside the bitmap", { "####" }, 5, 0, 3, 1, 0, "" },
		{ "empty region", { "####" }, 0, 0, 0, 1, 0, "" },
		// A 3 x 3 block with a notch: the notch corners go with tolerance 0 only.
		{ "notched block", { "##.", "###", "###" }, 0, 0, 3, 3, 0, "1,0 2,0 2,1 3,1 3,3 0,3 0,0" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TestBitmap b( c.rows );
		EXPECT_EQ( c.expected, Text( OutlineTracer( b.bitmap, c.x0, c.y0, c.width, c.height, c.tolerance ) ) );
	}
}

TEST( OutlineTracer, ReadsAlphaWherePixelsOfTheFormatKeepIt )
{
	const std::vector< std::string > rows = { "...", ".#.", "..." };
	const char* const kCentre = "2,1 2,2 1,2 1,1";
	struct Case { const char* name; size_t bytesPerPixel; int alphaByte; size_t rowPadding; const char* expected; };
	const Case cases[] =
	{
		{ "four bytes, alpha last", 4, 3, 0, kCentre },
		{ "four bytes, alpha first", 4, 0, 0, kCentre },
		{ "one byte, padded rows", 1, 0, 1, kCentre },
		{ "no alpha: every pixel is opaque", 3, -1, 3, "1,0 3,0 3,3 0,3 0,0" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		TestBitmap b( rows, c.bytesPerPixel, c.alphaByte < 0 ? 0 : c.alphaByte, c.rowPadding );
		b.bitmap.alphaByte = c.alphaByte;
		EXPECT_EQ( c.expected, Text( OutlineTracer( b.bitmap, 0, 0, 3, 3, 0 ) ) );
	}

	// Nothing to read, or a layout that cannot hold the pixels, gives no outline.
	TestBitmap b( rows );
	OutlineBitmap none = b.bitmap;
	none.pixels = nullptr;
	EXPECT_TRUE( OutlineTracer( none, 0, 0, 3, 3, 1 ).empty() );
	OutlineBitmap shortRows = b.bitmap;
	shortRows.rowBytes = 8;
	EXPECT_TRUE( OutlineTracer( shortRows, 0, 0, 3, 3, 1 ).empty() );
	OutlineBitmap alphaOutside = b.bitmap;
	alphaOutside.alphaByte = 4;
	EXPECT_TRUE( OutlineTracer( alphaOutside, 0, 0, 3, 3, 1 ).empty() );
}

TEST( OutlineTracer, SimplifyKeepsTheFarthestPoints )
{
	struct Case { const char* name; std::vector< Vertex2 > points; float tolerance; const char* expected; };
	const Case cases[] =
	{
		{ "two points are copied", { { 0, 0 }, { 5, 5 } }, 1, "0,0 5,5" },
		{ "near a line", { { 0, 0 }, { 1, 1 }, { 2, 0 }, { 4, 0 } }, 1, "0,0 4,0" },
		{ "beyond the tolerance", { { 0, 0 }, { 1, 3 }, { 2, 0 }, { 4, 0 } }, 1, "0,0 1,3 2,0 4,0" },
		// On a vertical line the distance is the x difference.
		{ "vertical ends", { { 0, 0 }, { 2, 2 }, { 0, 4 } }, 1, "0,0 2,2 0,4" },
		// Equal distances: the earlier point splits first; both stay.
		{ "equal distances", { { 0, 0 }, { 1, 2 }, { 2, 0 }, { 3, 2 }, { 4, 0 } }, 1, "0,0 1,2 2,0 3,2 4,0" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( c.expected, Text( OutlineSimplify( c.points, c.tolerance ) ) );
	}

	// A long staircase is simplified without recursion running out of stack.
	std::vector< Vertex2 > stairs;
	for ( int i = 0; i < 200000; i++ ) { stairs.push_back( Vertex2{ float( i / 2 + i % 2 ), float( i / 2 ) } ); }
	EXPECT_EQ( 2u, OutlineSimplify( stairs, 1 ).size() );

	// A zigzag of shrinking teeth, whose every split peels off one point (quadratic work in
	// one piece), keeps every point and takes well under a second.
	std::vector< Vertex2 > zigzag;
	const int n = 100000;
	for ( int i = 0; i < n; i++ ) { zigzag.push_back( Vertex2{ float( i ), float( ( i % 2 ? -1 : 1 ) * ( n - i ) ) } ); }
	const auto started = std::chrono::steady_clock::now();
	EXPECT_EQ( (size_t)n, OutlineSimplify( zigzag, 1 ).size() );
	EXPECT_LT( std::chrono::steady_clock::now() - started, std::chrono::seconds( 5 ) );
}
