// The built-in effects end to end: the kernels game puts every built-in effect (the
// multi-pass ones included) on a 64 x 64 cell (and, a frame later, on distorted quads, which use the texture-depth
// programs); its log must show every effect applied and listed, and no shader failing. The
// saved frame is cut into cells: a few are checked against closed forms, and every effect's
// cell against its reference image under data/kernels. With LUMORA_UPDATE_KERNEL_REFERENCES
// set, the references are written from this run instead (then look at them before keeping
// them).
#include "FrameProbe.h"
#include "ProgramRunner.h"

#include "platform/host/image/Rtt_HostImageEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using FrameProbe::Decode;
using FrameProbe::Frame;
using ProgramRunner::ReadText;
using ProgramRunner::Result;

const unsigned kCell = 64;
const std::string kReferences = std::string( LUMORA_TEST_DATA ) + "/kernels/";

struct Rgb
{
	int r, g, b;
};

Rgb
PixelAt( const Frame& frame, unsigned x, unsigned y )
{
	if ( x >= frame.width || y >= frame.height || frame.channels < 3 ) { return { -1, -1, -1 }; }
	const unsigned char* p = &frame.pixels[( (size_t)y * frame.width + x ) * frame.channels];
	return { p[0], p[1], p[2] };
}

// The cell's pixel (x, y) of the frame, cells ten to a row.
Rgb
CellPixel( const Frame& frame, int cell, unsigned x, unsigned y )
{
	return PixelAt( frame, ( cell % 10 ) * kCell + x, ( cell / 10 ) * kCell + y );
}

// Counts the pixels of the cell that differ from expected(x, y) by more than tolerance in a
// channel; the first of them is described in first.
int
CountOff( const Frame& frame, int cell, const std::function< Rgb( unsigned, unsigned ) >& expected, int tolerance,
	std::string& first )
{
	int off = 0;
	for ( unsigned y = 0; y < kCell; y++ )
	{
		for ( unsigned x = 0; x < kCell; x++ )
		{
			const Rgb got = CellPixel( frame, cell, x, y );
			const Rgb want = expected( x, y );
			if ( std::abs( got.r - want.r ) > tolerance || std::abs( got.g - want.g ) > tolerance
				|| std::abs( got.b - want.b ) > tolerance )
			{
				if ( 0 == off++ )
				{
					std::ostringstream s;
					s << "(" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b << ", expected "
						<< want.r << "," << want.g << "," << want.b;
					first = s.str();
				}
			}
		}
	}
	return off;
}

// "cell <index> <what>" lines of the game's log, in order.
std::vector< std::pair< int, std::string > >
Cells( const std::string& log )
{
	std::vector< std::pair< int, std::string > > cells;
	std::istringstream in( log );
	std::string line;
	while ( std::getline( in, line ) )
	{
		if ( 0 != line.compare( 0, 5, "cell\t" ) ) { continue; }
		const size_t tab = line.find( '\t', 5 );
		if ( tab == std::string::npos ) { continue; }
		cells.emplace_back( atoi( line.substr( 5, tab - 5 ).c_str() ), line.substr( tab + 1 ) );
	}
	return cells;
}

int
Round( double v )
{
	return (int)std::lround( v );
}

class BuiltinEffects : public ProgramRunner::LumoraProgram
{
	protected:
		// Runs the kernels game once for the suite (compiling every effect twice takes a
		// while); frame 1 is saved and decoded into Frame().
		void RunKernels()
		{
			static bool sRan = false;
			if ( ! sRan )
			{
				sRan = true;
				const std::string game = ProgramRunner::kGames + "kernels";
				const std::string framePath = Path( "frame.png" );
				Shared().result = Lumora( { "--headless", "--size", "640x640", "--frames", "4", "--capture", "1:" + framePath, game } );
				Shared().frame = Decode( framePath );
				Shared().source = Decode( game + "/source.png" );
			}
			fResult = Shared().result;
			fFrame = Shared().frame;
			fSource = Shared().source;
		}

		Result fResult;
		Frame fFrame;
		Frame fSource;

	private:
		struct Run
		{
			Result result;
			Frame frame;
			Frame source;
		};
		static Run& Shared()
		{
			static Run sRun;
			return sRun;
		}
};

