/*
 * Traces the outline of an image or of one image sheet frame and hands it to Lua as a flat array
 * of coordinates. The arguments are first reduced to a texture and a region in texels, the tracer
 * then works on the bitmap's raw bytes, and the points are copied into a table. Each step that
 * finds nothing ends the call without a result and without an error.
 */
#include "Display/Lua/Library/Rtt_LuaOutline.h"

#include "Display/Lua/Library/Rtt_LuaArguments.h"
#include "Display/Lua/Library/Rtt_LuaDirectoryArgument.h"
#include "Display/Paths/Rtt_OutlineTracer.h"
#include "Display/Rtt_Display.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_ImageSheet.h"
#include "Display/Texture/Rtt_ImageSheetFrame.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"

#include <lua.hpp>

#include <algorithm>
#include <vector>

namespace Rtt
{

namespace
{

// The byte of a pixel that holds alpha: -1 for formats without alpha, 0 for one-byte
// grey pixels (their only byte).
int
AlphaByteOf( int format )
{
	int alpha = -1;
	if ( BitmapSource::kRGB == format ) { return -1; }
	BitmapSource::GetColorByteIndexes( format, &alpha, nullptr, nullptr, nullptr );
	return alpha < 0 ? 0 : alpha;
}

// A frame coordinate in texels, truncated and kept within what a bitmap can span.
S32
ToTexels( float value, float scale )
{
	const double texels = (double)value * (double)scale;
	// The negated test also catches NaN, which gives 0. The limits matter because converting a
	// double outside the range of S32 is undefined.
	if ( ! ( texels > -1e9 ) ) { return texels != texels ? 0 : -1000000000; }
	return texels < 1e9 ? (S32)texels : 1000000000;
}

// Traces the region of the resource's bitmap; the points go to out.
void
Trace( TextureResource& resource, S32 x, S32 y, S32 width, S32 height, float coarseness, std::vector< Vertex2 >& out )
{
	BitmapSource* bitmap = resource.GetBitmap();
	if ( ! bitmap ) { return; }
	const int format = bitmap->GetFormat();
	const size_t bytesPerPixel = BitmapSource::BytesPerPixel( format );
	const void* bits = bitmap->GetBits( nullptr );
	if ( bits && bytesPerPixel > 0 )
	{
		const size_t alignment = std::max< size_t >( 1, bitmap->GetByteAlignment() );
		// Rows are padded up to the alignment: 5 pixels of 3 bytes with alignment 4 take ((15 + 3)
		// / 4) * 4 = 16 bytes.
		const size_t rowBytes = ( ( (size_t)bitmap->Width() * bytesPerPixel + alignment - 1 ) / alignment ) * alignment;
		const OutlineBitmap pixels = { static_cast< const U8* >( bits ), bitmap->Width(), bitmap->Height(),
			bytesPerPixel, rowBytes, AlphaByteOf( format ) };
		out = OutlineTracer( pixels, x, y, width, height, coarseness );
	}
	// Comes after the tracing, because pixels refers to these bits.
	bitmap->FreeBits();
}

} // namespace

int
LuaOutline::NewOutline( lua_State* L )
{
	Display& display = *static_cast< Display* >( lua_touserdata( L, lua_upvalueindex( 1 ) ) );
	// Values below 1 are raised to 1.
	const float coarseness = std::max( 1.0f, (float)LuaArguments::CheckNumber( L, "graphics.newOutline", 1 ) );

	TextureRegistry::Resource resource;
	S32 x = 0, y = 0, width = 0, height = 0;
	if ( LUA_TSTRING == lua_type( L, 2 ) )
	{
		int directory = 0;
		LuaDirectoryArgument::Read( L, 3, directory );
		resource = display.GetTextureRegistry().FindOrLoad( L, lua_tostring( L, 2 ), directory,
			TextureRegistry::kImageSuffixFlag, false );
		if ( resource.IsNull() || ! resource->GetBitmap() ) { return 0; }
		width = (S32)resource->GetBitmap()->Width();
		height = (S32)resource->GetBitmap()->Height();
	}
	else if ( ImageSheet::Reference* sheet = ImageSheet::ToImageSheet( L, 2 ) )
	{
		if ( sheet->IsNull() ) { return 0; }
		// A missing or non-numeric frame index counts as 1. Lua counts frames from 1 and GetFrame
		// from 0; the upper limit keeps the cast within 32 bits.
		const lua_Integer index = std::max< lua_Integer >( lua_tointeger( L, 3 ), 1 );
		const ImageSheetFrame* frame = ( *sheet )->GetFrame( (S32)std::min< lua_Integer >( index - 1, 0x7FFFFFFF ) );
		if ( ! frame ) { return 0; }
		resource = ( *sheet )->GetTextureResource();
		if ( resource.IsNull() ) { return 0; }
		// The frame's numbers are multiplied by its scale to reach texels of the bitmap: x 10 at
		// scale 2 starts at texel 20.
		x = ToTexels( (float)frame->GetX(), frame->GetScaleX() );
		y = ToTexels( (float)frame->GetY(), frame->GetScaleY() );
		width = ToTexels( (float)frame->GetWidth(), frame->GetScaleX() );
		height = ToTexels( (float)frame->GetHeight(), frame->GetScaleY() );
	}
	else
	{
		return 0;
	}

	std::vector< Vertex2 > points;
	Trace( *resource, x, y, width, height, coarseness, points );
	if ( points.empty() ) { return 0; }

	// Sized for two numbers per point; the point at i = 1 fills positions 3 and 4.
	lua_createtable( L, (int)( 2 * points.size() ), 0 );
	for ( size_t i = 0; i < points.size(); i++ )
	{
		lua_pushnumber( L, points[i].x );
		lua_rawseti( L, -2, (int)( 2 * i + 1 ) );
		lua_pushnumber( L, points[i].y );
		lua_rawseti( L, -2, (int)( 2 * i + 2 ) );
	}
	return 1;
}

} // namespace Rtt
