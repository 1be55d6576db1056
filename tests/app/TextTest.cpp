// Text end to end: games make text objects, wrapped and aligned texts, texts in other
// scripts, embossed text, fonts shipped with the game and font metrics; what they print and
// the frames lumora saves are checked against the fonts' own measures and pixel by pixel.
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using ::testing::HasSubstr;
using ::testing::Not;
using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;
using ProgramRunner::WriteText;

const char kSystemFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kMonoFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// "name<TAB>v1<TAB>v2..." lines as numbers by name.
std::map< std::string, std::vector< double > >
ReadValues( const std::string& out )
{
	std::map< std::string, std::vector< double > > values;
	std::istringstream lines( out );
	std::string line;
	while ( std::getline( lines, line ) )
	{
		std::istringstream fields( line );
		std::string name, field;
		if ( ! std::getline( fields, name, '\t' ) ) { continue; }
		std::vector< double >& v = values[name];
		while ( std::getline( fields, field, '\t' ) ) { v.push_back( atof( field.c_str() ) ); }
	}
	return values;
}

struct Pixel
{
	int r, g, b;
	bool Lit() const { return r || g || b; }
};

Pixel
At( const Frame& f, int x, int y )
{
	const unsigned char* p = &f.pixels[( (size_t)y * f.width + x ) * f.channels];
	return Pixel{ p[0], p[1], p[2] };
}

// Rows and columns of lit pixels in a region.
struct Ink
{
	int count = 0;
	double sumX = 0, sumY = 0;
	int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
	// Runs of rows with ink: (first row, last row) and each run's column extent.
	struct Band { int y0, y1, minX, maxX; };
	std::vector< Band > bands;
};

template < typename Test >
Ink
FindInk( const Frame& f, int x0, int y0, int x1, int y1, Test test )
{
	Ink ink;
	bool inBand = false;
	for ( int y = std::max( 0, y0 ); y < y1 && y < (int)f.height; y++ )
	{
		bool rowLit = false;
		for ( int x = std::max( 0, x0 ); x < x1 && x < (int)f.width; x++ )
		{
			if ( ! test( At( f, x, y ) ) ) { continue; }
			rowLit = true;
			ink.count++;
			ink.sumX += x;
			ink.sumY += y;
			ink.minX = std::min( ink.minX, x );
			ink.maxX = std::max( ink.maxX, x );
			ink.minY = std::min( ink.minY, y );
			ink.maxY = std::max( ink.maxY, y );
			if ( ! inBand ) { ink.bands.push_back( Ink::Band{ y, y, x, x } ); inBand = true; }
			Ink::Band& b = ink.bands.back();
			b.y1 = y;
			b.minX = std::min( b.minX, x );
			b.maxX = std::max( b.maxX, x );
		}
		if ( ! rowLit ) { inBand = false; }
	}
	return ink;
}

bool Lit( const Pixel& p ) { return p.Lit(); }

class Text : public ProgramRunner::LumoraProgram
{
	protected:
		std::string Copy( const std::string& from, const std::string& to ) const
		{
			std::string command = "cp -R '" + from + "' '" + to + "'";
			EXPECT_EQ( 0, system( command.c_str() ) );
			return to;
		}
};

