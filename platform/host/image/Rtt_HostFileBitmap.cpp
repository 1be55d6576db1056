#include "platform/host/image/Rtt_HostFileBitmap.h"

#include "platform/host/image/Rtt_HostPixels.h"

#include "Core/Rtt_Allocator.h"
#include "Core/Rtt_Integer.h"
#include "Log/Rtt_Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <sys/stat.h>

namespace Rtt
{

namespace
{

// Image files above this size are not read into memory.
const long long kMaxFileBytes = 512LL * 1024 * 1024;

// The EXIF rearrangement that leaves the stored pixels as the picture turned by the
// reported orientation: nothing for the plain turns (1, 3, 6, 8), the remaining mirror
// for the mirrored variants. Worked out as (turn of the reported orientation)^-1 after
// the full EXIF rearrangement.
int
MirrorCorrection( int exifCode )
{
	switch ( exifCode )
	{
		case 2: return 2; // mirrored left-right, no turn
		case 4: return 2; // mirrored top-bottom = turned 180 after a left-right mirror
		case 5: return 4; // transposed = turned clockwise after a top-bottom mirror
		case 7: return 4; // transverse = turned counter-clockwise after a top-bottom mirror
		default: return 1;
	}
}

bool
ReadWholeFile( const char* path, std::vector< U8 >& out, std::string& error )
{
	FILE* f = fopen( path, "rb" );
	if ( ! f )
	{
		error = std::string( "cannot open the file: " ) + strerror( errno );
		return false;
	}
	struct stat st;
	bool ok = 0 == fstat( fileno( f ), &st );
	if ( ok && ! S_ISREG( st.st_mode ) )
	{
		error = "not a regular file";
		ok = false;
	}
	else if ( ok && st.st_size > kMaxFileBytes )
	{
		error = "the file is too large";
		ok = false;
	}
	if ( ok )
	{
		out.resize( (size_t)st.st_size );
		ok = out.empty() || 1 == fread( out.data(), out.size(), 1, f );
		if ( ! ok ) { error = "cannot read the file"; }
	}
	fclose( f );
	return ok;
}

} // namespace

// ----------------------------------------------------------------------------

HostFileBitmap::HostFileBitmap( const char* path, bool isMask, const Limits& limits, const char* shownName, std::string* warning )
:	fName( shownName ? shownName : ( path ? path : "" ) ),
	fLimits( limits ),
	fIsMask( isMask ),
	fWarning( warning )
{
	if ( ! path )
	{
		fError = "no file path given";
		return;
	}
	// A file that cannot be read is the caller's to report (it knows whether the file
	// should exist); one that can be read but not decoded is reported here.
	if ( ReadWholeFile( path, fFileData, fError ) )
	{
		Load( isMask );
	}
	fWarning = nullptr;
}

HostFileBitmap::HostFileBitmap( const void* data, size_t size, bool isMask, const Limits& limits, const char* name )
:	fName( name ? name : "" ),
	fLimits( limits ),
	fIsMask( isMask )
{
	if ( data && size > 0 )
	{
		fFileData.assign( (const U8*)data, (const U8*)data + size );
	}
	Load( isMask );
}

HostFileBitmap::~HostFileBitmap()
{
	FreeBits();
}

HostFileBitmap*
HostFileBitmap::New( const char* path, bool isMask, const Limits& limits, const char* shownName, std::string* warning )
{
	HostFileBitmap* bitmap = new HostFileBitmap( path, isMask, limits, shownName, warning );
	if ( ! bitmap->HasImage() )
	{
		delete bitmap;
		bitmap = nullptr;
	}
	return bitmap;
}

void
HostFileBitmap::Load( bool isMask )
{
	fIsMask = isMask;
	if ( ! HostImage::ReadInfo( fFileData.data(), fFileData.size(), fInfo, fError, fLimits.maxPixels ) )
	{
		std::string message = "file '" + fName + "' does not contain a valid image (" + fError + ")";
		if ( fWarning ) { *fWarning = message; }
		else { Rtt_Log( "WARNING: %s\n", message.c_str() ); }
		fInfo = HostImage::Info();
		std::vector< U8 >().swap( fFileData );
		return;
	}
	fHasImage = true;
	fOrientation = OrientationForExif( fInfo.exifOrientation );
	fScale = CalculateScale();
}

S8
HostFileBitmap::OrientationForExif( int exifCode )
{
	switch ( exifCode )
	{
		case 3: case 4: return 3;
		case 5: case 6: return 0;
		case 7: case 8: return 2;
		default: return 1;
	}
}

float
HostFileBitmap::CalculateScale() const
{
	if ( ! fHasImage ) { return -1.0f; }

	const U32 w = fInfo.width;
	const U32 h = fInfo.height;
	U32 boxWidth = w;
	U32 boxHeight = h;
	if ( fLimits.screenWidth > 0 && fLimits.screenHeight > 0 )
	{
		boxWidth = Rtt_NextPowerOfTwo( fLimits.screenWidth );
		boxHeight = Rtt_NextPowerOfTwo( fLimits.screenHeight );
	}

	const U32 m = fLimits.maxTextureSize;
	if ( IsProperty( kFullResolution ) )
	{
		if ( 0 == m || ( w <= m && h <= m ) ) { return -1.0f; }
		Rtt_Log( "WARNING: Image size (%ld,%ld) exceeds max texture dimension (%ld). Image will be resized to fit.\n",
			(long)w, (long)h, (long)m );
		boxWidth = m;
		boxHeight = m;
	}
	else if ( m > 0 )
	{
		boxWidth = std::min( boxWidth, m );
		boxHeight = std::min( boxHeight, m );
	}

	// Turn the box to the image's shape.
	if ( w > h ? boxWidth < boxHeight : boxHeight < boxWidth )
	{
		std::swap( boxWidth, boxHeight );
	}
	if ( w <= boxWidth && h <= boxHeight ) { return -1.0f; }
	return std::min( (float)boxWidth / (float)w, (float)boxHeight / (float)h );
}

U32
HostFileBitmap::ScaledSide( U32 side ) const
{
	if ( ! WasScaled() || 0 == side ) { return side; }
	// The scale is a rounded float: a little tolerance keeps the side that set the scale
	// from landing one pixel short of its box. No side shrinks to nothing.
	double v = (double)side * (double)fScale;
	U32 scaled = (U32)( v * ( 1.0 + 1e-6 ) );
	return std::max( scaled, (U32)1 );
}

// ----------------------------------------------------------------------------
// Bitmap operations
// ----------------------------------------------------------------------------

void*
HostFileBitmap::GetBits( Rtt_Allocator* allocator )
{
	if ( ! fBits && fHasImage && ! fDecodeFailed )
	{
		if ( ! Decode( allocator ) )
		{
			fDecodeFailed = true;
			Rtt_Log( "WARNING: Could not decode the image file '%s': %s\n", fName.c_str(), fError.c_str() );
		}
	}
	return fBits;
}

namespace
{

// Takes decoded rows and keeps them as the bitmap stores them: each row is converted to
// premultiplied RGBA or grey as it arrives and, when the bitmap is smaller than the decoded
// image, averaged into the smaller image at once. What is held is the kept image (with, while
// scaling, its float sums) and one converted row, never the decoded image.
class KeptPixels : public HostImage::RowSink
{
	public:
		KeptPixels( bool isMask, U32 width, U32 height )
		:	fChannels( isMask ? 1 : 4 ),
			fWidth( width ),
			fHeight( height )
		{
		}