TEST_F( BuiltinEffects, EveryKernelDrawsInBothProgramVersionsAndMatchesItsReference )
{
	RunKernels();
	ASSERT_EQ( 0, fResult.status ) << fResult.err;
	// Any shader that failed to compile or link, and any effect not applied, would show here.
	EXPECT_EQ( ReadText( ProgramRunner::kExpected + "kernels.log" ), fResult.out );
	EXPECT_EQ( "", fResult.err );
	ASSERT_EQ( 640u, fFrame.width );
	ASSERT_EQ( 640u, fFrame.height );

	const bool update = nullptr != getenv( "LUMORA_UPDATE_KERNEL_REFERENCES" );
	int compared = 0;
	for ( const auto& cell : Cells( fResult.out ) )
	{
		const std::string& name = cell.second;
		if ( name.find( ' ' ) != std::string::npos || name.find( '.' ) == std::string::npos ) { continue; }
		SCOPED_TRACE( name );
		std::string file = name;
		file[file.find( '.' )] = '_';
		const std::string path = kReferences + file + ".png";
		if ( update )
		{
			std::vector< unsigned char > rgba( kCell * kCell * 4 );
			for ( unsigned y = 0; y < kCell; y++ )
			{
				for ( unsigned x = 0; x < kCell; x++ )
				{
					const Rgb p = CellPixel( fFrame, cell.first, x, y );
					unsigned char* q = &rgba[( y * kCell + x ) * 4];
					q[0] = (unsigned char)p.r;
					q[1] = (unsigned char)p.g;
					q[2] = (unsigned char)p.b;
					q[3] = 255;
				}
			}
			const Rtt::HostImage::WriteResult written = Rtt::HostImage::WritePNG( path.c_str(), kCell, kCell, rgba.data(), 0, false );
			EXPECT_TRUE( written.ok ) << written.message;
			++compared;
			continue;
		}

		const Frame reference = Decode( path );
		ASSERT_EQ( kCell, reference.width ) << path << " (LUMORA_UPDATE_KERNEL_REFERENCES=1 writes it)";
		ASSERT_EQ( kCell, reference.height );
		std::string first;
		const int off = CountOff( fFrame, cell.first, [&]( unsigned x, unsigned y ) { return PixelAt( reference, x, y ); }, 3, first );
		// Rounding in another driver may move a few pixels by more than the tolerance.
		EXPECT_LE( off, (int)( kCell * kCell / 100 ) ) << off << " pixels differ from " << path << "; first " << first;
		++compared;
	}
	EXPECT_EQ( 89, compared );
}

