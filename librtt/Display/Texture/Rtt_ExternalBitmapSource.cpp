/*
 * Turns a plug-in's callbacks into a bitmap, asking for size and format on every call and for
 * pixels once per open request. Each callback is tested before use, so a block with gaps, or one
 * cleared by Finalize, yields size 0 and no new pixels.
 */
#include "Display/Texture/Rtt_ExternalBitmapSource.h"

#include "renderer/Rtt_RenderLog.h"

#include <cstring>

namespace Rtt
{

ExternalBitmapSource::ExternalBitmapSource( const LumoraExternalTextureSource& callbacks, void* userData )
:	fCallbacks( callbacks ),
	fUserData( userData ),
	fBits( nullptr ),
	fRequested( false )
{
}

ExternalBitmapSource::~ExternalBitmapSource()
{
	Finalize();
}

void
ExternalBitmapSource::Finalize()
{
	// Taken out before the block is cleared, so a second call, such as the destructor's, finds no
	// callback to run.
	LumoraExternalNotify finalize = fCallbacks.finalize;
	memset( &fCallbacks, 0, sizeof( fCallbacks ) );
	if ( finalize ) { finalize( fUserData ); }
}

// A request stays open until FreeBits: asking again meanwhile answers the same pixels,
// so that the plug-in sees its request and release callbacks in pairs.
void*
ExternalBitmapSource::GetBits( Rtt_Allocator* )
{
	if ( fRequested ) { return fBits; }
	if ( ! fCallbacks.requestBitmap ) { return nullptr; }
	// Set before the answer is known: a request that yields null is still open and still gets its
	// release callback.
	fRequested = true;
	fBits = const_cast< void* >( fCallbacks.requestBitmap( fUserData ) );
	if ( ! fBits )
	{
		RenderLogPrintf( "ERROR: TextureResourceExternal - received null pointer for bitmap data\n" );
	}
	return fBits;
}

void
ExternalBitmapSource::FreeBits()
{
	if ( ! fRequested ) { return; }
	fRequested = false;
	fBits = nullptr;
	if ( fCallbacks.releaseBitmap ) { fCallbacks.releaseBitmap( fUserData ); }
}

U32
ExternalBitmapSource::Width() const
{
	return fCallbacks.width ? fCallbacks.width( fUserData ) : 0;
}

U32
ExternalBitmapSource::Height() const
{
	return fCallbacks.height ? fCallbacks.height( fUserData ) : 0;
}

BitmapSource::Format
ExternalBitmapSource::GetFormat() const
{
	switch ( fCallbacks.format ? fCallbacks.format( fUserData ) : 0 )
	{
		case 1: return kMask;
		case 2: return kRGB;
		// Any other number, or a missing format callback, counts as four-byte pixels.
		default: return kRGBA;
	}
}

} // namespace Rtt