TEST_F( Text, ObjectsDrawTheirLettersInTheirBoundsWithTheirBoxesAndAlignments )
{
	const std::string png = Path( "text.png" ), movedPng = Path( "moved.png" );
	Result r = Lumora( { "--headless", "--frames", "3", "--size", "320x480", "--capture", "1:" + png,
		"--capture", "3:" + movedPng, ProgramRunner::kGames + "text" } );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	auto v = ReadValues( r.out );
	const Frame frame = Decode( png );
	const Frame& f = frame;
	ASSERT_EQ( 320u, f.width );

	// The red line: lit pixels only inside its bounds, and only red.
	{
		const std::vector< double >& b = v["hello"];
		ASSERT_EQ( 4u, b.size() );
		Ink all = FindInk( f, 0, 0, 190, 55, Lit );
		EXPECT_GT( all.count, 100 );
		EXPECT_GE( all.minX, b[0] );
		EXPECT_GE( all.minY, b[1] );
		EXPECT_LT( all.maxX, b[2] );
		EXPECT_LT( all.maxY, b[3] );
		Ink notRed = FindInk( f, 0, 0, 190, 55, []( const Pixel& p ) { return p.g || p.b; } );
		EXPECT_EQ( 0, notRed.count );
		Ink full = FindInk( f, 0, 0, 190, 55, []( const Pixel& p ) { return 255 == p.r; } );
		EXPECT_GT( full.count, 0 ) << "covered pixels show the fill colour itself";
	}

	// Wrapped at spaces into two lines in a 120-wide box, then aligned within it.
	{
		const std::vector< double >& line = v["firstline"];
		Ink first = FindInk( f, 0, (int)line[1], 320, (int)line[3], Lit );
		ASSERT_EQ( 1u, first.bands.size() );
		for ( const char* name : { "wrap_left", "wrap_center", "wrap_right" } )
		{
			SCOPED_TRACE( name );
			const std::vector< double >& b = v[name];
			ASSERT_EQ( 4u, b.size() );
			EXPECT_EQ( 120.0, b[2] - b[0] ) << "the box width, a multiple of 4";
			Ink ink = FindInk( f, 0, (int)b[1], 320, (int)b[3], Lit );
			ASSERT_EQ( 2u, ink.bands.size() ) << "two lines";
			for ( const Ink::Band& band : ink.bands )
			{
				const double left = band.minX - b[0], right = b[2] - 1 - band.maxX;
				if ( std::string( "wrap_left" ) == name ) { EXPECT_LE( left, 2.0 ); }
				if ( std::string( "wrap_right" ) == name ) { EXPECT_LE( right, 2.0 ); }
				if ( std::string( "wrap_center" ) == name ) { EXPECT_NEAR( left, right, 2.0 ); }
				EXPECT_GT( left + right, 10.0 ) << "each line is narrower than the box";
			}
			// The first line is "aaa bbb": its ink spans what that text alone spans (within
			// a pixel of filtering).
			EXPECT_NEAR( first.maxX - first.minX, ink.bands[0].maxX - ink.bands[0].minX, 1 );
			if ( std::string( "wrap_left" ) == name ) { EXPECT_NEAR( first.minX, ink.bands[0].minX, 1 ); }
		}
	}

	EXPECT_EQ( std::vector< double >{ 104 }, v["box101"] );

	// Accented Latin, Greek and Arabic: drawn, and as wide as their letters make them.
	{
		struct Case { const char* name; int letters; };
		const Case cases[] = { { "latin", 11 }, { "plain", 11 }, { "greek", 14 }, { "arabic", 13 } };
		for ( const Case& c : cases )
		{
			SCOPED_TRACE( c.name );
			const std::vector< double >& b = v[c.name];
			ASSERT_EQ( 4u, b.size() );
			const double width = b[2] - b[0];
			EXPECT_GE( width, c.letters * 0.3 * 20 );
			EXPECT_LE( width, c.letters * 0.8 * 20 );
			Ink blue = FindInk( f, (int)b[0], (int)b[1], (int)b[2], (int)b[3], []( const Pixel& p ) { return p.b && ! p.r && ! p.g; } );
			EXPECT_GT( blue.count, 50 );
		}
		EXPECT_EQ( v["plain"][2], v["latin"][2] ) << "accents take no room of their own";
		EXPECT_GT( v["greek"][2], v["latin"][2] );
	}

	// The emboss: a blue highlight down-right of a yellow shadow, around a black text; and
	// so again after the text moved.
	const Frame moved = Decode( movedPng );
	ASSERT_EQ( f.pixels.size(), moved.pixels.size() );
	for ( const char* name : { "emboss", "emboss_moved" } )
	{
		SCOPED_TRACE( name );
		const Frame& f = std::string( "emboss" ) == name ? frame : moved;
		const std::vector< double >& b = v[name];
		ASSERT_EQ( 4u, b.size() );
		Ink elsewhere = FindInk( f, (int)b[0] - 2, (int)b[1] - 70, (int)b[2] + 2, (int)b[1] - 20, Lit );
		EXPECT_EQ( 0, elsewhere.count ) << "nothing is left where the text was";
		Ink blue = FindInk( f, (int)b[0] - 2, (int)b[1] - 2, (int)b[2] + 2, (int)b[3] + 2,
			[]( const Pixel& p ) { return p.b > 64 && ! p.r && ! p.g; } );
		Ink yellow = FindInk( f, (int)b[0] - 2, (int)b[1] - 2, (int)b[2] + 2, (int)b[3] + 2,
			[]( const Pixel& p ) { return p.r > 64 && p.g > 64 && ! p.b; } );
		EXPECT_GT( blue.count, 10 );
		EXPECT_GT( yellow.count, 10 );
		ASSERT_TRUE( blue.count > 0 && yellow.count > 0 );
		EXPECT_GT( blue.sumX / blue.count, yellow.sumX / yellow.count ) << "the highlight lies right of the shadow";
		EXPECT_GT( blue.sumY / blue.count, yellow.sumY / yellow.count ) << "and below it";
	}

	// Sizes that are no size give the standard size.
	EXPECT_EQ( std::vector< double >{ 17 }, v["size0"] );
	EXPECT_EQ( std::vector< double >{ 17 }, v["size-5"] );
	EXPECT_EQ( std::vector< double >{ 17 }, v["sizenan"] );
	EXPECT_EQ( std::vector< double >{ 30 }, v["size30"] );

	// Invalid UTF-8 draws as the same text with replacement marks in place.
	ASSERT_EQ( 2u, v["badutf8"].size() );
	EXPECT_GT( v["badutf8"][0], 0 );
	EXPECT_EQ( v["badutf8"][1], v["badutf8"][0] );

	// Too wide for a texture: cut to the largest one, with a warning.
	EXPECT_THAT( r.out, HasSubstr( "lumora: WARNING: The text object containing the following text will not render correctly "
		"because the width (100000) exceeds max texture dimensions (" ) );
	ASSERT_EQ( 1u, v["huge"].size() );
	EXPECT_THAT( r.out, HasSubstr( "exceeds max texture dimensions (" + std::to_string( (long)v["huge"][0] ) + "): x" ) );

	// Metrics of the system font at 20, from the font file's own numbers.
	{
		FT_Library library;
		ASSERT_EQ( 0, FT_Init_FreeType( &library ) );
		FT_Face face;
		ASSERT_EQ( 0, FT_New_Face( library, kSystemFontFile, 0, &face ) );
		const double scale = 20.0 / face->units_per_EM;
		const std::vector< double >& m = v["metrics"];
		ASSERT_EQ( 4u, m.size() );
		EXPECT_NEAR( face->ascender * scale, m[0], 1e-3 );
		EXPECT_NEAR( face->descender * scale, m[1], 1e-3 );
		EXPECT_NEAR( face->height * scale, m[3], 1e-3 );
		EXPECT_NEAR( m[0] - m[1] + m[2], m[3], 1e-3 ) << "height = ascent - descent + leading";
		FT_Done_Face( face );
		FT_Done_FreeType( library );
	}

	// A missing font: the warning, and the system font's measure.
	EXPECT_THAT( r.out, HasSubstr( "lumora: WARNING: The font (NoSuchFontAnywhere) could not be found. Using system font instead.\n" ) );
	ASSERT_EQ( 2u, v["fallback"].size() );
	EXPECT_EQ( v["fallback"][1], v["fallback"][0] );
	EXPECT_EQ( std::vector< double >{ 1 }, v["fontnames"] );
}

