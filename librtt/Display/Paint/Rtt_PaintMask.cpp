#include "Display/Paint/Rtt_PaintMask.h"

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"

namespace Rtt
{

PaintMask*
PaintMask::NewFromPath( lua_State* L, TextureRegistry& registry, const FilePath& path )
{
	BitmapPaint* paint = BitmapPaint::NewFromPath( L, registry, path, TextureRegistry::kFullResolutionFlag, true );
	return paint ? new PaintMask( paint ) : nullptr;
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
