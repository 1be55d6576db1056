/*
 * Checks a bitmap's description, copies its pixels, converts and turns the copy as the file kind
 * and orientation need, and hands it to WriteImage. Refusals come back as a message in the result,
 * before anything is written.
 */
#include "platform/host/image/Rtt_HostBitmapWriter.h"

#include "platform/host/image/Rtt_HostPixels.h"

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace Rtt
{

namespace HostImage
{

namespace
{

// The EXIF rearrangement that turns stored pixels of an engine orientation upright.
int
UprightingCode( S8 orientation )
{
	switch ( orientation )
	{
		case 0: return 6; // a clockwise quarter turn
		case 2: return 8; // a counter-clockwise quarter turn
		case 3: return 3; // a half turn
		default: return 1;
	}
}

} // namespace

bool
IsJpegPath( const char* path )
{
	if ( ! path ) { return false; }
	size_t length = strlen( path );
	// A path too short to hold the ending counts as JPEG. No dot is looked for: "shot.PNG" and
	// "mypng" both mean PNG.
	if ( length < 3 ) { return true; }
	const char* end = path + length - 3;
	return ! ( 'p' == tolower( (unsigned char)end[0] ) && 'n' == tolower( (unsigned char)end[1] )
		&& 'g' == tolower( (unsigned char)end[2] ) );
}

WriteResult
WriteBitmapPixels( const BitmapPixels& bitmap, const char* path, float quality )
{
	WriteResult result;
	if ( ! path || ! *path )
	{
		result.message = "no file path given";
		return result;
	}
	// Zero stays as the mark of a format that cannot be written.
	U32 channels = 0;
	if ( 1 == bitmap.format ) { channels = 1; }
	else if ( bitmap.format >= 3 && bitmap.format <= 6 ) { channels = 4; }
	if ( 0 == channels )
	{
		result.message = "unsupported pixel format";
		return result;
	}
	if ( ! bitmap.pixels || 0 == bitmap.width || 0 == bitmap.height )
	{
		result.message = "no pixels to write";
		return result;
	}

	const bool jpeg = IsJpegPath( path );
	const size_t count = (size_t)bitmap.width * bitmap.height;
	// Working on a copy leaves the caller's pixels as they were.
	std::vector< U8 > work( (const U8*)bitmap.pixels, (const U8*)bitmap.pixels + count * channels );
	if ( ! jpeg && 5 == bitmap.format )
	{
		HostPixels::Unpremultiply( work.data(), count );
	}

	U32 width = bitmap.width;
	U32 height = bitmap.height;
	const int code = bitmap.isUpright ? 1 : UprightingCode( bitmap.orientation );
	if ( 1 != code )
	{
		std::vector< U8 > turned( work.size() );
		HostPixels::Orient( work.data(), width, height, channels, code, turned.data() );
		work.swap( turned );
		// A quarter turn exchanges the sides: 640 x 480 pixels at orientation 0 get code 6 and are
		// written as 480 x 640.
		if ( HostPixels::OrientSwapsSides( code ) ) { std::swap( width, height ); }
	}
	return WriteImage( path, jpeg ? kJpegFile : kPngFile, width, height, channels, work.data(), 0, false, quality );
}

} // namespace HostImage

} // namespace Rtt