TEST_F( BuiltinEffects, ClosedFormsHoldOnTheirCells )
{
	RunKernels();
	ASSERT_EQ( 0, fResult.status ) << fResult.err;
	ASSERT_EQ( 640u, fFrame.width );
	ASSERT_EQ( kCell, fSource.width );

	// The effects are compared with the image as drawn without one in the same row (which
	// is itself compared with the image file).
	const auto source = [&]( unsigned x, unsigned y ) { return PixelAt( fSource, x, y ); };
	const auto drawn = [&]( unsigned x, unsigned y ) { return CellPixel( fFrame, 90, x, y ); };
	struct Case
	{
		const char* what;
		int cell;
		std::function< Rgb( unsigned, unsigned ) > expected;
	};
	const Case cases[] =
	{
		{ "the plain image", 90, source },
		{ "brightness 0 is the identity", 91, drawn },
		{ "grayscale gives the luminance weights", 96, [&]( unsigned x, unsigned y )
			{
				const Rgb p = drawn( x, y );
				const int l = Round( 0.2125 * p.r + 0.7154 * p.g + 0.0721 * p.b );
				return Rgb{ l, l, l };
			} },
		{ "multiply of (200, 100, 50) and (128, 255, 64)", 92, []( unsigned, unsigned )
			{
				return Rgb{ Round( 200.0 * 128 / 255 ), Round( 100.0 * 255 / 255 ), Round( 50.0 * 64 / 255 ) };
			} },
		{ "linear gradient from red at the left to blue at the right", 93, []( unsigned x, unsigned )
			{
				const double t = ( x + 0.5 ) / kCell;
				return Rgb{ Round( 255 * ( 1 - t ) ), 0, Round( 255 * t ) };
			} },
		{ "linear gradient from green at the bottom to white at the top", 94, []( unsigned, unsigned y )
			{
				const double t = ( y + 0.5 ) / kCell; // share of green
				return Rgb{ Round( 255 * ( 1 - t ) ), 255, Round( 255 * ( 1 - t ) ) };
			} },
		{ "checkerboard of 4 by 2 cells, green first", 95, []( unsigned x, unsigned y )
			{
				const bool first = 0 == ( x * 4 / kCell + y * 2 / kCell ) % 2;
				return first ? Rgb{ 0, 255, 0 } : Rgb{ 255, 255, 255 };
			} },
		{ "Gaussian blur of a uniform image is that image", 97, []( unsigned, unsigned ) { return Rgb{ 200, 100, 50 }; } },
		// The white square is centred, so the blurred cell is its own transpose and mirror
		// image exactly when the blur spreads alike in x and y.
		{ "Gaussian blur of a centred square is symmetric about the diagonal", 98, [&]( unsigned x, unsigned y )
			{
				return CellPixel( fFrame, 98, y, x );
			} },
		{ "Gaussian blur of a centred square is symmetric left to right", 98, [&]( unsigned x, unsigned y )
			{
				return CellPixel( fFrame, 98, kCell - 1 - x, y );
			} },
	};
	for ( const Case& c : cases )
	{
		std::string first;
		EXPECT_EQ( 0, CountOff( fFrame, c.cell, c.expected, 2, first ) ) << c.what << ": " << first;
	}

	// The square covers 24..39 in x and y: the blur softens its edges, just outside and just
	// inside, in both directions.
	for ( const unsigned at : { 22u, 23u, 24u, 25u } )
	{
		const int across = CellPixel( fFrame, 98, at, 32 ).r, down = CellPixel( fFrame, 98, 32, at ).r;
		EXPECT_TRUE( across > 0 && across < 255 ) << "x " << at << ": " << across;
		EXPECT_TRUE( down > 0 && down < 255 ) << "y " << at << ": " << down;
	}
	EXPECT_EQ( 0, CellPixel( fFrame, 98, 10, 32 ).r );
	EXPECT_EQ( 255, CellPixel( fFrame, 98, 32, 32 ).r );

	// Bloom adds the blurred highlights onto the image: nothing gets darker, something brighter.
	int darker = 0, brighter = 0;
	for ( unsigned y = 0; y < kCell; y++ )
	{
		for ( unsigned x = 0; x < kCell; x++ )
		{
			const Rgb plain = drawn( x, y ), bloom = CellPixel( fFrame, 99, x, y );
			darker += ( bloom.r < plain.r - 1 || bloom.g < plain.g - 1 || bloom.b < plain.b - 1 ) ? 1 : 0;
			brighter += ( bloom.r + bloom.g + bloom.b > plain.r + plain.g + plain.b + 30 ) ? 1 : 0;
		}
	}
	EXPECT_EQ( 0, darker ) << "bloom pixels darker than the image";
	EXPECT_GT( brighter, (int)( kCell * kCell / 10 ) ) << "bloom pixels clearly brighter than the image";
}

