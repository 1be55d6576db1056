/*
 * Turns Lua arguments and tables into colours and paints, and colours back into Lua numbers.
 * Colour reading ends in ToColor, which takes its components from the stack; tables are unpacked
 * there first. LuaNewPaint picks a builder by the table's type field, and the composite builder
 * calls it again for its two parts, with a shared counter limiting the depth. Stack indices are
 * made absolute before anything is pushed, because a relative index would then mean another value.
 */
#include "Display/Lua/Library/Rtt_ColorArguments.h"

#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"

#include "Core/Rtt_NumberConversion.h"
#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Paint/Rtt_CameraPaint.h"
#include "Display/Paint/Rtt_CompositePaint.h"
#include "Display/Paint/Rtt_GradientPaint.h"
#include "Display/Paint/Rtt_ImageSheetPaint.h"
#include "Display/Paint/Rtt_Paint.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Lua/Rtt_LumoraLua.h"

#include <lua.hpp>

#include <cstring>
#include <memory>

namespace Rtt
{

namespace
{

// The system library's directory constants, like every other base-directory argument.
ImageSheet::DirectoryReader sDirectoryReader = &LuaDirectoryArgument::Read;

// Image paints load the variant of the file that suits the content scale.
const U32 kImagePaintFlags = 0x8;

const float kByteToUnit = 0.003921569f; // 1/255

// Composite tables nest paints; a table that contains itself must not recurse forever.
const int kMaxPaintNesting = 8;
int sPaintNesting = 0;

// The counter rises even for a level that is refused, and the destructor lowers it on each return.
// The ninth nested composite makes it 9, above the limit of 8, and gets null. Its parent then
// lacks a part and gives null too, so the whole nested paint fails.
struct NestingScope
{
	NestingScope() { ++sPaintNesting; }
	~NestingScope() { --sPaintNesting; }
	bool TooDeep() const { return sPaintNesting > kMaxPaintNesting; }
};

int
AbsoluteIndex( lua_State* L, int index )
{
	// With 5 values on the stack, -1 becomes 5. Pseudo-indices such as the registry or upvalues do
	// not depend on the top and are left alone.
	return ( index < 0 && index > LUA_REGISTRYINDEX ) ? lua_gettop( L ) + 1 + index : index;
}

// A component 0..1 (clamped; NaN counts as 0) as the nearest byte.
U8
UnitComponent( lua_State* L, int index )
{
	return RGBA::FromUnit( lua_tonumber( L, index ) );
}

// An integer component: the low 8 bits of the number, truncated toward zero.
U8
ByteComponent( lua_State* L, int index )
{
	// Values outside a byte wrap round and are not clamped: 256 gives 0, 300 gives 44 and -1 gives
	// 255.
	return U8( Rtt_SaturateCast< S64 >( lua_tonumber( L, index ) ) & 0xFF );
}

// The number in field `name` of the table at index as an integer (0 when absent).
S32
IntegerField( lua_State* L, int index, const char* name )
{
	lua_getfield( L, index, name );
	const S32 result = Rtt_LuaToInt32( L, -1 );
	lua_pop( L, 1 );
	return result;
}

} // namespace

Color
ColorArguments::ToColor( lua_State* L, int index, bool byteMode )
{
	index = AbsoluteIndex( L, index );
	// Everything up to the stack top counts as a component, so callers must have nothing else
	// above the colour. One value gives n = 0, four give n = 3.
	const int n = lua_gettop( L ) - index; // arguments after the first

	U8 ( *component )( lua_State*, int ) = byteMode ? ByteComponent : UnitComponent;

	RGBA c;
	c.r = component( L, index );
	if ( n < 2 )
	{
		// A grey, with an alpha when a second argument exists (nil reads as 0).
		c.g = c.r;
		c.b = c.r;
		// An absent alpha means opaque.
		c.a = ( n >= 1 ) ? component( L, index + 1 ) : 255;
	}
	else
	{
		c.g = component( L, index + 1 );
		c.b = component( L, index + 2 );
		c.a = ( n >= 3 ) ? component( L, index + 3 ) : 255;
	}
	return c.ToColor();
}

// A value that is not a table, or an empty table, leaves out untouched, so callers set their
// default colour beforehand.
void
ColorArguments::ReadColorArgs( lua_State* L, int index, Color& out, bool byteMode )
{
	index = AbsoluteIndex( L, index );
	if ( ! lua_istable( L, index ) ) { return; }

	const int length = (int)lua_objlen( L, index );
	if ( length <= 0 ) { return; }

	// Entries after the fourth are ignored.
	const int count = length < 4 ? length : 4;
	luaL_checkstack( L, count, "colour components" );
	for ( int i = 1; i <= count; i++ )
	{
		lua_rawgeti( L, index, i );
	}
	// The components are now the top count values, as ToColor needs. For { 1, 0, 0 } count is 3,
	// the index is -3 and n becomes 2: red with full alpha.
	out = ToColor( L, -count, byteMode );
	lua_pop( L, count );
}

// Pushes four values in the order red, green, blue, alpha, so the caller needs four free stack
// slots. Byte 128 is pushed as 128 in byte mode and as about 0.502 otherwise.
void
ColorArguments::PushColor( lua_State* L, Color color, bool byteMode )
{
	const RGBA c = RGBA::FromColor( color );
	const U8 bytes[4] = { c.r, c.g, c.b, c.a };
	for ( U8 b : bytes )
	{
		if ( byteMode )
		{
			lua_pushinteger( L, b );
		}
		else
		{
			lua_pushnumber( L, float( b ) * kByteToUnit );
		}
	}
}

int
ColorArguments::PushColorValues( lua_State* L, Color color )
{
	PushColor( L, color, false );
	// The number of values pushed, ready to be returned by a Lua C function.
	return 4;
}

Paint*
ColorArguments::LuaNewColorPaint( lua_State* L, int index, bool byteMode, TextureRegistry& registry )
{
	const Color color = ToColor( L, index, byteMode );
	// A plain colour still needs a texture, so it takes the registry's default one.
	return new Paint( registry.GetDefault(), color );
}

Paint*
ColorArguments::LuaNewPaint( lua_State* L, int index, TextureRegistry& registry )
{
	index = AbsoluteIndex( L, index );

	if ( lua_istable( L, index ) )
	{
		lua_getfield( L, index, "type" );
		const char* type = ( LUA_TSTRING == lua_type( L, -1 ) ) ? lua_tostring( L, -1 ) : nullptr;
		// The string stays valid while the table holds it; copy the choice before popping.
		int kind = -1;
		if ( type )
		{
			if ( 0 == strcmp( type, "image" ) ) { kind = 0; }
			else if ( 0 == strcmp( type, "gradient" ) ) { kind = 1; }
			else if ( 0 == strcmp( type, "composite" ) ) { kind = 2; }
			else if ( 0 == strcmp( type, "camera" ) ) { kind = 3; }
			else { kind = 4; }
		}
		lua_pop( L, 1 );

		// Here -1 means that type is absent or not a string, so the table is read as a colour; an
		// unknown type name has 4 and gives null.
		switch ( kind )
		{
			case -1:
			{
				// A colour table. An empty one gives white, the colour of a new paint.
				Color color = ColorWhite();
				ReadColorArgs( L, index, color, false );
				return new Paint( registry.GetDefault(), color );
			}
			case 0: return LuaNewImagePaint( L, index, registry );
			case 1: return LuaNewGradientPaint( L, index, registry );
			case 2: return LuaNewCompositePaint( L, index, registry );
			case 3: return LuaNewCameraPaint( L, registry );
			default: return nullptr;
		}
	}

	// The strict type test refuses numeric strings, which lead to null.
	if ( LUA_TNUMBER == lua_type( L, index ) )
	{
		// ToColor reads on to the stack top, so numbers after this one become further components.
		return LuaNewColorPaint( L, index, false, registry );
	}

	return nullptr;
}

Paint*
ColorArguments::LuaNewImagePaint( lua_State* L, int index, TextureRegistry& registry )
{
	index = AbsoluteIndex( L, index );
	Paint* result = nullptr;

	lua_getfield( L, index, "filename" );
	// A filename that is not a string is passed over, and the sheet field gets its turn below.
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		const char* filename = lua_tostring( L, -1 );

		int baseDirectory = MPlatform::kResourceDir;
		lua_getfield( L, index, "baseDir" );
		// An unset reader or a baseDir it does not accept falls back to the resource directory.
		if ( ! sDirectoryReader || ! sDirectoryReader( L, lua_gettop( L ), baseDirectory ) )
		{
			baseDirectory = MPlatform::kResourceDir;
		}
		lua_pop( L, 1 );

		bool isMask = false;
		BitmapPaint* paint = BitmapPaint::NewBitmap( L, registry, filename, baseDirectory, kImagePaintFlags, &isMask );
		if ( isMask ) { LumoraLuaWarning( L, BitmapPaint::kMaskAsPictureWarning, filename ); }
		if ( paint )
		{
			const BitmapSource* bitmap = paint->GetBitmap();
			// Canvas and capture textures are drawn on the GPU and have no pixels in memory.
			const bool drawnTexture = paint->GetTextureResource().NotNull()
				&& TextureResource::kImage != paint->GetTextureResource()->GetKind();
			// This is a warning and nothing more: the paint is returned even when its bitmap is
			// missing or empty.
			if ( ! drawnTexture && ( ! bitmap || 0 == bitmap->SizeInBytes() ) )
			{
				LumoraLuaWarning( L, "file '%s' does not contain a valid image", filename );
			}
		}
		result = paint;
	}
	// Popped after the last use of filename, because Lua keeps the text valid only while the
	// string is still reachable.
	lua_pop( L, 1 );