TEST_F( Text, HalfAContentUnitPerPixelRasterisesAtTwiceTheSize )
{
	// A 16-unit text at 0.5 units per pixel, and a 32-pixel text at 1: the same picture.
	const std::string scaled = Path( "scaled.png" ), unscaled = Path( "unscaled.png" );
	Result rs = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--capture", "1:" + scaled,
		ProgramRunner::kGames + "textscaled" } );
	ASSERT_EQ( 0, rs.status ) << rs.out << rs.err;
	Result ru = Lumora( { "--headless", "--frames", "2", "--size", "320x480", "--capture", "1:" + unscaled,
		ProgramRunner::kGames + "textunscaled" } );
	ASSERT_EQ( 0, ru.status ) << ru.out << ru.err;

	auto vs = ReadValues( rs.out ), vu = ReadValues( ru.out );
	EXPECT_EQ( std::vector< double >{ 16 }, vs["size"] );
	ASSERT_EQ( 1u, vu["width"].size() );
	EXPECT_EQ( std::vector< double >{ vu["width"][0] / 2 }, vs["width"] ) << "the mask's pixels in content units";

	const Frame a = Decode( scaled ), b = Decode( unscaled );
	ASSERT_EQ( a.pixels.size(), b.pixels.size() );
	Ink ink = FindInk( a, 0, 0, 320, 480, Lit );
	EXPECT_GT( ink.count, 200 );
	int differing = 0;
	for ( size_t i = 0; i < a.pixels.size(); i++ ) { differing += a.pixels[i] != b.pixels[i]; }
	EXPECT_EQ( 0, differing );

	// getFontMetrics asks for the font at its size in pixels and answers content units.
	FT_Library library;
	ASSERT_EQ( 0, FT_Init_FreeType( &library ) );
	FT_Face face;
	ASSERT_EQ( 0, FT_New_Face( library, kSystemFontFile, 0, &face ) );
	ASSERT_EQ( 4u, vs["metrics"].size() );
	EXPECT_NEAR( face->ascender * 20.0 / face->units_per_EM, vs["metrics"][0], 1e-3 );
	FT_Done_Face( face );
	FT_Done_FreeType( library );
}