// Effects carrying their own time transform: generator.random (modulo 1 s) on the left half,
// generator.marchingAnts (modulo 0.75 s) on the right. At 60 frames a second the noise
// comes back every 60 frames (without the transform its time would keep growing and it
// would not), the dashes every 45; in between both have changed.
TEST_F( BuiltinEffects, TimeTransformsOfKernelsMakeTheirAnimationsRepeat )
{
	const std::string game = ProgramRunner::kGames + "kerneltime";
	const int frames[] = { 1, 23, 31, 46, 61, 91, 121 };
	std::vector< std::string > arguments = { "--headless", "--size", "64x64", "--frames", "121" };
	for ( int frame : frames )
	{
		arguments.push_back( "--capture" );
		arguments.push_back( std::to_string( frame ) + ":" + Path( "time" + std::to_string( frame ) + ".png" ) );
	}
	arguments.push_back( game );
	const Result run = Lumora( arguments );
	ASSERT_EQ( 0, run.status ) << run.err;
	EXPECT_EQ( "effects\ttrue\ttrue\n", run.out );
	EXPECT_EQ( "", run.err );

	const Frame first = Decode( Path( "time1.png" ) );
	ASSERT_EQ( kCell, first.width );
	ASSERT_EQ( kCell, first.height );
	// Pixels of a half (0 left, 1 right) that differ between frame 1 and frame n.
	const auto changed = [&]( int n, unsigned half )
	{
		const Frame other = Decode( Path( "time" + std::to_string( n ) + ".png" ) );
		if ( other.width != kCell || other.height != kCell ) { return -1; }
		int count = 0;
		for ( unsigned y = 0; y < kCell; y++ )
		{
			for ( unsigned x = half * kCell / 2; x < ( half + 1 ) * kCell / 2; x++ )
			{
				const Rgb a = PixelAt( first, x, y ), b = PixelAt( other, x, y );
				count += ( std::abs( a.r - b.r ) > 3 || std::abs( a.g - b.g ) > 3 || std::abs( a.b - b.b ) > 3 ) ? 1 : 0;
			}
		}
		return count;
	};
	const int half = (int)( kCell * kCell / 2 );
	struct Case
	{
		const char* what;
		int frame;
		unsigned side;
		bool same;
	};
	const Case cases[] =
	{
		{ "noise half a period on", 31, 0, false },
		{ "noise one period on", 61, 0, true },
		{ "noise two periods on", 121, 0, true },
		{ "dashes half a period on", 23, 1, false },
		{ "dashes one period on", 46, 1, true },
		{ "dashes two periods on", 91, 1, true },
	};
	for ( const Case& c : cases )
	{
		const int count = changed( c.frame, c.side );
		if ( c.same ) { EXPECT_EQ( 0, count ) << c.what; }
		else { EXPECT_GT( count, half / 3 ) << c.what; }
	}
}

// Two runs of filter.invert: the second inverts the frame the first saved, which gives the
// image back.
TEST_F( BuiltinEffects, InvertTwiceIsTheIdentity )
{
	const std::string game = MakeDir( "inverttwice" );
	const std::string data = ProgramRunner::kGames + "inverttwice/";
	for ( const char* file : { "config.lua", "main.lua", "source.png" } )
	{
		ProgramRunner::WriteText( game + "/" + file, ReadText( data + file ) );
	}

	Result first = Lumora( { "--headless", "--size", "64x64", "--frames", "2", "--capture", "1:" + game + "/pass1.png", game } );
	ASSERT_EQ( 0, first.status ) << first.err;
	EXPECT_EQ( "inverted\tsource.png\ttrue\n", first.out );
	ProgramRunner::WriteText( game + "/input.lua", "return \"pass1.png\"\n" );
	const std::string secondPath = Path( "pass2.png" );
	Result second = Lumora( { "--headless", "--size", "64x64", "--frames", "2", "--capture", "1:" + secondPath, game } );
	ASSERT_EQ( 0, second.status ) << second.err;
	EXPECT_EQ( "inverted\tpass1.png\ttrue\n", second.out );

	const Frame source = Decode( data + "source.png" ), once = Decode( game + "/pass1.png" ), twice = Decode( secondPath );
	ASSERT_EQ( kCell, once.width );
	ASSERT_EQ( kCell, twice.width );
	int changed = 0, restored = 0;
	for ( unsigned y = 0; y < kCell; y++ )
	{
		for ( unsigned x = 0; x < kCell; x++ )
		{
			const Rgb s = PixelAt( source, x, y ), a = PixelAt( once, x, y ), b = PixelAt( twice, x, y );
			changed += ( std::abs( a.r - ( 255 - s.r ) ) <= 1 && std::abs( a.g - ( 255 - s.g ) ) <= 1
				&& std::abs( a.b - ( 255 - s.b ) ) <= 1 ) ? 0 : 1;
			restored += ( std::abs( b.r - s.r ) <= 1 && std::abs( b.g - s.g ) <= 1 && std::abs( b.b - s.b ) <= 1 ) ? 0 : 1;
		}
	}
	EXPECT_EQ( 0, changed ) << "pixels of the first pass that are not the inverse";
	EXPECT_EQ( 0, restored ) << "pixels of the second pass that differ from the image";
}

} // namespace
