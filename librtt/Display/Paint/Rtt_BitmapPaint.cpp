/*
 * Makes paints over shared texture resources and keeps one-byte masks apart from pictures. The
 * factory functions get a resource from the registry, by file name or by registering a bitmap, and
 * build a paint only if there is one; the two that load files also check the bitmap's format
 * against the intended use. Afterwards the paint supplies its own transform and, for captures,
 * corrected coordinates.
 */
#include "Display/Paint/Rtt_BitmapPaint.h"

#include "Display/Texture/Rtt_BitmapSource.h"
#include "Display/Texture/Rtt_TextureRegistry.h"
#include "Display/Texture/Rtt_TextureResource.h"
#include "File/Rtt_FilePath.h"
#include "Lua/Rtt_LumoraLua.h"
#include "Runtime/Rtt_MPlatform.h"

namespace Rtt
{

namespace
{

bool
IsMaskResource( const SharedPtr< TextureResource >& resource )
{
	// The resource must not be null here, so the caller tests that first. A resource without a
	// bitmap in memory does not count as a mask.
	const BitmapSource* bitmap = resource->GetBitmap();
	return bitmap && BitmapSource::kMask == bitmap->GetFormat();
}

} // namespace

const char BitmapPaint::kMaskAsPictureWarning[] =
	"'%s' has one byte per pixel: it can be used as a mask, not as an image or a fill";

const char BitmapPaint::kTextureNotAMaskWarning[] =
	"the texture '%s' cannot be a mask: a mask is a grey-scale image or a canvas";

BitmapPaint*
BitmapPaint::NewBitmap( lua_State* L, TextureRegistry& registry, const char* filename, int baseDirectory, U32 flags,
	bool* isMask )
{
	// Cleared before loading, so that after a null result true means "loaded, but a mask" and
	// false means that there was no texture.
	if ( isMask ) { *isMask = false; }
	SharedPtr< TextureResource > resource = registry.FindOrLoad( L, filename, baseDirectory, flags, false );
	if ( resource.IsNull() ) { return nullptr; }
	if ( IsMaskResource( resource ) )
	{
		if ( isMask ) { *isMask = true; }
		return nullptr;
	}
	return new BitmapPaint( resource );
}

BitmapPaint*
BitmapPaint::NewFromPath( lua_State* L, TextureRegistry& registry, const FilePath& path, U32 flags, bool isMask )
{
	SharedPtr< TextureResource > resource =
		registry.FindOrLoad( L, path.GetFileName().c_str(), path.GetBaseDirectory(), flags, isMask );
	if ( resource.IsNull() ) { return nullptr; }

	// A mask must be grey-scale, and a picture must not be. The texture of a file is shared
	// by name, so a file already loaded as a picture cannot be a mask while that lives.
	const BitmapSource* bitmap = resource->GetBitmap();
	// The formats must agree both ways: a mask bitmap with isMask false is refused just as a
	// colour bitmap with isMask true is. Only the second case warns here; the first returns null
	// silently.
	if ( bitmap && ( BitmapSource::kMask == bitmap->GetFormat() ) != isMask )
	{
		if ( isMask && MPlatform::kVirtualTexturesDir == path.GetBaseDirectory() )
		{
			LumoraLuaWarning( L, kTextureNotAMaskWarning, path.GetFileName().c_str() );
		}
		else if ( isMask )
		{
			LumoraLuaWarning( L,
				"file '%s' is in use as an image and cannot be a mask; use a file of its own for the mask",
				path.GetFileName().c_str() );
		}
		return nullptr;
	}
	return new BitmapPaint( resource );
}

BitmapPaint*
BitmapPaint::NewForBitmap( TextureRegistry& registry, BitmapSource* bitmap, bool cache )
{
	SharedPtr< TextureResource > resource = registry.RegisterBitmap( bitmap, cache );
	return resource.NotNull() ? new BitmapPaint( resource ) : nullptr;
}

BitmapPaint::BitmapPaint( const SharedPtr< TextureResource >& texture )
:	Super( texture ),
	fTransform()
{
	SetType( kBitmap );
}

Paint*
BitmapPaint::AsPaint( Type kind ) const
{
	return kBitmap == kind ? const_cast< BitmapPaint* >( this ) : nullptr;
}

void
BitmapPaint::ApplyTextureTransform( Transform& t ) const
{
	// This replaces t rather than adding to it, so whatever the caller had in t is lost.
	t = fTransform;
}

void
BitmapPaint::AdjustTextureCoordinates( ArrayVertex2& texCoords ) const
{
	const SharedPtr< TextureResource >& resource = GetTextureResource();
	if ( resource.IsNull() || TextureResource::kCapture != resource->GetKind() ) { return; }
	Vertex2* uv = texCoords.WriteAccess();
	// Turns v over within 0 to 1, so 0.25 becomes 0.75; u is untouched. Doing it twice would undo
	// it.
	for ( S32 i = 0, n = texCoords.Length(); i < n; i++ ) { uv[i].y = 1.0f - uv[i].y; }
}

const MUserdataAdapter*
BitmapPaint::GetAdapter() const
{
	return AdapterForKind( kBitmapPaintAdapter );
}

BitmapSource*
BitmapPaint::GetBitmap() const
{
	const SharedPtr< TextureResource >& resource = GetTextureResource();
	return resource.NotNull() ? resource->GetBitmap() : nullptr;
}

} // namespace Rtt
