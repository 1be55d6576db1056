// The graphics library in Lua: texture objects and their keys, releasing them (once, by
// kind or all), gradients as paint descriptions, masks as file paths, and the functions
// that are not there.
#include "LuaLibrariesFixture.h"

#include "Display/Rtt_DisplayDefaultValues.h"
#include "Display/Rtt_Scene.h"
#include "Display/Texture/Rtt_TextureRegistry.h"

#include <string>

using namespace Rtt;
using namespace PropsTest;

namespace
{

class TextureObjectTest : public LuaLibrariesFixture
{
	protected:
		void SetUp() override
		{
			LuaLibrariesFixture::SetUp();
			std::string copy = "cp '" LUMORA_SOURCE_DIR "/tests/app/data/games/graphics/stripes.png' '" + fResourceDir + "/'";
			ASSERT_EQ( 0, system( copy.c_str() ) );
		}

		// The registry name of the texture in the global t.
		std::string TextureName() { return Eval( "t.filename" ); }

		bool IsRetained() { return GetDisplay().GetTextureRegistry().IsRetained( TextureName().c_str() ); }
};

TEST_F( TextureObjectTest, ImageTextureKeys )
{
	Run( "t = graphics.newTexture( { type = 'image', filename = 'stripes.png' } )" );
	ASSERT_EQ( "userdata", Eval( "type( t )" ) );
	struct Case { const char* read; const char* expected; } cases[] =
	{
		{ "t.type", "image" },
		{ "t.filename:match( '[^/]*$' )", "stripes.png" },
		{ "type( t.baseDir )", "userdata" },
		{ "t.wrapX .. t.wrapY", "clampToEdgeclampToEdge" },
		{ "type( t.preload ) .. type( t.releaseSelf )", "functionfunction" },
		{ "t.bogus", "nil" },
		{ "t == graphics.newTexture( { type = 'image', filename = 'stripes.png' } )", "true" }, // one userdata per texture
		// Read-only: writes are ignored.
		{ "( function() t.type = 'canvas'; t.filename = 'x' return t.type .. t.filename:match( '[^/]*$' ) end )()", "imagestripes.png" },
		// The name with baseDir finds the texture again (by name, not as a file).
		{ "display.newImageRect( t.filename, t.baseDir, 16, 16 ) ~= nil", "true" },
		{ "select( '#', display.newImageRect( t.filename, 16, 16 ) )", "0" }, // not a file of the resource directory
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.read );
		EXPECT_EQ( c.expected, Eval( c.read ) );
	}
	EXPECT_TRUE( IsRetained() );
	Run( "t:preload()" );
}

// releaseSelf lets the registry go of the texture once; the object then reads nil, and the
// method called again (kept aside) does nothing.
TEST_F( TextureObjectTest, ReleasedTwiceIsReleasedOnce )
{
	Run( "t = graphics.newTexture( { type = 'image', filename = 'stripes.png' } ); name = t.filename; release = t.releaseSelf" );
	ASSERT_TRUE( GetDisplay().GetTextureRegistry().IsRetained( Eval( "name" ).c_str() ) );
	Run( "image = display.newImageRect( name, t.baseDir, 16, 16 )" );
	Run( "release( t )" );
	EXPECT_FALSE( GetDisplay().GetTextureRegistry().IsRetained( Eval( "name" ).c_str() ) );
	EXPECT_EQ( "nil", Eval( "t.filename" ) );
	EXPECT_EQ( "nil", Eval( "t.releaseSelf" ) );
	Run( "release( t )" );
	// The image that shows it keeps the texture alive.
	EXPECT_EQ( "16", Eval( "image.width" ) );
	Run( "image:removeSelf(); image = nil; t = nil; release = nil" );
	for ( int i = 0; i < 64; i++ ) { GetDisplay().GetScene().Collect( L() ); }
	lua_gc( L(), LUA_GCCOLLECT, 0 );
	EXPECT_EQ( 0u, GetDisplay().GetScene().NumQueuedProxies() );
}

