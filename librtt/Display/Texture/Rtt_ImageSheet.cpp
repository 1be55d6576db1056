/*
 * Builds image sheets for Lua: Create loads the texture, reads an options table into a list of
 * frames and pushes a userdata that holds the sheet in a heap-allocated box. ReadOptions settles
 * the scale between content units and texels first, then hands over to one of three readers, for a
 * uniform grid, a list of frames or a sprite sheet description. The readers add their frames
 * through AddFrame, and the sheet owns them. The metatable's finalizer deletes the box when Lua
 * collects the userdata.
 */
#include "Display/Texture/Rtt_ImageSheet.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_Lua.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <algorithm>
#include <limits>
#include <memory>

namespace Rtt
{

namespace
{

// An integer field of the table at index (0 when absent or not a number).
S32 IntField( lua_State* L, int index, const char* key )
{
	// The value is popped again after the conversion, so the caller's stack indexes stay valid.
	lua_getfield( L, index, key );
	const S32 value = Rtt_LuaToInt32( L, -1 );
	lua_pop( L, 1 );
	return value;
}

S32 ClampToS32( U32 value )
{
	// Without the cap, a size above the signed range would turn negative in the cast.
	return (S32)std::min< U32 >( value, (U32)std::numeric_limits< S32 >::max() );
}

} // namespace

// Ties the parts together: Create tags its userdata with this name, and ToImageSheet and Finalize
// look for it.
const char ImageSheet::kMetatableName[] = "ImageSheet";

// ----------------------------------------------------------------------------
// Lua
// ----------------------------------------------------------------------------

int
ImageSheet::Create( lua_State* L, TextureRegistry& registry, DirectoryReader readDirectory )
{
	// Tests the exact type because lua_isstring would also accept a number.
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		LuaArguments::Error( L, "graphics.newImageSheet", 1, lua_pushfstring( L, "string (filename) expected, got %s", luaL_typename( L, 1 ) ) );
	}
	const char* filename = lua_tostring( L, 1 );

	int optionsIndex = 2;
	int directory = MPlatform::kResourceDir;
	// The directory argument is optional: when the reader finds one, the options table is expected
	// at argument 3 instead of 2.
	if ( readDirectory && readDirectory( L, optionsIndex, directory ) )
	{
		++optionsIndex;
	}
	if ( ! lua_istable( L, optionsIndex ) )
	{
		LuaArguments::Error( L, "graphics.newImageSheet", optionsIndex,
			lua_pushfstring( L, "table (options) expected, got %s", luaL_typename( L, optionsIndex ) ) );
	}

	TextureRegistry::Resource texture = registry.FindOrLoad( L, filename, directory,
		TextureRegistry::kFullResolutionFlag | TextureRegistry::kImageSuffixFlag, false );
	if ( texture.IsNull() )
	{
		// Answering no results makes the call evaluate to nil in a Lua assignment.
		return 0;
	}

	// A Lua error while reading the options unwinds through these owners.
	std::unique_ptr< ImageSheet > sheet( new ImageSheet( registry.GetAllocator(), texture ) );
	sheet->ReadOptions( L, optionsIndex, registry.GetHost().GetTextureDefaults() );

	std::unique_ptr< Reference > box( new Reference( sheet.release() ) );
	luaL_getmetatable( L, kMetatableName );
	const bool hasMetatable = lua_istable( L, -1 );
	lua_pop( L, 1 );
	if ( ! hasMetatable )
	{
		// Without its finalizer the box would never be freed.
		InitializeMetatable( L );
	}
	// The box is released only after the push has returned; until then the unique_ptr still frees
	// it if the push raises a Lua error.
	LumoraLuaPushUserdata( L, box.get(), kMetatableName );
	box.release();
	return 1;
}

ImageSheet::Reference*
ImageSheet::ToImageSheet( lua_State* L, int index )
{
	// Makes an index relative to the stack top absolute: with three values on the stack, -1
	// becomes 3. Pseudo-indexes, at or below LUA_REGISTRYINDEX, are left as they are.
	if ( index < 0 && index > LUA_REGISTRYINDEX )
	{
		index = lua_gettop( L ) + index + 1;
	}
	return static_cast< Reference* >( Lua::ToUserdata( L, index, kMetatableName ) );
}

void
ImageSheet::InitializeMetatable( lua_State* L )
{
	const luaL_Reg kMethods[] =
	{
		{ "__gc", &Finalize },
		{ nullptr, nullptr }
	};
	LumoraLuaInitializeMetatable( L, kMetatableName, kMethods );
}

int
ImageSheet::Finalize( lua_State* L )
{
	// Another kind's userdata given this metatable is left alone.
	void** userdata = static_cast< void** >( Lua::FinalizedKind( L, kMetatableName ) );
	Reference* box = userdata ? static_cast< Reference* >( *userdata ) : nullptr;
	if ( box )
	{
		// Cleared first: a finalizer called by hand must not free the box twice.
		*userdata = nullptr;
		delete box;
	}
	return 0;
}

