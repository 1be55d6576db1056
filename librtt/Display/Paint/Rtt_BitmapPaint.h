// A paint that draws a texture resource's picture, with a texture transform (x, y,
// rotation and scales) that moves the picture inside the shape.
#ifndef _Rtt_BitmapPaint_H__
#define _Rtt_BitmapPaint_H__

#include "Display/Paint/Rtt_Paint.h"
#include "Display/Rtt_Transform.h"

struct lua_State;

namespace Rtt
{

class FilePath;
class TextureRegistry;

class BitmapPaint : public Paint
{
	public:
		typedef Paint Super;

		// A paint of an image file (TextureRegistry::FindOrLoad flags); null when the file
		// gives no texture or gives a one-byte-per-pixel mask (then *isMask is set, when given,
		// so that the caller can say why: see kMaskAsPictureWarning). L is the calling thread
		// whose line warnings name (may be null).
		static BitmapPaint* NewBitmap( lua_State* L, TextureRegistry& registry, const char* filename, int baseDirectory,
			U32 flags, bool* isMask = nullptr );
		// The same for a file path; with isMask, null when the image is not grey-scale (a
		// texture without pixels in memory, a canvas, passes).
		static BitmapPaint* NewFromPath( lua_State* L, TextureRegistry& registry, const FilePath& path, U32 flags, bool isMask );
		// A paint of a bitmap that platform code made (taken over); null for null.
		static BitmapPaint* NewForBitmap( TextureRegistry& registry, BitmapSource* bitmap, bool cache );
		// The warning for a mask asked for as a picture (one %s: the texture's name).
		static const char kMaskAsPictureWarning[];
		// The warning for a texture named in the virtual-textures directory that cannot be a
		// mask (one %s: its name).
		static const char kTextureNotAMaskWarning[];

	public:
		// A bitmap paint over an existing resource (captures, snapshots, containers).
		explicit BitmapPaint( const SharedPtr< TextureResource >& texture );

	public:
		Paint* AsPaint( Type kind ) const override;
		void ApplyTextureTransform( Transform& t ) const override;
		// Capture textures hold the screen's rows bottom first, the order in which the
		// screen is read: their coordinates are turned over so the picture shows upright.
		void AdjustTextureCoordinates( ArrayVertex2& texCoords ) const override;
		const MUserdataAdapter* GetAdapter() const override;
		BitmapSource* GetBitmap() const override;

	public:
		// The texture transform. After changing it, call Invalidate( kTextureTransformFlag ).
		Transform& GetTransform() { return fTransform; }
		const Transform& GetTransform() const { return fTransform; }

	private:
		Transform fTransform;
};

} // namespace Rtt

#endif // _Rtt_BitmapPaint_H__
