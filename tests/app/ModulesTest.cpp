// Parts of the engine that only some games use live in modules opened on first use: through
// the real lumora, a game that uses none of them never maps their libraries (it reads its
// own /proc/self/maps), a game showing a web page, store prices, a text or image files, making
// a digest or playing sounds maps that module (and the sound library) and still works, and a
// lumora whose module folder lacks the module, or a machine without the sound library, gives
// the game a clear error, not a crash.
#include "FrameProbe.h"
#include "ProgramRunner.h"
#include "SoundFiles.h"

#include "Core/Rtt_SharedObjectFile.h"
#include "platform/host/image/Rtt_HostImageEncoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace ProgramRunner;

namespace
{

// Prints, at frame 6, which of the modules' libraries the game's process maps. ICU's is
// libicui18n (its formats): the software GL driver maps libicuuc itself (through LLVM's
// libxml2), whatever the game does.
const std::string kMapsProbe = std::string( kMappedLua ) + R"(
local libraries = { "liblumora_web.so", "libWPEWebKit", "liblumora_notify.so", "libnotify",
	"liblumora_sdl.so", "libSDL2", "liblumora_curl.so", "libcurl", "libpulse", "liblumora_icu.so", "libicui18n",
	"liblumora_text.so", "libfreetype", "libharfbuzz", "liblumora_crypto.so", "libcrypto",
	"liblumora_sound.so", "libsndfile", "libmpg123", "libopenal", "liblumora_image.so", "libpng", "libjpeg", "libexif",
	"libnettle", "libsqlite3", "libutf8proc" }
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame ~= 6 then return end
	print( "mapped: " .. mapped( libraries ) )
end )
)";

// A web view showing an HTML string that reports its load.
const char kWebGame[] = R"(
local view = native.newWebView( 160, 120, 200, 100 )
view:addEventListener( "urlRequest", function( event )
	print( "urlRequest", event.type, event.errorCode ~= nil )
end )
view:request( "page.html", system.ResourceDirectory )
print( "after request" )
)";

// A store listing two products, each price formatted for its locale.
const char kPriceGame[] = R"(
local store = require "store"
store.init( function() end )
store.loadProducts( { "a", "b" }, function( e )
	for _, p in ipairs( e.products ) do print( "price", p.productIdentifier, p.localizedPrice, p.priceCurrencyCode ) end
end )
)";
const char kPriceServices[] = R"({ "store": { "products": [
	{ "identifier": "a", "title": "A", "price": 1234.5, "priceLocale": "de_DE@currency=EUR", "type": "consumable" },
	{ "identifier": "b", "title": "B", "price": 0.99, "priceLocale": "en_US", "type": "consumable" } ] } })";

// A white text in the middle of a 320x480 screen, and a font asked for by name.
const char kTextGame[] = R"(
local text = display.newText( "Lumora", 160, 240, native.systemFont, 40 )
print( "text", text.width, text.height )
print( "font", native.newFont( native.systemFontBold, 20 ) ~= nil )
)";

// Digests and an HMAC of known input, each shown as how many values came back and the hex:
// MD4 is nettle's (no module), the others libcrypto's (the digest module); MD4 has no HMAC.
const char kDigestGame[] = R"(
local crypto = require( "crypto" )
local function show( label, ... ) print( label, select( "#", ... ), ... ) end
show( "md4", crypto.digest( crypto.md4, "abc" ) )
show( "md5", crypto.digest( crypto.md5, "abc" ) )
show( "sha256", crypto.digest( crypto.sha256, "abc" ) )
show( "hmac", crypto.hmac( crypto.sha256, "what do ya want for nothing?", "Jefe" ) )
show( "hmac md4", crypto.hmac( crypto.md4, "x", "k" ) )
print( "after digests" )
)";

// A PNG (left half red, right half green) and a JPEG (top half blue, bottom half yellow),
// both 40x40, shown on a 320x480 screen; at frame 2 the PNG's image is saved with
// display.save and the saved file shown below them.
const char kImageGame[] = R"(
local png = display.newImage( "halves.png", 80, 120 )
local jpeg = display.newImage( "halves.jpg", 240, 120 )
print( "png", png and png.width, png and png.height )
print( "jpeg", jpeg and jpeg.width, jpeg and jpeg.height )
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames ~= 2 then return end
	if png then display.save( png, { filename = "saved.png" } ) end
	local copy = display.newImage( "saved.png", system.DocumentsDirectory, 160, 360 )
	print( "saved", copy and copy.width, copy and copy.height )
