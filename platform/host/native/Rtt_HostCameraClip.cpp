/*
 * Encodes a clip of the camera's test pattern by handing the video module a callback that draws a
 * frame when asked for its number.
 */
#include "platform/host/native/Rtt_HostCameraClip.h"

#include "platform/host/Rtt_HostCameraFeed.h"
#include "platform/host/video/Rtt_HostVideoModule.h"
#include "platform/host/modules/Rtt_VideoModule.h"

#include <cstdio>

namespace Rtt
{

namespace HostCameraClip
{

namespace
{

// source is the address of Write's own parameter, passed through the module as an untyped pointer.
void
DrawFrame( void* source, uint64_t frame, uint8_t* rgba )
{
	HostCameraFeed::DrawPattern( *static_cast< int* >( source ), frame, rgba );
}

} // namespace

bool
Write( const std::string& path, int source, int seconds, int quality, std::string& error )
{
	// Out-of-range lengths are clamped, not refused: 0 records 1 second and 90 records 60.
	if ( seconds < 1 ) { seconds = 1; }
	if ( seconds > 60 ) { seconds = 60; }
	VideoModule* module = HostVideoModule::Get( error );
	if ( ! module ) { return false; }
	static const int64_t kBitRates[] = { 100000, 400000, 1600000 };
	const int fps = HostCameraFeed::kFramesPerSecond;
	bool ok = module->WriteClip( path, HostCameraFeed::kWidth, HostCameraFeed::kHeight, fps, seconds * fps,
		kBitRates[quality < 0 ? 0 : quality > 2 ? 2 : quality], &DrawFrame, &source, error );
	// Removes whatever a failed encoding had already written.
	if ( ! ok ) { remove( path.c_str() ); }
	return ok;
}

} // namespace HostCameraClip

} // namespace Rtt