// zoomStretch scales the two axes apart: a text keeps its content size whatever the window's
// shape (320x480 as the content, twice as wide, twice as tall) and after resizes that change
// one scale or the other, and the window stretches its letters as it stretches the rest.
TEST_F( Text, ZoomStretchTextKeepsItsContentSizeWhateverTheWindowsShape )
{
	const std::string game = MakeDir( "game" );
	WriteText( game + "/config.lua", "application = { content = { width = 320, height = 480, scale = 'zoomStretch' } }\n" );
	WriteText( game + "/main.lua", R"(
		display.setDefault( 'background', 0 )
		local t = display.newText{ text = "Wide", x = 0, y = 0, fontSize = 24 }
		t.anchorX, t.anchorY = 0, 0
		t.x, t.y = 10, 10
		local function show( when )
			local b = t.contentBounds
			print( when, t.width, t.height, b.xMax - b.xMin, b.yMax - b.yMin )
		end
		show( "made" )
		Runtime:addEventListener( "resize", function()
			show( "resized " .. display.pixelWidth .. "x" .. display.pixelHeight )
		end )
	)" );
	struct Shape
	{
		const char* size;
		double xScale, yScale; // pixels per content unit
	};
	const Shape shapes[] = { { "320x480", 1, 1 }, { "640x480", 2, 1 }, { "320x960", 1, 2 } };
	std::vector< double > size; // width and height at 320x480
	Ink ink320;
	for ( const Shape& shape : shapes )
	{
		SCOPED_TRACE( shape.size );
		const std::string png = Path( std::string( shape.size ) + ".png" );
		Result r = Lumora( { "--headless", "--frames", "2", "--size", shape.size, "--capture", "1:" + png, game } );
		ASSERT_EQ( 0, r.status ) << r.out << r.err;
		std::vector< double > made = ReadValues( r.out )["made"];
		ASSERT_EQ( 4u, made.size() ) << r.out;
		if ( size.empty() )
		{
			size = made;
			EXPECT_NEAR( 28.0, size[1], 2.0 ) << "a size-24 text's line";
		}
		for ( size_t i = 0; i < 4; i++ ) { EXPECT_NEAR( size[i % 2], made[i], 1.0 ) << "value " << i; }
		// The letters are stretched with the content: their ink spans scale by the axes'.
		const Ink ink = FindInk( Decode( png ), 0, 0, 640, 960, Lit );
		ASSERT_GT( ink.count, 50 );
		if ( 1 == shape.xScale && 1 == shape.yScale ) { ink320 = ink; }
		EXPECT_NEAR( ( ink320.maxX - ink320.minX + 1 ) * shape.xScale, ink.maxX - ink.minX + 1, 3.0 );
		EXPECT_NEAR( ( ink320.maxY - ink320.minY + 1 ) * shape.yScale, ink.maxY - ink.minY + 1, 3.0 );
	}

	// Resizes that change only the vertical scale, then only the horizontal one, then both.
	WriteText( Path( "resize.jsonl" ),
		"{\"frame\":2,\"type\":\"window\",\"event\":\"resize\",\"width\":320,\"height\":960}\n"
		"{\"frame\":4,\"type\":\"window\",\"event\":\"resize\",\"width\":640,\"height\":960}\n"
		"{\"frame\":6,\"type\":\"window\",\"event\":\"resize\",\"width\":640,\"height\":480}\n"
		"{\"frame\":8,\"type\":\"window\",\"event\":\"resize\",\"width\":320,\"height\":480}\n" );
	Result r = Lumora( { "--headless", "--frames", "10", "--size", "320x480", "--script", Path( "resize.jsonl" ), game } );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	auto values = ReadValues( r.out );
	for ( const char* when : { "resized 320x960", "resized 640x960", "resized 640x480", "resized 320x480" } )
	{
		SCOPED_TRACE( when );
		const std::vector< double >& v = values[when];
		ASSERT_EQ( 4u, v.size() ) << r.out;
		for ( size_t i = 0; i < 4; i++ ) { EXPECT_NEAR( size[i % 2], v[i], 1.0 ) << "value " << i; }
	}
}