// ----------------------------------------------------------------------------
// Sheet
// ----------------------------------------------------------------------------

ImageSheet::ImageSheet( Rtt_Allocator* allocator, const SharedPtr< TextureResource >& texture )
:	fTexture( texture ),
	fFrames( allocator ),
	fTrimCorrected( false )
{
}

ImageSheet::~ImageSheet()
{
	// The frames refer to the sheet: they go before the rest of it.
	fFrames.DeleteAll();
}

const ImageSheetFrame*
ImageSheet::GetFrame( S32 index ) const
{
	// Indexes count from 0, and one outside the list answers null.
	return index >= 0 && index < fFrames.Length() ? fFrames[index] : nullptr;
}

U32
ImageSheet::GetTextureWidth() const
{
	return fTexture.NotNull() ? fTexture->GetWidth() : 0;
}

U32
ImageSheet::GetTextureHeight() const
{
	return fTexture.NotNull() ? fTexture->GetHeight() : 0;
}

ImageSheetFrame&
ImageSheet::AddFrame( S32 x, S32 y, S32 width, S32 height, bool sampleInside, float scaleX, float scaleY )
{
	ImageSheetFrame* frame = new ImageSheetFrame( *this, x, y, width, height, sampleInside, scaleX, scaleY );
	// The list owns the frame from here on, until the destructor's DeleteAll. The returned
	// reference lets the readers set a trim afterwards.
	fFrames.Append( frame );
	return *frame;
}

void
ImageSheet::ReadOptions( lua_State* L, int index, const MTextureRegistryHost::TextureDefaults& defaults )
{
	// The field lookups below push values, which would make a relative index point at something
	// else.
	if ( index < 0 && index > LUA_REGISTRYINDEX )
	{
		index = lua_gettop( L ) + index + 1;
	}

	const S32 frameCount = IntField( L, index, "numFrames" );

	// Frames are given in the sheet's content units; the texture may hold more texels
	// (an image variant for a higher content scale).
	S32 contentWidth = ClampToS32( GetTextureWidth() );
	S32 contentHeight = ClampToS32( GetTextureHeight() );
	float scaleX = 1.0f;
	float scaleY = 1.0f;
	const S32 sheetContentWidth = IntField( L, index, "sheetContentWidth" );
	const S32 sheetContentHeight = IntField( L, index, "sheetContentHeight" );
	// Both sizes are needed; with only one given, the scale stays 1 and the texture's own size
	// counts as the content size.
	if ( sheetContentWidth >= 1 && sheetContentHeight >= 1 )
	{
		// Texels per content unit, worked out before the content size is overwritten: a texture
		// 2048 wide with a sheetContentWidth of 1024 gives 2. From here on the frames are measured
		// against 1024.
		scaleX = (float)contentWidth / (float)sheetContentWidth;
		scaleY = (float)contentHeight / (float)sheetContentHeight;
		contentWidth = sheetContentWidth;
		contentHeight = sheetContentHeight;
	}

	// Both settings are copied from the defaults now, so changing the defaults later does not
	// affect this sheet.
	fTrimCorrected = defaults.imageSheetFrameTrimCorrected;
	const bool sampleInside = defaults.imageSheetSampledInsideFrame;

	// A positive numFrames selects the grid even when the table also holds a frame list.
	if ( frameCount >= 1 )
	{
		ReadGrid( L, index, frameCount, contentWidth, contentHeight, scaleX, scaleY, sampleInside );
		return;
	}

	lua_getfield( L, index, "frames" );
	if ( lua_istable( L, -1 ) )
	{
		// The list is passed by its absolute index because the reader pushes each element on top
		// of it.
		ReadFrameList( L, lua_gettop( L ), scaleX, scaleY, sampleInside );
		lua_pop( L, 1 );
		return;
	}
	lua_pop( L, 1 );

	// The last layout tried. Without this table either, the sheet is left with no frames and no
	// error is raised.
	lua_getfield( L, index, "spriteSheetFrames" );
	if ( lua_istable( L, -1 ) )
	{
		ReadSpriteSheetFrames( L, lua_gettop( L ), scaleX, scaleY, sampleInside );
	}
	lua_pop( L, 1 );
}

