/*
 * Turns a frame's rectangle into the texture coordinates that sample it, and reads the Lua tables
 * that describe packed frames. The constructor works the coordinates out once from the sheet's
 * texture size, so the sheet needs its texture by then; MapTextureCoordinates only interpolates
 * between them. SetTrim is an optional later step that changes the source size and offset, never
 * the coordinates. ParseFrameDescription fills a plain Description and touches no frame.
 */
#include "Display/Texture/Rtt_ImageSheetFrame.h"

#include "Display/Texture/Rtt_ImageSheet.h"

#include <lua.hpp>

#include <cmath>

namespace Rtt
{

namespace
{

const float kTolerance = 1.1920929e-7f;

float NearOneIsOne( float scale )
{
	return std::fabs( scale - 1.0f ) <= kTolerance ? 1.0f : scale;
}

// The field of the table at index when it is a number.
void ReadNumber( lua_State* L, int index, const char* key, float& out )
{
	// A negative index is resolved before the field is pushed, so -1 means the table on top.
	// Testing lua_type keeps out numeric strings such as "12", which lua_isnumber would accept.
	lua_getfield( L, index, key );
	if ( LUA_TNUMBER == lua_type( L, -1 ) )
	{
		out = (float)lua_tonumber( L, -1 );
	}
	lua_pop( L, 1 );
}

void ReadBoolean( lua_State* L, int index, const char* key, bool& out )
{
	lua_getfield( L, index, key );
	if ( LUA_TBOOLEAN == lua_type( L, -1 ) )
	{
		out = 0 != lua_toboolean( L, -1 );
	}
	lua_pop( L, 1 );
}

// Pushes the field of the table at index; answers whether it is a table (else pops it).
bool PushTableField( lua_State* L, int index, const char* key )
{
	lua_getfield( L, index, key );
	if ( lua_istable( L, -1 ) )
	{
		return true;
	}
	lua_pop( L, 1 );
	return false;
}

} // namespace

void
ImageSheetFrame::ParseFrameDescription( lua_State* L, Description& out )
{
	// An absolute index still names the description while its sub-tables are pushed above it.
	const int t = lua_gettop( L );
	if ( ! lua_istable( L, t ) )
	{
		return;
	}

	if ( PushTableField( L, t, "spriteColorRect" ) )
	{
		ReadNumber( L, -1, "x", out.colorRectX );
		ReadNumber( L, -1, "y", out.colorRectY );
		lua_pop( L, 1 );
	}
	if ( PushTableField( L, t, "textureRect" ) )
	{
		ReadNumber( L, -1, "x", out.textureRectX );
		ReadNumber( L, -1, "y", out.textureRectY );
		ReadNumber( L, -1, "width", out.textureRectWidth );
		ReadNumber( L, -1, "height", out.textureRectHeight );
		lua_pop( L, 1 );
	}
	if ( PushTableField( L, t, "spriteSourceSize" ) )
	{
		ReadNumber( L, -1, "width", out.sourceWidth );
		ReadNumber( L, -1, "height", out.sourceHeight );
		lua_pop( L, 1 );
	}
	ReadBoolean( L, t, "spriteTrimmed", out.trimmed );
	ReadBoolean( L, t, "textureRotated", out.rotated );
}

ImageSheetFrame::ImageSheetFrame( const ImageSheet& sheet, S32 x, S32 y, S32 width, S32 height,
	bool sampleInsideFrame, float scaleX, float scaleY )
:	fSheet( sheet ),
	fX( x ),
	fY( y ),
	fWidth( width ),
	fHeight( height ),
	fScaleX( scaleX ),
	fScaleY( scaleY ),
	fSourceWidth( width ),
	fSourceHeight( height ),
	fOffsetX( 0.0f ),
	fOffsetY( 0.0f ),
	fU0( 0.0f ),
	fV0( 0.0f ),
	fU1( 0.0f ),
	fV1( 0.0f ),
	fTrimmed( false )
{
	const float w = (float)sheet.GetTextureWidth();
	const float h = (float)sheet.GetTextureHeight();
	const float sx = NearOneIsOne( scaleX );
	const float sy = NearOneIsOne( scaleY );

	// A texture without pixels has no coordinates to give: the rectangle stays empty.
	if ( w > 0.0f )
	{
		fU0 = (float)x * sx / w;
		// With x 32, width 64, scale 2 and a 256-texel texture, u runs from 0.25 to 0.75. The sum
		// is 64-bit so that it cannot overflow.
		fU1 = (float)( (S64)x + width ) * sx / w;
	}
	if ( h > 0.0f )
	{
		fV0 = (float)y * sy / h;
		fV1 = (float)( (S64)y + height ) * sy / h;
	}

	if ( sampleInsideFrame && w > 0.0f && h > 0.0f )
	{
		// Linear filtering at the very edge would blend in texels of the neighbouring frame.
		const float halfTexelU = 0.5f / w;
		const float halfTexelV = 0.5f / h;
		fU0 += halfTexelU;
		fV0 += halfTexelV;
		fU1 -= halfTexelU;
		fV1 -= halfTexelV;
	}
}

void
ImageSheetFrame::SetTrim( S32 x, S32 y, S32 sourceWidth, S32 sourceHeight )
{
	if ( fWidth >= sourceWidth && fHeight >= sourceHeight )
	{
		return;
	}

	fSourceWidth = sourceWidth;
	fSourceHeight = sourceHeight;
	// Half the margin, rounded toward minus infinity (an arithmetic shift).
	fOffsetX = (float)( (S64)x + ( ( (S64)fWidth - sourceWidth ) >> 1 ) );
	// The distance between the two centres: height 50 cut at y 10 from 100 gives 10 - 25 = -15.
	fOffsetY = (float)( (S64)y + ( ( (S64)fHeight - sourceHeight ) >> 1 ) );
	// A frame cut from the exact centre has no offset and stays untrimmed, though its source size
	// is set.
	fTrimmed = std::fabs( fOffsetX ) > kTolerance || std::fabs( fOffsetY ) > kTolerance;
}

void
ImageSheetFrame::MapTextureCoordinates( float& u, float& v ) const
{
	// Nothing is clamped: a u outside 0..1 lands outside the frame.
	u = fU0 + u * ( fU1 - fU0 );
	v = fV0 + v * ( fV1 - fV0 );
}

} // namespace Rtt