		bool Start( U32 width, U32 height, U32 channels ) override
		{
			fSourceChannels = channels;
			try
			{
				fPixels.assign( (size_t)fWidth * fHeight * fChannels, 0 );
				fRow.resize( (size_t)width * fChannels );
				if ( width != fWidth || height != fHeight )
				{
					fResampler.reset( new HostPixels::AreaResampler( width, height, fChannels, fWidth, fHeight ) );
				}
			}
			catch ( const std::bad_alloc& )
			{
				return false;
			}
			return true;
		}

		void Take( U32 y, U32 x0, U32 step, U32 count, const U8* pixels ) override
		{
			U8* row = fRow.data();
			if ( 1 == fChannels )
			{
				HostPixels::ToGrey( pixels, fSourceChannels, count, row );
			}
			else
			{
				HostPixels::ToPremultipliedRGBA( pixels, fSourceChannels, count, row );
			}
			if ( fResampler )
			{
				fResampler->Add( y, x0, step, count, row );
				return;
			}
			U8* target = &fPixels[( (size_t)y * fWidth + x0 ) * fChannels];
			for ( U32 k = 0; k < count; k++, target += (size_t)step * fChannels, row += fChannels )
			{
				memcpy( target, row, fChannels );
			}
		}

		// The kept image, Width x Height x channels bytes.
		const U8* Finish()
		{
			if ( fResampler )
			{
				fResampler->Finish( fPixels.data() );
				fResampler.reset();
			}
			std::vector< U8 >().swap( fRow );
			return fPixels.data();
		}