// A copy of a font file under names of its own, so that no installed font answers them.
std::string
RenamedFont( const std::string& bytes )
{
	std::string out = bytes;
	const std::pair< std::string, std::string > renames[] = {
		{ "DejaVuSansMono", "LumoraTestMono" },
		{ "DejaVu Sans Mono", "Lumora Test Mono" },
	};
	for ( const auto& rename : renames )
	{
		for ( int wide = 0; wide < 2; wide++ )
		{
			std::string from, to;
			for ( size_t i = 0; i < rename.first.size(); i++ )
			{
				if ( wide ) { from += '\0'; to += '\0'; }
				from += rename.first[i];
				to += rename.second[i];
			}
			for ( size_t at = out.find( from ); at != std::string::npos; at = out.find( from, at + 1 ) )
			{
				out.replace( at, to.size(), to );
			}
		}
	}
	return out;
}

TEST_F( Text, AFontShippedWithTheGameIsFoundByItsNameAndItsFileName )
{
	const std::string bytes = ReadText( kMonoFontFile );
	ASSERT_FALSE( bytes.empty() ) << kMonoFontFile;
	const std::string game = MakeDir( "game" );
	WriteText( game + "/lumoratest.ttf", RenamedFont( bytes ) );
	// Equal widths of narrow and wide letters tell the monospaced font from the system font.
	WriteText( game + "/main.lua",
		"local function widths( font )\n"
		"  local narrow = display.newText( 'iiiiiiii', -200, -200, font, 20 ).width\n"
		"  local wide = display.newText( 'MMMMMMMM', -200, -200, font, 20 ).width\n"
		"  return narrow, wide\n"
		"end\n"
		"for _, name in ipairs{ 'LumoraTestMono', 'Lumora Test Mono', 'lumoratest', 'lumoratest.ttf' } do\n"
		"  print( name, widths( native.newFont( name, 20 ) ) )\n"
		"end\n"
		"print( 'system', widths( native.systemFont ) )\n"
		"print( 'newText', display.newText{ text = 'iiiiiiii', font = 'LumoraTestMono', fontSize = 20 }.width )\n" );

	Result r = Lumora( { "--headless", "--frames", "1", game } );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "could not be found" ) ) );
	auto v = ReadValues( r.out );
	ASSERT_EQ( 2u, v["system"].size() );
	EXPECT_LT( v["system"][0], v["system"][1] ) << "the system font is proportional";
	for ( const char* name : { "LumoraTestMono", "Lumora Test Mono", "lumoratest", "lumoratest.ttf" } )
	{
		SCOPED_TRACE( name );
		ASSERT_EQ( 2u, v[name].size() );
		EXPECT_EQ( v[name][0], v[name][1] );
		EXPECT_EQ( v["LumoraTestMono"][0], v[name][0] );
	}
	EXPECT_EQ( std::vector< double >{ v["LumoraTestMono"][0] }, v["newText"] );
}


