// Decoding of PNG and JPEG image files held in memory. The codecs (libpng, libjpeg and
// libexif) live in the image module, opened on the first file that needs them
// (modules/Rtt_HostImageCodecs.h); these functions check the file's kind and forward.
//
// Decoding never crashes on bad input: a corrupt, truncated or unsupported file answers
// false with a message, and so does every file when the image module is missing.
#ifndef _Rtt_HostImageDecoder_H__
#define _Rtt_HostImageDecoder_H__

#include "Core/Rtt_Types.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

namespace Rtt
{

struct HostImageCodecs;

namespace HostImage
{

enum FileKind
{
	kUnknownFile = 0,
	kPngFile,
	kJpegFile
};

// What the file's header says, without decoding pixels.
struct Info
{
	FileKind kind = kUnknownFile;
	U32 width = 0;
	U32 height = 0;
	int exifOrientation = 1; // EXIF orientation code 1..8; 1 when the file has none
};

struct FreeDeleter
{
	void operator()( void* p ) const { free( p ); }
};

// Decoded pixels: packed rows of width x channels bytes. channels is 1 (grey), 3 (RGB)
// or 4 (RGBA, straight alpha).
struct Pixels
{
	std::unique_ptr< U8, FreeDeleter > data;
	U32 width = 0;
	U32 height = 0;
	U32 channels = 0;
};

// Images with more pixels than this are refused before any pixel memory is taken.
constexpr U64 kDefaultMaxPixels = (U64)1 << 28;

// The kind of file from its first bytes.
FileKind KindOf( const void* data, size_t size );

// Reads the header: kind, size and EXIF orientation (from a JPEG's APP1 segment or a
// PNG's eXIf chunk ahead of the image data). False with a message when the file is not
// a PNG or JPEG, its header is corrupt or the image exceeds maxPixels.
bool ReadInfo( const void* data, size_t size, Info& info, std::string& error,
	U64 maxPixels = kDefaultMaxPixels );

// Decodes the whole image as stored (no orientation applied). A JPEG may be decoded at
// a reduced size (a half, quarter or eighth) that is still at least minWidth x minHeight;
// pass 0, 0 for the full size. Truncated data is an error.
bool Decode( const void* data, size_t size, U32 minWidth, U32 minHeight, Pixels& out,
	std::string& error, U64 maxPixels = kDefaultMaxPixels );

// Takes decoded pixels as the decoder produces them, so that a caller that keeps a smaller
// or converted image never needs the whole decoded one in memory.
class RowSink
{
	public:
		// Called once, before any pixels, with the size and channels (1, 3 or 4 as in Pixels)
		// of the decoded image. False when the sink cannot take them: decoding then fails
		// with "out of memory".
		virtual bool Start( U32 width, U32 height, U32 channels ) = 0;

		// `count` pixels of row y at columns x0, x0 + step, x0 + 2 step ..., packed. A plain
		// file gives each row once, whole and in order (x0 0, step 1, count the width); an
		// interlaced PNG gives each row in parts, pass after pass, which together cover it
		// once. Called from inside the codec: must neither throw nor jump.
		virtual void Take( U32 y, U32 x0, U32 step, U32 count, const U8* pixels ) = 0;

	protected:
		~RowSink() = default;
};

// Decode, handing the pixels to the sink as they are decoded instead of collecting them.
// On failure the sink may have taken part of the image.
bool DecodeRows( const void* data, size_t size, U32 minWidth, U32 minHeight, RowSink& sink,
	std::string& error, U64 maxPixels = kDefaultMaxPixels );

// The image module's codecs, opened on first use (thread-safe). Null when the module is
// missing or of another build, with the reason in error; the first such failure is
// reported on stderr.
const HostImageCodecs* Codecs( std::string& error );

// Leaves the missing module unreported on stderr: for a process whose every image failure
// reaches the user another way (the launcher, whose failed frame lumora reports).
void KeepMissingModuleQuiet();

// Makes every later call use these codecs in place of the module's: for programs that link
// the module's sources directly (see LumoraModule_image). Call before any image is read.
void UseCodecs( const HostImageCodecs* codecs );

} // namespace HostImage

} // namespace Rtt

#endif // _Rtt_HostImageDecoder_H__