	private:
		U32 fChannels;
		U32 fWidth;
		U32 fHeight;
		U32 fSourceChannels = 0;
		std::vector< U8 > fPixels;
		std::vector< U8 > fRow;
		std::unique_ptr< HostPixels::AreaResampler > fResampler;
};

} // namespace

bool
HostFileBitmap::Decode( Rtt_Allocator* allocator )
{
	// A JPEG is decoded at the smallest reduced size that is still at least the stored size;
	// the rest of the way is averaged as the rows arrive.
	const U32 storedWidth = ScaledSide( fInfo.width );
	const U32 storedHeight = ScaledSide( fInfo.height );
	KeptPixels kept( fIsMask, storedWidth, storedHeight );
	if ( ! HostImage::DecodeRows( fFileData.data(), fFileData.size(), storedWidth, storedHeight, kept, fError,
		fLimits.maxPixels ) )
	{
		return false;
	}

	// Turned or mirrored as the orientation asks.
	const U32 channels = fIsMask ? 1 : 4;
	const int code = IsProperty( kUpright ) ? fInfo.exifOrientation : MirrorCorrection( fInfo.exifOrientation );
	fBits = (U8*)Rtt_Calloc( allocator, (size_t)storedWidth * storedHeight, channels );
	HostPixels::Orient( kept.Finish(), storedWidth, storedHeight, channels, code, fBits );
	fError.clear();
	return true;
}

void
HostFileBitmap::FreeBits()
{
	if ( fBits )
	{
		Rtt_FREE( fBits );
		fBits = nullptr;
	}
}

U32
HostFileBitmap::Width() const
{
	return IsProperty( kUpright ) ? UprightWidth() : ScaledSide( fInfo.width );
}

U32
HostFileBitmap::Height() const
{
	return IsProperty( kUpright ) ? UprightHeight() : ScaledSide( fInfo.height );
}

HostFileBitmap::Format
HostFileBitmap::GetFormat() const
{
	return fIsMask ? kMask : kRGBA8888;
}

bool
HostFileBitmap::IsSideways() const
{
	const int r = RotationBetween( fOrientation, kUprightOrientation );
	return ! ( 0 == r || 180 == r || -180 == r );
}

U32
HostFileBitmap::UprightWidth() const
{
	return ScaledSide( IsSideways() ? fInfo.height : fInfo.width );
}

U32
HostFileBitmap::UprightHeight() const
{
	return ScaledSide( IsSideways() ? fInfo.width : fInfo.height );
}

bool
HostFileBitmap::WasScaled() const
{
	return fScale > 0.0f;
}

float
HostFileBitmap::GetScale() const
{
	return WasScaled() ? fScale : 1.0f;
}

bool
HostFileBitmap::IsProperty( U8 mask ) const
{
	return 0 != ( fProperties & mask );
}

void
HostFileBitmap::SetProperty( U8 mask, bool on )
{
	if ( kGradient == mask ) { return; }

	const U8 before = fProperties;
	fProperties = on ? (U8)( fProperties | mask ) : (U8)( fProperties & ~mask );
	fProperties |= kGradient;
	if ( mask & kFullResolution )
	{
		fScale = CalculateScale();
	}
	// Pixels decoded under the old size or turn no longer match what the bitmap reports.
	if ( ( before ^ fProperties ) & ( kFullResolution | kUpright ) )
	{
		FreeBits();
	}
}

S8
HostFileBitmap::GetOrientation() const
{
	return fOrientation;
}

U8
HostFileBitmap::GetByteAlignment() const
{
	// Rows are packed: one-byte grey rows of any width are only byte aligned.
	return fIsMask ? 1 : 4;
}

} // namespace Rtt