TEST_F( TextureObjectTest, ReleaseTexturesByKind )
{
	struct Case { const char* call; bool retained; } cases[] =
	{
		{ "graphics.releaseTextures( 'capture' )", true },
		{ "graphics.releaseTextures( { type = 'capture' } )", true },
		{ "graphics.releaseTextures( 'canvas' )", true },
		{ "graphics.releaseTextures( 'image' )", false },
		{ "graphics.releaseTextures( { type = 'image' } )", false },
		{ "graphics.releaseTextures()", false },
		{ "graphics.releaseTextures( 'film' )", false }, // an unknown kind releases all
		{ "graphics.releaseTextures( { type = 3 } )", false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.call );
		Run( "t = graphics.newTexture( { type = 'image', filename = 'stripes.png' } )" );
		ASSERT_TRUE( IsRetained() );
		const std::string name = TextureName();
		Run( c.call );
		EXPECT_EQ( c.retained, GetDisplay().GetTextureRegistry().IsRetained( name.c_str() ) );
		// A texture nothing holds any more is gone: its object reads nil.
		EXPECT_EQ( c.retained ? "image" : "nil", Eval( "t.type" ) );
		Run( "graphics.releaseTextures(); t = nil" );
	}
}

TEST_F( TextureObjectTest, NewTextureMisuseAnswersNothing )
{
	struct Case { const char* call; const char* expected; } cases[] =
	{
		{ "select( '#', graphics.newTexture() )", "0" },
		{ "select( '#', graphics.newTexture( 'image' ) )", "0" },
		{ "select( '#', graphics.newTexture( { filename = 'stripes.png' } ) )", "0" },
		{ "select( '#', graphics.newTexture( { type = 'canvas', width = 0, height = 10 } ) )", "0" },
		{ "select( '#', graphics.newTexture( { type = 'unknown', width = 10, height = 10 } ) )", "0" },
		{ "select( '#', graphics.newTexture( { type = 'image', filename = 'none.png' } ) )", "0" },
		{ "select( 2, pcall( graphics.newTexture, { type = 'image' } ) ):match( 'bad argument' )", "bad argument" },
		{ "select( 2, pcall( graphics.newTexture, { type = 'image', filename = {} } ) ):match( 'string expected' )",
			"string expected" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.call );
		EXPECT_EQ( c.expected, Eval( c.call ) );
	}
}

TEST_F( TextureObjectTest, GradientsMasksAndAbsentFunctions )
{
	struct Case { const char* read; const char* expected; } cases[] =
	{
		{ "graphics.newGradient( { 1, 0, 0 }, { 0, 0, 1 }, 'left' ).type", "gradient" },
		{ "graphics.newGradient( { 1, 0, 0 }, { 0, 0, 1 }, 'left' ).direction", "left" },
		{ "graphics.newGradient( { 0.5 }, { 0, 0, 1 }, 'up' ).color1[1]", "0.5" },
		{ "graphics.newGradient( { 1 }, { 0 }, 'up' ).graphicsCompatibility", "nil" },
		{ "select( 2, pcall( graphics.newGradient, 1, {}, 'up' ) ):match( 'bad argument #1.*table expected' ) ~= nil", "true" },
		{ "select( 2, pcall( graphics.newGradient, {}, nil, 'up' ) ):match( 'bad argument #2.*table expected' ) ~= nil", "true" },
		{ "select( 2, pcall( graphics.newGradient, {}, {}, 4 ) ):match( 'bad argument #3.*string expected' ) ~= nil", "true" },
		// A gradient table is a fill.
		{ "( function() local r = display.newRect( 0, 0, 10, 10 ); r.fill = graphics.newGradient( { 1, 0, 0 }, { 0, 0, 1 }, 'down' ); "
			"local v = r.fill.r1 .. ',' .. r.fill.b2; r:removeSelf(); return v end )()", "1,1" },
		{ "select( '#', graphics.newMask( 'mask.png' ) )", "0" }, // no such image: no mask
		{ "select( '#', graphics.newMask( {} ) )", "0" },
		{ "type( graphics.newImageSheet )", "function" },
		{ "type( graphics.newOutline ) .. type( graphics.getFontMetrics )", "functionfunction" },
		{ "type( graphics.defineShellTransform )", "function" },
		{ "type( graphics.defineVertexExtension )", "function" },
		{ "type( graphics.defineEffect )", "function" },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.read );
		EXPECT_EQ( c.expected, Eval( c.read ) );
	}
	GetDisplay().GetDefaults().SetV1Compatibility( true );
	EXPECT_EQ( "1", Eval( "graphics.newGradient( { 1 }, { 0 }, 'up' ).graphicsCompatibility" ) );
	GetDisplay().GetDefaults().SetV1Compatibility( false );
}

} // namespace
