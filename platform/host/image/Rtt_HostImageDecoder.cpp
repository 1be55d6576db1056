#include "platform/host/image/Rtt_HostImageDecoder.h"

#include "platform/host/Rtt_HostModule.h"
#include "platform/host/modules/Rtt_HostImageCodecs.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Rtt
{

namespace HostImage
{

namespace
{

const U8 kPngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

// Codecs handed over by a program that links the module's sources.
std::atomic< const HostImageCodecs* > sGivenCodecs( nullptr );

// Why the module could not be had; set once, before sModule is.
std::string sModuleProblem;

// Whether a missing module is reported on stderr.
std::atomic< bool > sReportsMissingModule( true );

// libpng, libjpeg and libexif, through the image module opened on the first image file read
// or written: a game that uses none never maps them. Null when the module is missing
// (reported once, then given as each call's reason).
const HostImageCodecs*
ModuleCodecs()
{
	static const HostImageCodecs* sModule = []() -> const HostImageCodecs*
	{
		const HostImageCodecs* codecs = HostModule::Open< const HostImageCodecs >( "image", HostImageCodecs::kVersion,
			sModuleProblem );
		if ( ! codecs && sReportsMissingModule.load() )
		{
			fprintf( stderr, "lumora: warning: PNG and JPEG images cannot be read or written: %s\n", sModuleProblem.c_str() );
		}
		return codecs;
	}();
	return sModule;
}

// Collects the whole decoded image.
class PixelsSink : public RowSink
{
	public:
		explicit PixelsSink( Pixels& out ) : fOut( out ) {}

		bool Start( U32 width, U32 height, U32 channels ) override
		{
			fOut.data.reset( (U8*)malloc( (size_t)width * height * channels + 1 ) );
			fOut.width = width;
			fOut.height = height;
			fOut.channels = channels;
			return nullptr != fOut.data;
		}

		void Take( U32 y, U32 x0, U32 step, U32 count, const U8* pixels ) override
		{
			const U32 channels = fOut.channels;
			U8* target = fOut.data.get() + ( (size_t)y * fOut.width + x0 ) * channels;
			if ( 1 == step )
			{
				memcpy( target, pixels, (size_t)count * channels );
				return;
			}
			for ( U32 k = 0; k < count; k++, target += (size_t)step * channels, pixels += channels )
			{
				memcpy( target, pixels, channels );
			}
		}

	private:
		Pixels& fOut;
};

bool
Run( const void* data, size_t size, RowSink* sink, U32 minWidth, U32 minHeight, Info& info, std::string& error,
	U64 maxPixels )
{
	info = Info();
	const FileKind kind = KindOf( data, size );
	if ( kUnknownFile == kind )
	{
		// Known without the codecs: a file of another kind never opens the module.
		error = size > 0 ? "not a PNG or JPEG file" : "file is empty";
		return false;
	}
	const HostImageCodecs* codecs = Codecs( error );
	return codecs && codecs->decode( kind, data, size, minWidth, minHeight, sink, info, error, maxPixels );
}

} // namespace

const HostImageCodecs*
Codecs( std::string& error )
{
	const HostImageCodecs* given = sGivenCodecs.load();
	const HostImageCodecs* codecs = given ? given : ModuleCodecs();
	if ( ! codecs ) { error = sModuleProblem; }
	return codecs;
}

void
UseCodecs( const HostImageCodecs* codecs )
{
	sGivenCodecs = codecs;
}

void
KeepMissingModuleQuiet()
{
	sReportsMissingModule = false;
}

FileKind
KindOf( const void* data, size_t size )
{
	const U8* p = (const U8*)data;
	if ( p && size >= sizeof( kPngSignature ) && 0 == memcmp( p, kPngSignature, sizeof( kPngSignature ) ) )
	{
		return kPngFile;
	}
	if ( p && size >= 3 && 0xFF == p[0] && 0xD8 == p[1] && 0xFF == p[2] )
	{
		return kJpegFile;
	}
	return kUnknownFile;
}

bool
ReadInfo( const void* data, size_t size, Info& info, std::string& error, U64 maxPixels )
{
	return Run( data, size, nullptr, 0, 0, info, error, maxPixels );
}

bool
Decode( const void* data, size_t size, U32 minWidth, U32 minHeight, Pixels& out, std::string& error, U64 maxPixels )
{
	out = Pixels();
	PixelsSink sink( out );
	Info info;
	if ( ! Run( data, size, &sink, minWidth, minHeight, info, error, maxPixels ) )
	{
		out = Pixels();
		return false;
	}
	return true;
}

bool
DecodeRows( const void* data, size_t size, U32 minWidth, U32 minHeight, RowSink& sink, std::string& error,
	U64 maxPixels )
{
	Info info;
	return Run( data, size, &sink, minWidth, minHeight, info, error, maxPixels );
}

} // namespace HostImage

} // namespace Rtt