end )
print( "after images" )
)";

// Plays a short sound of each kind from its folder; says so when every one played to its end.
// Then asks the al library for the sound library's name and error, which it answers from
// the sound kit's context.
const char kSoundGame[] = R"(
local names = { "tone.wav", "tone.ogg", "tone.mp3" }
local completed = 0
for _, name in ipairs( names ) do
	local sound = audio.loadSound( name )
	print( "loaded " .. name, sound ~= nil )
	if sound then
		audio.play( sound, { onComplete = function( event )
			if event.completed then completed = completed + 1 end
			if completed == #names then print( "all played" ) end
		end } )
	end
end
print( "after loading" )
print( "al", type( al.Get( al.VENDOR ) ), al.GetError() == al.INVALID_OPERATION )
)";

class EngineModules : public LumoraProgram
{
	protected:
		// A lumora whose module folder holds every module of the build cut to its first
		// 4 KB, as an interrupted copy or a full disk leaves them.
		std::string LumoraWithCutModules() const
		{
			std::string program = LumoraWithoutModules();
			std::string built = LumoraPath().substr( 0, LumoraPath().rfind( "/bin/" ) ) + "/lib/lumora/";
			for ( const std::string& name : Names( built ) )
			{
				if ( name.size() < 3 || name.compare( name.size() - 3, 3, ".so" ) ) { continue; }
				WriteText( Path( "no-modules/lib/lumora/" ) + name, ReadText( built + name ).substr( 0, 4096 ) );
			}
			return program;
		}

		// A game of main.lua's text with the maps probe, run headless for 8 frames by the
		// program (with the extra arguments); its folder also holds a page and the sounds of
		// kSoundGame.
		Result RunGame( const std::string& name, const std::string& main, const std::string& program = LumoraPath(),
			const std::vector< std::string >& extra = {} )
		{
			std::string game = MakeDir( name );
			WriteText( game + "/main.lua", main + kMapsProbe );
			WriteText( game + "/page.html", "<html><body style='background:#00ff80'>page</body></html>" );
			std::vector< float > tone = SoundFiles::Tones( { { 440.0, 0.05 } } );
			for ( int format : { SoundFiles::kWav, SoundFiles::kOgg, SoundFiles::kMp3 } )
			{
				const char* extension = SoundFiles::kWav == format ? "wav" : ( SoundFiles::kOgg == format ? "ogg" : "mp3" );
				EXPECT_TRUE( SoundFiles::Write( game + "/tone." + extension, format, tone ) );
			}
			std::vector< std::string > args = { "--headless", "--frames", "8", "--sandbox", Path( name + "-sandbox" ) };
			args.insert( args.end(), extra.begin(), extra.end() );
			args.push_back( game );
			return Finish( Start( args, name, program ), name );
		}
};

// A headless game without web views, notifications, requests, controllers, store prices,
// text or sounds maps none of their libraries (nor SDL's, nor ICU's, nor the sound library
// or the sound server's client: it mixes on the loopback device alone, opened by the first
// sound); a game showing a page maps the web module and the web engine, with the ICU,
// FreeType and HarfBuzz the web engine links, and a game playing sounds the sound module, the
// decoders' libraries and the sound library (and still nothing of the others).
TEST_F( EngineModules, OnlyAGameUsingAModuleMapsItsLibraries )
{
	// worked: what the game printed when the module did its part.
	struct Case { const char* name; const char* main; const char* mapped; std::vector< std::string > worked; };
	const Case cases[] = {
		{ "plain", "display.newRect( 160, 240, 100, 100 )\n", "mapped: none\n", {} },
		// The web engine brings its own ICU, FreeType, HarfBuzz, libpng, libjpeg and SQLite,
		// not the modules'.
		{ "web", kWebGame, "mapped: liblumora_web.so libWPEWebKit libicui18n libfreetype libharfbuzz libpng libjpeg libsqlite3\n", {} },
		{ "sound", kSoundGame, "mapped: liblumora_sound.so libsndfile libmpg123 libopenal\n",
			{ "after loading\nal\tstring\tfalse\n", "all played\n" } },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r = RunGame( c.name, c.main );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( c.mapped ) ) << r.err;
		for ( const std::string& line : c.worked ) { EXPECT_THAT( r.out, HasSubstr( line ) ) << r.err; }
		EXPECT_EQ( std::string::npos, r.err.find( "no sound" ) ) << r.err;
	}
	Result web = RunGame( "web-again", kWebGame );
	EXPECT_THAT( web.out, HasSubstr( "urlRequest\tloaded\tfalse" ) ) << web.err;
	EXPECT_EQ( std::string::npos, web.err.find( "cannot start" ) ) << web.err;
}