// ----------------------------------------------------------------------------
// Lines in every script: mixed directions, characters the font lacks, tabs and returns.
// ----------------------------------------------------------------------------

// The coverage (red channel) of a frame's rectangle.
struct Patch
{
	int width = 0, height = 0;
	std::vector< int > v;
	int At( int x, int y ) const { return v[(size_t)y * width + x]; }
	long Sum() const { long s = 0; for ( int c : v ) { s += c; } return s; }
};

Patch
Cut( const Frame& f, int x0, int y0, int x1, int y1 )
{
	Patch p;
	p.width = std::max( 0, x1 - x0 );
	p.height = std::max( 0, y1 - y0 );
	p.v.assign( (size_t)p.width * p.height, 0 );
	for ( int y = 0; y < p.height; y++ )
	{
		for ( int x = 0; x < p.width; x++ )
		{
			const int fx = x0 + x, fy = y0 + y;
			if ( fx >= 0 && fy >= 0 && fx < (int)f.width && fy < (int)f.height ) { p.v[(size_t)y * p.width + x] = At( f, fx, fy ).r; }
		}
	}
	return p;
}

// Where the patch best matches the frame with its top left corner at x in [x0, x1 - width]
// and y in [y0, y1]: the differences in coverage over the patch's own, 0 for the same
// pixels; bestX receives the column.
double
BestMatch( const Frame& f, const Patch& p, int x0, int x1, int y0, int y1, int& bestX )
{
	double best = 1e9;
	const double sum = std::max( 1L, p.Sum() );
	for ( int x = x0; x + p.width <= x1; x++ )
	{
		for ( int y = y0; y <= y1; y++ )
		{
			const Patch q = Cut( f, x, y, x + p.width, y + p.height );
			long diff = 0;
			for ( size_t k = 0; k < p.v.size(); k++ ) { diff += std::abs( p.v[k] - q.v[k] ); }
			if ( diff / sum < best ) { best = diff / sum; bestX = x; }
		}
	}
	return best;
}

