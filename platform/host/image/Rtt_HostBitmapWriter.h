// Saving a bitmap's pixels as a PNG or JPEG file, the way the engine saves captures and
// images: the picture is written upright, PNG keeps alpha, JPEG drops it.
//
// The file kind comes from the path: PNG when its lower-case form ends in "png", JPEG
// otherwise, at the given quality (0..1). Stored pixels turned by their orientation are
// turned upright first (unless the bitmap says they already are). Format 5 pixels carry
// premultiplied alpha: PNG stores straight alpha, so they are unpremultiplied on the way;
// other 4-byte formats are written as they are (the engine unpremultiplies captures that
// it saves as PNG). JPEG takes the colour bytes as they are, which for premultiplied
// pixels is the picture laid over black. A mask (format 1) is written as a grey image.
#ifndef _Rtt_HostBitmapWriter_H__
#define _Rtt_HostBitmapWriter_H__

#include "platform/host/image/Rtt_HostImageEncoder.h"

struct Rtt_Allocator;

namespace Rtt
{

namespace HostImage
{

// What the writer reads of a bitmap.
struct BitmapPixels
{
	const void* pixels = nullptr; // width x height pixels, rows packed
	U32 width = 0;
	U32 height = 0;
	int format = 0; // the engine's bitmap format number: 1 mask, 3..6 four bytes, R G B A in memory
	S8 orientation = 1; // of the stored pixels: 1 upright, 3 upside down, 0 and 2 quarter turns
	bool isUpright = false; // the bitmap's upright property: the pixels need no turn
};

// True when the path asks for JPEG output (it does not end in "png", in any case).
bool IsJpegPath( const char* path );

// Writes the pixels to the path as described above. Fails with a message for a missing
// path, a format other than 1 and 3..6, or a write error.
WriteResult WriteBitmapPixels( const BitmapPixels& bitmap, const char* path, float quality );

// The same for any bitmap with the engine's bitmap operations: its bits are read with the
// allocator and freed afterwards with FreeBits.
template < class Bitmap >
WriteResult WriteBitmap( Bitmap& bitmap, Rtt_Allocator* allocator, const char* path, float quality )
{
	BitmapPixels view;
	view.pixels = bitmap.GetBits( allocator );
	view.width = bitmap.Width();
	view.height = bitmap.Height();
	view.format = (int)bitmap.GetFormat();
	view.orientation = (S8)bitmap.GetOrientation();
	view.isUpright = bitmap.IsProperty( 0x4 );
	WriteResult result;
	if ( view.pixels )
	{
		result = WriteBitmapPixels( view, path, quality );
	}
	else
	{
		result.message = "the bitmap has no pixels";
	}
	bitmap.FreeBits();
	return result;
}

} // namespace HostImage

} // namespace Rtt

#endif // _Rtt_HostBitmapWriter_H__