// A game showing store prices maps the ICU module and ICU, and its prices are in the
// locales' styles; without the module the run goes on with the plain amounts (the currency
// a locale names, else none) and one warning, mapping no ICU.
TEST_F( EngineModules, StorePricesOpenTheIcuModuleAndWithoutItArePlain )
{
	struct Case { const char* name; std::string program; const char* prices; const char* mapped; size_t warnings; };
	const Case cases[] = {
		{ "prices", LumoraPath(), "price\ta\t1.234,50\u00a0\u20ac\tEUR\nprice\tb\t$0.99\tUSD\n",
			"mapped: liblumora_icu.so libicui18n\n", 0 },
		{ "plain-prices", LumoraWithoutModules(), "price\ta\tEUR 1234.50\tEUR\nprice\tb\t0.99\t\n", "mapped: none\n", 1 },
	};
	const std::string warning = "lumora: warning: prices are shown without their locale's format: cannot load the module 'icu': ";
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		WriteText( MakeDir( c.name ) + "/services.json", kPriceServices );
		Result r = RunGame( c.name, kPriceGame, c.program );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( c.prices ) ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( c.mapped ) ) << r.err;
		EXPECT_EQ( c.warnings, Occurrences( r.err, warning ) ) << r.err;
	}
}

// Without the sound module every sound fails to load as an undecodable file does (nil and
// the audio library's warning), the reason is given once on standard error, and the game
// goes on without mapping the decoders' libraries (the sound library is open: the sound kit
// started).
TEST_F( EngineModules, AMissingSoundModuleFailsEachSoundNotTheGame )
{
	Result r = RunGame( "sound", kSoundGame, LumoraWithoutModules() );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string reason = "lumora: warning: sounds cannot be decoded: cannot load the module 'sound'";
	size_t first = r.err.find( reason );
	EXPECT_NE( std::string::npos, first ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( reason, first + 1 ) ) << r.err;
	for ( const char* name : { "tone.wav", "tone.ogg", "tone.mp3" } )
	{
		EXPECT_THAT( r.out, HasSubstr( std::string( "loaded " ) + name + "\tfalse\n" ) );
		EXPECT_THAT( r.out, HasSubstr( std::string( "lumora: WARNING: main.lua:5: audio.loadSound() failed to create sound '" ) + name + "'" ) );
	}
	EXPECT_THAT( r.out, HasSubstr( "after loading" ) );
	EXPECT_THAT( r.out, HasSubstr( "mapped: libopenal\n" ) ) << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "all played" ) ) );
}

// Where the sound library cannot be opened (here: the dynamic loader finds a file of its
// name that is no library, or a library lacking its functions) the reason is given once on
// standard error, every sound fails to load as with no sound device, the al library answers
// as it does without a context (no name, an invalid operation), and the game goes on. A file
// that is no library is not mapped; a library lacking the functions may stay mapped (the
// loader keeps a C++ library open), unused.
TEST_F( EngineModules, WithoutTheSoundLibrarySoundsFailNotTheGame )
{
	struct Case { const char* name; std::string library; const char* reason; const char* mapped; };
	const Case cases[] = {
		{ "not-a-library", "", "libopenal.so.1: file too short", "mapped: none\n" },
		{ "no-functions", LUMORA_TEST_PLUGIN, "libopenal.so.1: undefined symbol: alEnable", "mapped: " },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		// The loader searches the folder first; the game's sandbox stays readable when the
		// game is confined.
		const std::string name = std::string( "no-openal-" ) + c.name;
		const std::string folder = MakeDir( name + "-sandbox/lib" );
		if ( c.library.empty() ) { WriteText( folder + "/libopenal.so.1", "" ); }
		else { WriteText( folder + "/libopenal.so.1", ReadText( c.library ) ); }
		Result r;
		{
			const char* path = getenv( "LD_LIBRARY_PATH" );
			ScopedVariable search( "LD_LIBRARY_PATH", folder + ( path && *path ? std::string( ":" ) + path : "" ) );
			r = RunGame( name, kSoundGame );
		}
		EXPECT_EQ( 0, r.status ) << r.err;
		const std::string warning = "lumora: warning: no sound: ";
		EXPECT_EQ( 1u, Occurrences( r.err, warning ) ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( warning + folder + "/" + c.reason ) );
		for ( const char* sound : { "tone.wav", "tone.ogg", "tone.mp3" } )
		{
			EXPECT_THAT( r.out, HasSubstr( std::string( "loaded " ) + sound + "\tfalse\n" ) );
		}
		EXPECT_THAT( r.out, HasSubstr( "after loading\nal\tnil\ttrue\n" ) );
		EXPECT_THAT( r.out, HasSubstr( c.mapped ) ) << r.err;
	}
}

