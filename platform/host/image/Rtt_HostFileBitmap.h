// A platform bitmap decoded from a PNG or JPEG file.
//
// The file is read when the bitmap is made; its header gives the size and the EXIF
// orientation at once, and the pixels are decoded only between GetBits and FreeBits.
// Colour images give format 5 (RGBA, alpha premultiplied, 4 bytes per pixel); masks give
// format 1 (8-bit grey, a colour picture reduced to luminance over black).
//
// Size rule: an image larger than the screen (each side rounded up to a power of two, and
// never above the maximum texture size) is scaled down to fit it, keeping its shape. With
// the full-resolution property only the maximum texture size limits it, and exceeding that
// logs a warning. A scaled image is decoded straight to its scaled size (each decoded row
// averaged in as it arrives), so decoding takes memory for the scaled image, not the file's.
//
// Orientation: the EXIF orientation maps to the engine's orientation of the stored
// pixels: 1 upright, 3 upside down, 0 a quarter turn that a clockwise turn undoes
// (EXIF 5 and 6), 2 a quarter turn that a counter-clockwise turn undoes (EXIF 7 and 8).
// With the upright property the pixels and sizes are turned upright. EXIF's mirrored
// variants (2, 4, 5, 7) are mirrored back while decoding, so that the pixels turned by
// the reported orientation always show the picture as its author saw it.
//
// Pixel formats and property bits are those of the engine's bitmap interface. Rows are
// packed: a mask's rows are aligned to 1 byte, colour rows to 4.
#ifndef _Rtt_HostFileBitmap_H__
#define _Rtt_HostFileBitmap_H__

#include "Core/Rtt_Types.h"
#include "Display/Texture/Rtt_BitmapSource.h"
#include "platform/host/image/Rtt_HostImageDecoder.h"

#include <string>
#include <vector>

struct Rtt_Allocator;

namespace Rtt
{

class HostFileBitmap : public BitmapSource
{
	public:
		typedef BitmapSource Super;

		// GetFormat answers kMask (8-bit grey) or kRGBA8888 (alpha premultiplied).
		// Properties: kGradient is set from construction and cannot be changed;
		// kFullResolution lets only the maximum texture size limit the size; kUpright turns
		// sizes and pixels upright; kImageSuffix is kept without effect here.

		// The screen and renderer sizes the size rule reads.
		struct Limits
		{
			U32 screenWidth = 0; // pixels; 0 when unknown (then the image's own size is the box)
			U32 screenHeight = 0;
			U32 maxTextureSize = 0; // 0 when unknown: no texture limit
			U64 maxPixels = HostImage::kDefaultMaxPixels; // larger files are refused
		};

	public:
		// Reads the file at path. A missing, unreadable or undecodable file gives a bitmap
		// without an image: sizes 0 and no bits; GetError tells why. Messages name the file
		// shownName (the name the game knows it by), or path when that is null. The warning
		// for a file that is not an image goes into warning when given, else to the log.
		HostFileBitmap( const char* path, bool isMask, const Limits& limits, const char* shownName = nullptr,
			std::string* warning = nullptr );

		// The same from encoded file bytes in memory (copied); name is used in messages.
		HostFileBitmap( const void* data, size_t size, bool isMask, const Limits& limits, const char* name );

		~HostFileBitmap() override;

		// A bitmap for the image file at path, or null when the file cannot be read or is
		// not an image (the caller decides whether that deserves a message).
		static HostFileBitmap* New( const char* path, bool isMask, const Limits& limits, const char* shownName = nullptr,
			std::string* warning = nullptr );

		HostFileBitmap( const HostFileBitmap& ) = delete;
		HostFileBitmap& operator=( const HostFileBitmap& ) = delete;

	public:
		// The decoded pixels, Width() x Height() of GetFormat(), rows packed, kept until
		// FreeBits. Null without an image or when decoding fails (a warning is logged once).
		void* GetBits( Rtt_Allocator* allocator ) override;
		void FreeBits() override;
		U32 Width() const override;
		U32 Height() const override;
		Format GetFormat() const override;
		U32 UprightWidth() const override;
		U32 UprightHeight() const override;
		bool WasScaled() const override;
		float GetScale() const override;
		bool IsProperty( U8 mask ) const override;
		void SetProperty( U8 mask, bool on ) override;
		S8 GetOrientation() const override;
		U8 GetByteAlignment() const override;

	public:
		// The scale rule: the factor that fits the image into its limit box, or -1 when it
		// is used at its own size (also without an image).
		float CalculateScale() const;

		bool HasImage() const { return fHasImage; }
		// Why there is no image or the pixels could not be decoded ("" otherwise).
		const std::string& GetError() const { return fError; }
		// The file's EXIF orientation code (1..8; 1 when it has none).
		int GetExifOrientation() const { return fInfo.exifOrientation; }

		// The engine orientation for an EXIF orientation code.
		static S8 OrientationForExif( int exifCode );

	private:
		void Load( bool isMask );
		bool IsSideways() const;
		U32 ScaledSide( U32 side ) const;
		bool Decode( Rtt_Allocator* allocator );

	private:
		std::string fName;
		std::vector< U8 > fFileData; // the encoded file, decoded again on each GetBits
		HostImage::Info fInfo;
		Limits fLimits;
		U8* fBits = nullptr;
		float fScale = -1.0f; // -1: used at its own size
		S8 fOrientation = 1;
		U8 fProperties = kGradient;
		bool fIsMask = false;
		bool fHasImage = false;
		bool fDecodeFailed = false;
		std::string fError;
		std::string* fWarning = nullptr; // while constructing: where Load's warning goes
};

} // namespace Rtt

#endif // _Rtt_HostFileBitmap_H__
