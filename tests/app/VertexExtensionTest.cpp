// Vertex extensions end to end: a game defines extensions with graphics.defineVertexExtension,
// binds them to the fills of shapes and the stroke of a line, and writes per-vertex and
// per-instance values through obj.fillExtendedData and line.extendedData. What it prints
// (definitions and their refusals, attribute details, instance counts, the bounds of the
// data sized to each geometry, the warnings of misuse, and a removed shape's proxy) is
// compared with its expected log. The stock program draws no extension attribute, so the
// frame only shows that shapes with bound extensions still draw as before.
#include "ProgramRunner.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ProgramRunner::ReadText;
using ProgramRunner::Result;

// "r,g,b" of the pixel at (x, y) of a PNG file, or "outside".
std::string
PixelAt( const std::string& path, unsigned x, unsigned y )
{
	std::string bytes = ReadText( path );
	Rtt::HostImage::Pixels pixels;
	std::string error;
	if ( ! Rtt::HostImage::Decode( bytes.data(), bytes.size(), 0, 0, pixels, error ) ) { return "undecodable: " + error; }
	if ( x >= pixels.width || y >= pixels.height || pixels.channels < 3 ) { return "outside"; }
	const unsigned char* p = pixels.data.get() + ( (size_t)y * pixels.width + x ) * pixels.channels;
	return std::to_string( p[0] ) + "," + std::to_string( p[1] ) + "," + std::to_string( p[2] );
}

class VertexExtension : public ProgramRunner::LumoraProgram
{
};

TEST_F( VertexExtension, GameDefinesBindsAndWritesExtensions )
{
	const std::string game = ProgramRunner::kGames + "vertexextension";
	const std::string first = Path( "first.png" ), last = Path( "last.png" );
	Result r = Lumora( { "--headless", "--frames", "12", "--capture", "1:" + first, "--capture", "12:" + last, game } );
	ASSERT_EQ( 0, r.status ) << r.err;
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "vertexextension.log" ), r.out );
	EXPECT_EQ( "", r.err );

	struct Probe { const char* what; unsigned x, y; const char* first; const char* last; } probes[] =
	{
		{ "square with a per-vertex extension, removed later", 40, 40, "255,0,0", "0,0,0" },
		{ "circle with a per-vertex extension", 120, 40, "0,255,0", "0,255,0" },
		{ "square drawn as two instances", 200, 40, "0,0,255", "0,0,255" },
		{ "line", 60, 100, "255,255,255", "255,255,255" },
		{ "appended line segment", 130, 100, "255,255,255", "255,255,255" },
		{ "beyond the line", 150, 100, "0,0,0", "0,0,0" },
	};
	for ( const Probe& p : probes )
	{
		SCOPED_TRACE( p.what );
		EXPECT_EQ( p.first, PixelAt( first, p.x, p.y ) );
		EXPECT_EQ( p.last, PixelAt( last, p.x, p.y ) );
	}
}

} // namespace