	// The sheet is tried when filename gave no paint, so a table with both fields prefers the
	// file.
	if ( ! result )
	{
		lua_getfield( L, index, "sheet" );
		ImageSheet::Reference* sheet = ImageSheet::ToImageSheet( L, -1 );
		if ( sheet && sheet->NotNull() )
		{
			S32 frame = IntegerField( L, index, "frame" );
			// A missing frame reads as 0 and so also gives the warning and frame 1.
			if ( frame < 1 )
			{
				LumoraLuaWarning( L, "image paint given an invalid frameIndex (%d). Defaulting to 1", (int)frame );
				frame = 1;
			}
			// Lua counts frames from 1 and the paint from 0: frame 3 is passed as 2.
			result = ImageSheetPaint::New( *sheet, frame - 1 );
		}
		lua_pop( L, 1 );
	}

	return result;
}

Paint*
ColorArguments::LuaNewGradientPaint( lua_State* L, int index, TextureRegistry& registry )
{
	index = AbsoluteIndex( L, index );

	// The colours count as bytes when graphicsCompatibility is 1, and as 0 to 1 otherwise.
	const bool byteMode = ( 1 == IntegerField( L, index, "graphicsCompatibility" ) );

	const Color black = RGBA{ 0, 0, 0, 255 }.ToColor();
	// Opaque black remains for a colour that is missing, empty or not a table.
	Color color1 = black;
	Color color2 = black;
	lua_getfield( L, index, "color1" );
	ReadColorArgs( L, -1, color1, byteMode );
	lua_pop( L, 1 );
	lua_getfield( L, index, "color2" );
	ReadColorArgs( L, -1, color2, byteMode );
	lua_pop( L, 1 );

	// A string sets the direction and leaves the angle 0; a number sets the angle and leaves the
	// direction down.
	int direction = GradientPaint::kDown;
	float angle = 0.0f;
	lua_getfield( L, index, "direction" );
	if ( LUA_TSTRING == lua_type( L, -1 ) )
	{
		direction = GradientPaint::DirectionForString( lua_tostring( L, -1 ) );
	}
	else if ( LUA_TNUMBER == lua_type( L, -1 ) )
	{
		angle = Rtt_ToFloat( lua_tonumber( L, -1 ) );
	}
	lua_pop( L, 1 );

	return GradientPaint::New( registry, color1, color2, direction, angle );
}

