#include "Display/Paint/Rtt_PaintMask.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "Display/Texture/Rtt_TextureResourceCanvas.h"
#include "File/Rtt_FilePath.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Runtime/Rtt_MPlatform.h"

namespace Rtt
{

PaintMask*
PaintMask::NewFromPath( lua_State* L, TextureRegistry& registry, const FilePath& path )
{
	const char* name = path.GetFileName().c_str();
	BitmapPaint* paint = BitmapPaint::NewFromPath( L, registry, path, TextureRegistry::kFullResolutionFlag, true );
	if ( ! paint )
	{
		// A file that cannot be read has been warned about by the loader; a texture name
		// is looked up only.
		if ( MPlatform::kVirtualTexturesDir == path.GetBaseDirectory() && registry.FindByName( name ).IsNull() )
		{
			LumoraLuaWarning( L, "there is no texture named '%s' to make a mask of", name );
		}
		return nullptr;
	}
	// A texture with no pixels in memory masks when it is a canvas: the game draws the
	// mask's picture into it (its red channel is the mask's value).
	const SharedPtr< TextureResource >& resource = paint->GetTextureResource();
	if ( ! resource->GetBitmap() && TextureResource::kCanvas != resource->GetKind() )
	{
		LumoraLuaWarning( L, BitmapPaint::kTextureNotAMaskWarning, name );
		delete paint;
		return nullptr;
	}
	return new PaintMask( paint );
}

PaintMask::PaintMask( BitmapPaint* paint, float width, float height )
:	Super( width, height ),
	fPaint( paint )
{
}

PaintMask::~PaintMask()
{
	delete fPaint;
}

void
PaintMask::GetPictureSize( float& width, float& height ) const
{
	const TextureResource* resource = fPaint ? fPaint->GetTextureResource().Get() : nullptr;
	// A canvas covers its content size, whatever its pixels.
	if ( const TextureResourceCanvas* canvas = dynamic_cast< const TextureResourceCanvas* >( resource ) )
	{
		width = canvas->GetContentWidth();
		height = canvas->GetContentHeight();
		return;
	}
	width = resource ? float( resource->GetWidth() ) : 0.0f;
	height = resource ? float( resource->GetHeight() ) : 0.0f;
}

Texture*
PaintMask::GetTexture() const
{
	return fPaint ? fPaint->GetTexture() : nullptr;
}

bool
PaintMask::HitTestPixel( Rtt_Allocator* allocator, S32 x, S32 y ) const
{
	BitmapSource* bitmap = fPaint ? fPaint->GetBitmap() : nullptr;
	return bitmap && bitmap->IsPixelAbove( allocator, x, y, 0 );
}

} // namespace Rtt
