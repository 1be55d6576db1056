// The mask of a display object: a picture with its own transform whose pixels clip the
// object. The display objects rely on its transform (x, y, rotation, scale), its size and
// its bounds in the object's space; the picture itself (a bitmap paint with its texture)
// is attached by the paints.
#ifndef _Rtt_BitmapMask_H__
#define _Rtt_BitmapMask_H__

#include "Core/Rtt_Rect.h"
#include "Display/Rtt_Transform.h"

namespace Rtt
{

class Texture;

class BitmapMask
{
	public:
		// A size that is not greater than 0 is stored as -1 ("the picture's own size").
		BitmapMask( float width = -1.0f, float height = -1.0f );
		virtual ~BitmapMask();

		BitmapMask( const BitmapMask& ) = delete;
		BitmapMask& operator=( const BitmapMask& ) = delete;

	public:
		// The picture's own size; the base has no picture and answers 0 x 0.
		virtual void GetPictureSize( float& width, float& height ) const;
		// The texture drawn as the mask; the base has none (nothing is pushed).
		virtual Texture* GetTexture() const;

		// (width, height) when both are greater than 0, else the picture's size.
		void GetSize( float& width, float& height ) const;

		// Each value that is not negative is stored (0 included).
		void SetSize( float width, float height );

		// The rectangle of GetSize centred on the origin, transformed by the mask's own
		// transform: the mask's bounds in the space of the object it clips.
		void GetSelfBounds( Rect& out );

		Transform& GetTransform() { return fTransform; }
		const Transform& GetTransform() const { return fTransform; }

	private:
		Transform fTransform;
		float fWidth;
		float fHeight;
};

} // namespace Rtt

#endif // _Rtt_BitmapMask_H__