// Without the web module the web view gives the game the engine's error on standard error;
// the game goes on (its next line and its frames run) and nothing of the web engine is mapped.
TEST_F( EngineModules, AMissingWebModuleIsAClearErrorNotACrash )
{
	Result r = RunGame( "web", kWebGame, LumoraWithoutModules() );
	EXPECT_EQ( 0, r.status ) << r.err;
	EXPECT_THAT( r.err, HasSubstr( "lumora: the web engine cannot start: cannot load the module 'web'" ) );
	EXPECT_THAT( r.out, HasSubstr( "after request" ) );
	EXPECT_THAT( r.out, HasSubstr( "mapped: none\n" ) ) << r.err;
	EXPECT_THAT( r.out, Not( HasSubstr( "urlRequest\tloaded" ) ) );
}

// A game showing a text maps the text module and its libraries, and draws the letters: lit
// pixels inside the text's box (the size it printed, around its centre) and none outside.
TEST_F( EngineModules, AGameShowingATextMapsTheTextModuleAndDrawsIt )
{
	const std::string png = Path( "text.png" );
	Result r = RunGame( "text", kTextGame, LumoraPath(), { "--size", "320x480", "--capture", "2:" + png } );
	EXPECT_EQ( 0, r.status ) << r.err;
	// FreeType reads colour glyphs with libpng.
	EXPECT_THAT( r.out, HasSubstr( "mapped: liblumora_text.so libfreetype libharfbuzz libpng\n" ) ) << r.err;
	EXPECT_THAT( r.out, HasSubstr( "font\ttrue\n" ) );
	double width = 0.0, height = 0.0;
	const size_t at = r.out.find( "text\t" );
	ASSERT_NE( std::string::npos, at ) << r.out;
	ASSERT_EQ( 2, sscanf( r.out.c_str() + at, "text\t%lf\t%lf", &width, &height ) );
	EXPECT_GT( width, 40.0 );
	EXPECT_GT( height, 20.0 );

	const FrameProbe::Frame f = FrameProbe::Decode( png );
	ASSERT_EQ( 320u, f.width );
	ASSERT_EQ( 480u, f.height );
	int inside = 0, outside = 0;
	for ( unsigned y = 0; y < f.height; y++ )
	{
		for ( unsigned x = 0; x < f.width; x++ )
		{
			if ( "0,0,0" == f.At( x, y ) ) { continue; }
			// A pixel of filtering around the box.
			const bool in = std::fabs( x + 0.5 - 160.0 ) <= width * 0.5 + 1.0 && std::fabs( y + 0.5 - 240.0 ) <= height * 0.5 + 1.0;
			( in ? inside : outside )++;
		}
	}
	EXPECT_GT( inside, 100 );
	EXPECT_EQ( 0, outside );
}

// Without the text module fonts cannot be made: the text object is empty (as with a font that
// cannot be loaded), native.newFont gives nothing, one warning says why, and the game goes on
// with none of the text libraries mapped.
TEST_F( EngineModules, AMissingTextModuleLeavesTextEmptyNotACrash )
{
	Result r = RunGame( "text", kTextGame + std::string( "display.newText( 'again', 10, 10 )\nprint( 'after text' )\n" ),
		LumoraWithoutModules() );
	EXPECT_EQ( 0, r.status ) << r.err;
	const std::string warning = "lumora: warning: fonts and text cannot be drawn: cannot load the module 'text': ";
	const size_t first = r.err.find( warning );
	EXPECT_NE( std::string::npos, first ) << r.err;
	EXPECT_EQ( std::string::npos, r.err.find( warning, first + 1 ) ) << "warned once: " << r.err;
	EXPECT_THAT( r.out, HasSubstr( "text\t0\t0\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "font\tfalse\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "after text\n" ) );
	EXPECT_THAT( r.out, HasSubstr( "mapped: none\n" ) ) << r.err;
}