Paint*
ColorArguments::LuaNewCompositePaint( lua_State* L, int index, TextureRegistry& registry )
{
	index = AbsoluteIndex( L, index );

	const NestingScope scope;
	if ( scope.TooDeep() ) { return nullptr; }

	// Owned until both exist: a Lua error unwinding through here frees them.
	std::unique_ptr< Paint > paints[2];
	const char* keys[2] = { "paint1", "paint2" };
	for ( int i = 0; i < 2; i++ )
	{
		lua_getfield( L, index, keys[i] );
		// A part must be a table; a bare number, which LuaNewPaint would accept, leaves it empty.
		if ( lua_istable( L, -1 ) ) { paints[i].reset( LuaNewPaint( L, -1, registry ) ); }
		lua_pop( L, 1 );
	}

	// If one part failed, the other is freed here by its unique_ptr.
	if ( ! paints[0] || ! paints[1] ) { return nullptr; }

	Paint* paint1 = paints[0].release();
	Paint* paint2 = paints[1].release();
	return new CompositePaint( paint1, paint2 );
}

Paint*
ColorArguments::LuaNewCameraPaint( lua_State* L, TextureRegistry& registry )
{
	SharedPtr< TextureResource > texture = registry.GetVideoTexture();
	// Null when the registry has no video texture to offer.
	return texture.NotNull() ? new CameraPaint( texture ) : nullptr;
}

void
ColorArguments::SetDirectoryReader( ImageSheet::DirectoryReader reader )
{
	// Applies to later image paints; null is allowed and makes them use the resource directory.
	sDirectoryReader = reader;
}

} // namespace Rtt
