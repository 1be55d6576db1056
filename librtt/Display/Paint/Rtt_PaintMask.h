// The mask of a display object whose picture is a bitmap paint: a grey-scale image whose
// pixels clip the object, with the mask's own transform and size.
#ifndef _Rtt_PaintMask_H__
#define _Rtt_PaintMask_H__

#include "Display/Paint/Rtt_BitmapMask.h"

struct Rtt_Allocator;
struct lua_State;

namespace Rtt
{

class BitmapPaint;
class FilePath;
class TextureRegistry;

class PaintMask : public BitmapMask
{
	public:
		typedef BitmapMask Super;

		// A mask of a grey-scale image file at full resolution; null when the file gives no
		// texture or is not grey-scale. L is the calling thread whose line warnings name.
		static PaintMask* NewFromPath( lua_State* L, TextureRegistry& registry, const FilePath& path );

	public:
		// Takes the paint over. A size that is not greater than 0 means the picture's own.
		explicit PaintMask( BitmapPaint* paint, float width = -1.0f, float height = -1.0f );
		~PaintMask() override;

	public:
		// The texture's size (the bitmap's when there is one).
		void GetPictureSize( float& width, float& height ) const override;
		Texture* GetTexture() const override;

	public:
		BitmapPaint* GetPaint() const { return fPaint; }

		// Whether the mask's pixel at (x, y) is not fully transparent; false without bitmap.
		bool HitTestPixel( Rtt_Allocator* allocator, S32 x, S32 y ) const;

	private:
		BitmapPaint* fPaint;
};

} // namespace Rtt

#endif // _Rtt_PaintMask_H__