// A game making digests maps the digest module and libcrypto (nettle for MD4) and gets the
// known answers; without the module MD4 still works, the others give the game the library's error naming
// the module and no value (an MD4 HMAC is still the unknown algorithm), lumora warns once,
// and the game goes on without libcrypto.
TEST_F( EngineModules, DigestsOpenTheCryptoModuleAndWithoutItAreAClearError )
{
	const std::string missing = "cannot be computed: cannot load the module 'crypto': ";
	struct Case { const char* name; std::string program; std::vector< std::string > out; size_t warnings, errors; };
	const Case cases[] = {
		{ "with", LumoraPath(), {
			"md4\t1\ta448017aaf21d8525fc10ae87aa6729d\n",
			"md5\t1\t900150983cd24fb0d6963f7d28e17f72\n",
			"sha256\t1\tba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n",
			"hmac\t1\t5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843\n",
			"after digests\n", "mapped: liblumora_crypto.so libcrypto libnettle\n" }, 0, 0 },
		{ "without", LumoraWithoutModules(), {
			"md4\t1\ta448017aaf21d8525fc10ae87aa6729d\n",
			"crypto.digest() " + missing, "md5\t0\n", "sha256\t0\n",
			"crypto.hmac() " + missing, "hmac\t0\n",
			"after digests\n", "mapped: libnettle\n" }, 1, 3 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r = RunGame( std::string( "digest-" ) + c.name, kDigestGame, c.program );
		EXPECT_EQ( 0, r.status ) << r.err;
		for ( const std::string& line : c.out ) { EXPECT_THAT( r.out, HasSubstr( line ) ) << r.err; }
		EXPECT_THAT( r.out, HasSubstr( "crypto.hmac() unknown HMAC digest algorithm. No bytes returned\nhmac md4\t0\n" ) );
		EXPECT_EQ( c.errors, Occurrences( r.out, missing ) ) << r.out;
		EXPECT_EQ( c.warnings, Occurrences( r.err, "lumora: warning: digests and HMACs cannot be made: cannot load the module 'crypto': " ) )
			<< r.err;
	}
}

// Every module of the build is a whole shared object, and each cut to its first 4 KB, a
// byte short of the end of its segments, or with its header pointing past its end, is refused before the dynamic
// loader maps it, with the reason naming the file. Through lumora, a game using a module
// whose file was cut fails as with no module (the run ends with status 0, one warning names
// the module), never with a bus error inside the loader.
TEST_F( EngineModules, ACutModuleFailsLikeAMissingOne )
{
	std::string built = LumoraPath().substr( 0, LumoraPath().rfind( "/bin/" ) ) + "/lib/lumora/";
	size_t modules = 0;
	for ( const std::string& name : Names( built ) )
	{
		if ( name.size() < 3 || name.compare( name.size() - 3, 3, ".so" ) ) { continue; }
		SCOPED_TRACE( name );
		++modules;
		std::string reason;
		EXPECT_TRUE( Rtt::SharedObjectFileIsWhole( built + name, reason ) ) << reason;
		const std::string whole = ReadText( built + name );
		std::string farHeader = whole.substr( 0, 4096 );
		const uint64_t far = 1ull << 40; // the program header table's offset (e_phoff)
		farHeader.replace( 32, sizeof( far ), reinterpret_cast< const char* >( &far ), sizeof( far ) );
		// Where the file's last segment ends (what follows is for debuggers only).
		Elf64_Ehdr header;
		ASSERT_GE( whole.size(), sizeof( header ) );
		memcpy( &header, whole.data(), sizeof( header ) );
		size_t end = 0;
		for ( size_t i = 0; i < header.e_phnum; i++ )
		{
			Elf64_Phdr segment;
			ASSERT_LE( header.e_phoff + ( i + 1 ) * sizeof( segment ), whole.size() );
			memcpy( &segment, whole.data() + header.e_phoff + i * sizeof( segment ), sizeof( segment ) );
			end = std::max( end, (size_t)( segment.p_offset + segment.p_filesz ) );
		}
		const std::pair< const char*, std::string > cuts[] = {
			{ "4 KB", whole.substr( 0, 4096 ) }, { "a byte short of its segments", whole.substr( 0, end - 1 ) },
			{ "header past the end", farHeader }, { "empty", "" },
		};
		for ( const auto& cut : cuts )
		{
			SCOPED_TRACE( cut.first );
			const std::string path = Path( "cut-" + name );
			WriteText( path, cut.second );
			reason.clear();
			EXPECT_FALSE( Rtt::SharedObjectFileIsWhole( path, reason ) );
			EXPECT_THAT( reason, HasSubstr( path + ": " ) );
		}
	}
	EXPECT_GT( modules, 0u ) << "no modules in " << built;

	const std::string program = LumoraWithCutModules();
	WriteText( MakeDir( "cut-prices" ) + "/services.json", kPriceServices );
	struct Case { const char* name; std::string main; const char* warning; const char* after; };
	const Case cases[] = {
		{ "cut-sound", kSoundGame, "lumora: warning: sounds cannot be decoded: cannot load the module 'sound': ", "after loading\n" },
		{ "cut-text", kTextGame + std::string( "print( 'after text' )\n" ),
			"lumora: warning: fonts and text cannot be drawn: cannot load the module 'text': ", "after text\n" },
		{ "cut-digest", kDigestGame, "lumora: warning: digests and HMACs cannot be made: cannot load the module 'crypto': ",
			"after digests\n" },
		{ "cut-prices", kPriceGame, "lumora: warning: prices are shown without their locale's format: cannot load the module 'icu': ",
			"price\tb\t0.99\t\n" },
		{ "cut-web", kWebGame, "lumora: the web engine cannot start: cannot load the module 'web': ", "after request\n" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		Result r = RunGame( c.name, c.main, program );
		EXPECT_EQ( 0, r.status ) << r.err;
		EXPECT_EQ( 1u, Occurrences( r.err, c.warning ) ) << r.err;
		EXPECT_THAT( r.err, HasSubstr( ": damaged (" ) ) << r.err;
		EXPECT_THAT( r.out, HasSubstr( c.after ) ) << r.err;
	}
}

// Without the window module a run that asks for a window says why it has none and runs
// headless: the game's frames run and the run ends as usual.
TEST_F( EngineModules, WithoutTheWindowModuleARunGoesHeadless )
{
	std::string game = MakeDir( "window" );
	WriteText( game + "/main.lua", "display.newRect( 160, 240, 100, 100 )\n" + kMapsProbe );
	std::string command = "XDG_CACHE_HOME='" + Path( "cache" ) + "' XDG_DATA_HOME='" + Path( "data" )
		+ "' " + LeakCheck::ShellWords() + "env -u SDL_VIDEODRIVER timeout 60 '" + XvfbRun() + "' -a '"
		+ LumoraWithoutModules() + "' --frames 8 --sandbox '" + Path( "window-sandbox" ) + "' '" + game + "' >'" + Path( "w.out" )
		+ "' 2>'" + Path( "w.err" ) + "'";
	int status = system( command.c_str() );
	std::string out = ReadText( Path( "w.out" ) ), err = ReadText( Path( "w.err" ) );
	ASSERT_TRUE( WIFEXITED( status ) ) << err;
	EXPECT_EQ( 0, WEXITSTATUS( status ) ) << err;
	EXPECT_THAT( err, HasSubstr( "lumora: cannot open a window: cannot load the module 'sdl'" ) );
	EXPECT_THAT( err, HasSubstr( "; running headless" ) );
	EXPECT_THAT( out, HasSubstr( "mapped: none\n" ) ) << err;
}

// A game showing a PNG and a JPEG maps the image module and its libraries and draws both
// images (pixels of each half probed in a captured frame), and display.save writes a PNG that
// reads back. Without the module (or without a module folder beside the program) each image
// fails to load as an undecodable file does, one warning says why, the game goes on and maps
// none of the libraries.
TEST_F( EngineModules, ImageFilesOpenTheImageModuleAndWithoutItFailLikeUndecodableFiles )
{
	std::vector< unsigned char > halves( 40 * 40 * 4 );
	for ( size_t i = 0; i < 40 * 40; i++ )
	{
		const bool second = i % 40 >= 20; // the right half
		const unsigned char rgba[4] = { (unsigned char)( second ? 0 : 255 ), (unsigned char)( second ? 255 : 0 ), 0, 255 };
		std::copy( rgba, rgba + 4, &halves[i * 4] );
	}
	std::vector< unsigned char > bands( 40 * 40 * 3 );
	for ( size_t i = 0; i < 40 * 40; i++ )
	{
		const bool second = i / 40 >= 20; // the bottom half
		const unsigned char rgb[3] = { (unsigned char)( second ? 255 : 0 ), (unsigned char)( second ? 255 : 0 ),
			(unsigned char)( second ? 0 : 255 ) };
		std::copy( rgb, rgb + 3, &bands[i * 3] );
	}

	const std::string warning = "lumora: warning: PNG and JPEG images cannot be read or written: cannot load the module 'image': ";
	struct Case { const char* name; std::string program; std::vector< std::string > out; size_t warnings; };
	const Case cases[] = {
		{ "images", LumoraPath(), { "png\t40\t40\n", "jpeg\t40\t40\n", "saved\t40\t40\n", "after images\n",
			"mapped: liblumora_image.so libpng libjpeg libexif\n" }, 0 },
		{ "no-images", LumoraWithoutModules(), { "png\tnil\tnil\n", "jpeg\tnil\tnil\n", "saved\tnil\tnil\n",
			"after images\n", "mapped: none\n", "file 'halves.png' does not contain a valid image (cannot load the module 'image': ",
			"file 'halves.jpg' does not contain a valid image (cannot load the module 'image': " }, 1 },
		// A program copied where no module folder is beside it loads none, not the build's.
		{ "copied-program", LumoraWithoutModules( {}, false ), { "png\tnil\tnil\n", "jpeg\tnil\tnil\n",
			"mapped: none\n", "there is no module folder '" + Path( "no-module-folder/bin/../lib/lumora" ) + "' beside the program" }, 1 },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::string game = MakeDir( c.name );
		using namespace Rtt::HostImage;
		ASSERT_TRUE( WriteImage( ( game + "/halves.png" ).c_str(), kPngFile, 40, 40, 4, halves.data(), 0, false, 1.0f ).ok );
		ASSERT_TRUE( WriteImage( ( game + "/halves.jpg" ).c_str(), kJpegFile, 40, 40, 3, bands.data(), 0, false, 0.95f ).ok );
		const std::string png = Path( std::string( c.name ) + ".png" );
		Result r = RunGame( c.name, kImageGame, c.program, { "--size", "320x480", "--capture", "6:" + png } );
		for ( const std::string& line : c.out ) { EXPECT_THAT( r.out, HasSubstr( line ) ) << r.err; }
		// The game's process warns once; without the module the launcher cannot write the
		// captured frame either, which is that frame's own error (status 1), not a warning.
		EXPECT_EQ( c.warnings, Occurrences( r.err, warning ) ) << r.err;
		if ( c.warnings )
		{
			EXPECT_EQ( 1, r.status ) << r.err;
			EXPECT_THAT( r.err, HasSubstr( "lumora: cannot save frame 6 to '" + png + "': cannot load the module 'image': " ) );
			continue;
		}
		EXPECT_EQ( 0, r.status ) << r.err;

		// The JPEG's colours are near, not exact; the saved PNG's copy is exact.
		const FrameProbe::Frame f = FrameProbe::Decode( png );
		struct Probe { const char* what; unsigned x, y; int r, g, b, tolerance; };
		const Probe probes[] = {
			{ "png left", 70, 120, 255, 0, 0, 0 }, { "png right", 90, 120, 0, 255, 0, 0 },
			{ "jpeg top", 240, 105, 0, 0, 255, 12 }, { "jpeg bottom", 240, 135, 255, 255, 0, 12 },
			{ "saved left", 150, 360, 255, 0, 0, 0 }, { "saved right", 170, 360, 0, 255, 0, 0 },
			{ "background", 160, 240, 0, 0, 0, 0 },
		};
		for ( const Probe& p : probes )
		{
			int r = -1, g = -1, b = -1;
			const std::string at = f.At( p.x, p.y );
			ASSERT_EQ( 3, sscanf( at.c_str(), "%d,%d,%d", &r, &g, &b ) ) << p.what << ": " << at;
			EXPECT_TRUE( abs( r - p.r ) <= p.tolerance && abs( g - p.g ) <= p.tolerance && abs( b - p.b ) <= p.tolerance )
				<< p.what << ": " << at;
		}
	}
}

} // namespace
