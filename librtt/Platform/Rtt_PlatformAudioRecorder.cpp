/*
 * Gives derived recorders their starting values: recording state 0 and a sample rate of 44100.
 */
#include "Platform/Rtt_PlatformAudioRecorder.h"

namespace Rtt
{

PlatformAudioRecorder::PlatformAudioRecorder( const LuaStateHandle& handle, Rtt_Allocator* allocator, const char* filePath )
:	ListenerNotifier( handle, false ),
	fFilePath( allocator ),
	fAllocator( allocator ),
	fRecordingState( 0 ),
	fSampleRate( 44100 )
{
	if ( filePath ) { fFilePath.Set( filePath ); }
}

PlatformAudioRecorder::~PlatformAudioRecorder()
{
}

// Empty rather than pure, so derived recorders need not override it.
void
PlatformAudioRecorder::Hook()
{
}

} // namespace Rtt
