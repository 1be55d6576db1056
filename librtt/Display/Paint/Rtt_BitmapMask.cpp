/*
 * Holds a mask's size and transform and derives its bounds from them, asking the virtual
 * GetPictureSize when no full size is stored.
 */
#include "Display/Paint/Rtt_BitmapMask.h"

namespace Rtt
{

BitmapMask::BitmapMask( float width, float height )
:	fTransform(),
	fWidth( width > 0.0f ? width : -1.0f ),
	fHeight( height > 0.0f ? height : -1.0f )
{
}

BitmapMask::~BitmapMask()
{
}

void
BitmapMask::GetPictureSize( float& width, float& height ) const
{
	width = 0.0f;
	height = 0.0f;
}

Texture*
BitmapMask::GetTexture() const
{
	return nullptr;
}

void
BitmapMask::GetSize( float& width, float& height ) const
{
	// One side that is not above 0 discards the other too: 50 x -1 gives the picture's size, not a
	// width of 50.
	if ( fWidth > 0.0f && fHeight > 0.0f )
	{
		width = fWidth;
		height = fHeight;
	}
	else
	{
		GetPictureSize( width, height );
	}
}

void
BitmapMask::SetSize( float width, float height )
{
	if ( width >= 0.0f ) { fWidth = width; }
	if ( height >= 0.0f ) { fHeight = height; }
}

void
BitmapMask::GetSelfBounds( Rect& out )
{
	float w, h;
	GetSize( w, h );
	// InitializeCentered takes half sides, so 100 x 40 is passed as 50 and 20.
	out.InitializeCentered( 0.5f * w, 0.5f * h );
	fTransform.GetMatrix().ApplyToRect( out );
}

} // namespace Rtt