// The name of an installed family that has the character (through fontconfig).
std::string
FamilyWith( FcChar32 c )
{
	std::string family;
	FcPattern* pattern = FcPatternCreate();
	FcCharSet* set = FcCharSetCreate();
	FcCharSetAddChar( set, c );
	FcPatternAddCharSet( pattern, FC_CHARSET, set );
	FcObjectSet* objects = FcObjectSetBuild( FC_FAMILY, (char*)nullptr );
	FcFontSet* fonts = FcFontList( nullptr, pattern, objects );
	FcChar8* name = nullptr;
	if ( fonts && fonts->nfont > 0 && FcResultMatch == FcPatternGetString( fonts->fonts[0], FC_FAMILY, 0, &name ) )
	{
		family = reinterpret_cast< const char* >( name );
	}
	if ( fonts ) { FcFontSetDestroy( fonts ); }
	FcObjectSetDestroy( objects );
	FcCharSetDestroy( set );
	FcPatternDestroy( pattern );
	FcFini();
	return family;
}

TEST_F( Text, LinesInEveryScriptDrawInVisualOrderWithFallbackFontsTabsAndReturns )
{
	const std::string cjkFamily = FamilyWith( 0x4F60 );
	ASSERT_FALSE( cjkFamily.empty() ) << "no installed font draws Chinese (scripts/install-deps.sh installs one)";

	// Each mixed line, and its runs drawn alone in the order they must appear, left to right.
	struct Mixed { const char* name; const char* line; std::vector< const char* > runs; };
	const Mixed mixed[] = {
		{ "hebrew_digits", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123", { "123", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" } },
		{ "arabic_latin", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 abc", { "abc", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7" } },
		{ "latin_arabic_latin", "abc \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 def", { "abc", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "def" } },
	};
	const std::string cjk = "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82"; // 你好世界。
	const std::string boxes = "\xF4\x8F\xBF\xBD\xF4\x8F\xBF\xBD\xF4\x8F\xBF\xBD"; // private use: no font has them

	std::ostringstream lua;
	lua << "local function put( name, text, x, y, font )\n"
		"  local t = display.newText{ text = text, x = 0, y = 0, font = font or native.systemFont, fontSize = 28 }\n"
		"  t.anchorX, t.anchorY = 0, 0\n"
		"  t.x, t.y = x, y\n"
		"  local b = t.contentBounds\n"
		"  print( name, b.xMin, b.yMin, b.xMax, b.yMax )\n"
		"end\n";
	int y = 4;
	for ( const Mixed& m : mixed )
	{
		lua << "put( '" << m.name << "', '" << m.line << "', 10, " << y << " )\n";
		for ( size_t i = 0; i < m.runs.size(); i++ )
		{
			lua << "put( '" << m.name << "_" << i << "', '" << m.runs[i] << "', " << 10 + 210 * i << ", " << y + 40 << " )\n";
		}
		y += 80;
	}
	lua << "put( 'cjk', '" << cjk << "', 10, 250 )\n"
		<< "put( 'cjk_font', '" << cjk << "', 330, 250, '" << cjkFamily << "' )\n"
		<< "put( 'boxes', '" << boxes << "', 10, 290 )\n"
		<< "put( 'tab', 'a\\tb', 10, 330 )\n"
		<< "put( 'tab_first', '\\tb', 220, 330 )\n"
		<< "put( 'tabs_only', '\\t\\t', 430, 330 )\n"
		<< "put( 'crlf', 'one\\r\\ntwo', 10, 370 )\n"
		<< "put( 'lf', 'one\\ntwo', 220, 370 )\n"
		<< "put( 'cr', 'one\\rtwo', 430, 370 )\n";
	const std::string game = MakeDir( "scripts" );
	WriteText( game + "/main.lua", lua.str() );
	WriteText( game + "/config.lua", "application = { content = { width = 640, height = 480 } }\n" );

	const std::string png = Path( "scripts.png" );
	Result r = Lumora( { "--headless", "--frames", "1", "--size", "640x480", "--capture", "1:" + png, game } );
	ASSERT_EQ( 0, r.status ) << r.out << r.err;
	auto v = ReadValues( r.out );
	const Frame f = Decode( png );
	ASSERT_EQ( 640u, f.width );
	auto ink = [&]( const std::string& name ) {
		const std::vector< double >& b = v[name];
		EXPECT_EQ( 4u, b.size() ) << name;
		return b.size() == 4 ? FindInk( f, (int)b[0], (int)b[1], (int)b[2], (int)b[3], Lit ) : Ink();
	};

	// Each run is found in the mixed line where the visual order puts it: the best match of
	// its pixels, within the blur of a subpixel shift, and the matches left to right.
	for ( const Mixed& m : mixed )
	{
		SCOPED_TRACE( m.name );
		const std::vector< double >& line = v[m.name];
		ASSERT_EQ( 4u, line.size() );
		const Ink lineInk = ink( m.name );
		ASSERT_GT( lineInk.count, 0 );
		int previous = INT_MIN;
		for ( size_t i = 0; i < m.runs.size(); i++ )
		{
			SCOPED_TRACE( m.runs[i] );
			const std::string name = std::string( m.name ) + "_" + std::to_string( i );
			const Ink run = ink( name );
			ASSERT_GT( run.count, 0 );
			const Patch p = Cut( f, run.minX, run.minY, run.maxX + 1, run.maxY + 1 );
			const int top = (int)line[1] + run.minY - (int)v[name][1];
			int bestX = 0;
			const double best = BestMatch( f, p, lineInk.minX - 2, lineInk.maxX + 3, top - 1, top + 1, bestX );
			EXPECT_LT( best, 0.35 ) << "the run's letters appear in the line as drawn alone";
			EXPECT_GT( bestX, previous ) << "runs left to right in visual order";
			previous = bestX + p.width - 2;
		}
	}

	// Chinese through the system font: the glyphs of the installed font that has them, as the
	// same line draws in that font (its own line height puts them a few rows lower); not the
	// boxes of missing glyphs.
	{
		const Ink a = ink( "cjk" ), b = ink( "cjk_font" ), box = ink( "boxes" );
		ASSERT_GT( a.count, 100 );
		ASSERT_GT( box.count, 0 ) << "characters no font has draw boxes";
		const Patch p = Cut( f, b.minX, b.minY, b.maxX + 1, b.maxY + 1 );
		int x = 0;
		EXPECT_LT( BestMatch( f, p, a.minX - 2, a.maxX + 3, a.minY - 2, a.minY + 2, x ), 0.35 );
		EXPECT_GT( BestMatch( f, p, box.minX - 2, box.maxX + 3 + p.width, box.minY - 2, box.minY + 2, x ), 0.7 )
			<< "boxes would not pass for the glyphs";
	}

	// A tab draws nothing and advances to the next stop; returns break lines as "\n" does.
	{
		EXPECT_EQ( 0, ink( "tabs_only" ).count );
		const Ink tab = ink( "tab" ), tabFirst = ink( "tab_first" );
		ASSERT_GT( tabFirst.count, 0 );
		EXPECT_EQ( tab.maxX - v["tab"][0], tabFirst.maxX - v["tab_first"][0] ) << "'b' at the first stop either way";
		EXPECT_GT( tabFirst.minX - v["tab_first"][0], 28 ) << "the stop lies beyond a few spaces";

		const Ink lf = ink( "lf" );
		ASSERT_EQ( 2u, lf.bands.size() );
		const Patch plf = Cut( f, (int)v["lf"][0], (int)v["lf"][1], (int)v["lf"][2], (int)v["lf"][3] );
		for ( const char* name : { "crlf", "cr" } )
		{
			SCOPED_TRACE( name );
			EXPECT_EQ( v["lf"][3] - v["lf"][1], v[name][3] - v[name][1] ) << "two lines high";
			EXPECT_EQ( v["lf"][2] - v["lf"][0], v[name][2] - v[name][0] );
			const Patch p = Cut( f, (int)v[name][0], (int)v[name][1], (int)v[name][2], (int)v[name][3] );
			EXPECT_TRUE( p.v == plf.v ) << "the same pixels as with a line feed";
		}
	}
}

} // namespace