void
ImageSheet::ReadGrid( lua_State* L, int index, S32 frameCount, S32 contentWidth, S32 contentHeight,
	float scaleX, float scaleY, bool sampleInside )
{
	const S32 width = IntField( L, index, "width" );
	const S32 height = IntField( L, index, "height" );
	const S32 borderOption = IntField( L, index, "border" );
	// A negative border counts as none.
	const S32 border = std::max( borderOption, 0 );
	// Sizes are compared in content units. A missing field reads as 0 and is refused here too.
	if ( ! ( width >= 1 && width <= contentWidth && height >= 1 && height <= contentHeight ) )
	{
		LuaArguments::Error( L, "graphics.newImageSheet", index, "for single frame size, 'options' table must contain valid 'width' and 'height' values" );
	}

	const S32 sourceX = IntField( L, index, "sourceX" );
	const S32 sourceY = IntField( L, index, "sourceY" );
	const S32 sourceWidth = IntField( L, index, "sourceWidth" );
	const S32 sourceHeight = IntField( L, index, "sourceHeight" );
	// A trim is applied only without a border, and only when the source is larger than the frame
	// in at least one direction.
	const bool trim = borderOption < 1 && ( sourceWidth > width || sourceHeight > height );

	// Row by row, each frame inside a border on every side. 64-bit sums: a border near
	// the integer limit must not wrap.
	S64 x = border;
	S64 y = border;
	for ( S32 k = 1; k <= frameCount; k++ )
	{
		// Checked before each frame is added, so moving to a new row after the last frame does no
		// harm and a sheet that is exactly full passes. The k in the message is the frame that did
		// not fit, counted from 1.
		if ( y + height > contentHeight )
		{
			luaL_error( L, "Incorrect number of frames (w,h) = (%d,%d) with border (%d) in texture (w,h) = (%d,%d). "
				"Failed after frame %d out of %d.", (int)width, (int)height, (int)border, (int)contentWidth,
				(int)contentHeight, (int)k, (int)frameCount );
		}

		ImageSheetFrame& frame = AddFrame( (S32)x, (S32)y, width, height, sampleInside, scaleX, scaleY );
		if ( trim )
		{
			frame.SetTrim( sourceX, sourceY, sourceWidth, sourceHeight );
		}

		// Neighbours do not share a border, hence twice the border between them. With width 32,
		// border 1 and content width 68, frames start at x = 1 and 35; the second ends at 67 and
		// its border at 68. The next x, 69, no longer fits, so the row ends and y grows by the
		// height plus 2.
		x += (S64)width + 2 * (S64)border;
		if ( x + width + border > contentWidth )
		{
			x = border;
			y += (S64)height + 2 * (S64)border;
		}
	}
}

void
ImageSheet::ReadFrameList( lua_State* L, int listIndex, float scaleX, float scaleY, bool sampleInside )
{
	// The length is capped because lua_rawgeti takes an int index.
	const int count = (int)std::min< size_t >( lua_objlen( L, listIndex ), (size_t)std::numeric_limits< int >::max() );
	for ( int i = 1; i <= count; i++ )
	{
		lua_rawgeti( L, listIndex, i );
		const int element = lua_gettop( L );
		if ( ! lua_istable( L, element ) )
		{
			luaL_error( L, "for multiple frame sizes, 'options' should contain an numerically-ordered array of tables. "
				"However, element %d, i.e. options[%d], was not a table.", i, i );
		}

		const S32 width = IntField( L, element, "width" );
		const S32 height = IntField( L, element, "height" );
		const S32 sourceWidth = IntField( L, element, "sourceWidth" );
		const S32 sourceHeight = IntField( L, element, "sourceHeight" );
		ImageSheetFrame& frame = AddFrame( IntField( L, element, "x" ), IntField( L, element, "y" ), width, height,
			sampleInside, scaleX, scaleY );
		// One larger source side is enough for a trim; the source offsets are read only in that
		// case.
		if ( sourceWidth > width || sourceHeight > height )
		{
			frame.SetTrim( IntField( L, element, "sourceX" ), IntField( L, element, "sourceY" ), sourceWidth, sourceHeight );
		}
		// Each element is removed before the next is fetched, so a long list does not fill the Lua
		// stack.
		lua_pop( L, 1 );
	}
}

void
ImageSheet::ReadSpriteSheetFrames( lua_State* L, int listIndex, float scaleX, float scaleY, bool sampleInside )
{
	// One record for all elements: a key an element lacks keeps the previous element's value.
	ImageSheetFrame::Description description;
	const int count = (int)std::min< size_t >( lua_objlen( L, listIndex ), (size_t)std::numeric_limits< int >::max() );
	for ( int i = 1; i <= count; i++ )
	{
		lua_rawgeti( L, listIndex, i );
		if ( ! lua_istable( L, -1 ) )
		{
			luaL_error( L, "for multiple frame sizes using spritesheet format, 'options.frames' should be a "
				"numerically-ordered array of tables. However, element %d, i.e. options.frames[%d], was not a table.",
				i, i );
		}
		// The element has to be on the stack while it is parsed; the frame is then built from the
		// description alone.
		ImageSheetFrame::ParseFrameDescription( L, description );
		lua_pop( L, 1 );

		ImageSheetFrame& frame = AddFrame( Rtt_ToInt32( description.textureRectX ),
			Rtt_ToInt32( description.textureRectY ), Rtt_ToInt32( description.textureRectWidth ),
			Rtt_ToInt32( description.textureRectHeight ), sampleInside, scaleX, scaleY );
		// Here the description's own flag decides on the trim, not a comparison of sizes as in the
		// other two layouts.
		if ( description.trimmed )
		{
			frame.SetTrim( Rtt_ToInt32( description.colorRectX ), Rtt_ToInt32( description.colorRectY ),
				Rtt_ToInt32( description.sourceWidth ), Rtt_ToInt32( description.sourceHeight ) );
		}
	}
}

} // namespace Rtt
