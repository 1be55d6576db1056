#include "platform/ios/Rtt_AppleAudioRecorder.h"

#include "Audio/Rtt_SoundCodecs.h"
#include "Log/Rtt_Log.h"
#include "Platform/Rtt_AudioSessionInterface.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_Scheduler.h"
#include "platform/host/Rtt_HostMicrophone.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace Rtt
{

class AppleAudioRecorder::PermissionTask : public SchedulerTask
{
	public:
		explicit PermissionTask( const std::shared_ptr< AppleAudioRecorder* >& alive ) : fAlive( alive ) {}

		void operator()( Scheduler& ) override
		{
			if ( *fAlive ) { ( *fAlive )->PermissionAnswered(); }
		}

	private:
		std::shared_ptr< AppleAudioRecorder* > fAlive;
};

U32
AppleAudioRecorder::ComputeBufferSize( U32 sampleRate )
{
	// Bytes per packet 2, half a second.
	double size = (double)sampleRate * 2.0 * 0.5;
	return (U32)std::min( size, 65536.0 );
}

AppleAudioRecorder::AppleAudioRecorder( const LuaStateHandle& handle, Rtt_Allocator* allocator, const char* filePath,
	const MPlatform& platform )
:	PlatformAudioRecorder( handle, allocator, filePath ),
	fPlatform( platform ),
	fAlive( std::make_shared< AppleAudioRecorder* >( this ) ),
	fCodecs( nullptr ),
	fFile( nullptr ),
	fTemporaryPath(),
	fStartTime( 0 ),
	fRate( 0 ),
	fStopRequested( false ),
	fRecording( false )
{
}

AppleAudioRecorder::~AppleAudioRecorder()
{
	*fAlive = nullptr;
	fRecording.store( false );
	if ( fCaptureThread.joinable() ) { fCaptureThread.join(); }
	fDevice.reset();
	CloseFile( false );
}

void
AppleAudioRecorder::StartRecording()
{
	if ( fRecording.load() ) { return; }
	fStopRequested = false;
	Runtime* runtime = GetOpenRuntime();
	if ( runtime ) { runtime->GetScheduler().Append( new PermissionTask( fAlive ) ); }
}

void
AppleAudioRecorder::PermissionAnswered()
{
	if ( HostMicrophone::kGranted != HostMicrophone::Shared().GetAuthorization() ) { return; }
	if ( fRecording.load() || fStopRequested ) { return; }

	// Rates outside what audio devices offer record nothing (a huge rate would write
	// gigabytes per second of silence).
	const int kMaxRate = 384000;
	if ( GetSampleRate() < 1 || GetSampleRate() > kMaxRate ) { return; }
	fRate = (U32)GetSampleRate();
	const char* path = GetFilePath();
	if ( path && *path )
	{
		std::string target( path );
		size_t slash = target.rfind( '/' );
		std::string folder = ( std::string::npos == slash ) ? std::string( "." ) : target.substr( 0, slash );
		std::string name = ( std::string::npos == slash ) ? target : target.substr( slash + 1 );
		fTemporaryPath = folder + "/." + name + ".recording";
		SF_INFO info = {};
		info.samplerate = (int)std::min< U32 >( fRate, 0x7FFFFFFF );
		info.channels = 1;
		info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16; // plain AIFF: big-endian samples
		// Without the sound module no file is written, as when the file cannot be made.
		std::string problem;
		fCodecs = SoundCodecs::Get( problem );
		fFile = fCodecs ? fCodecs->sf_open( fTemporaryPath.c_str(), SFM_WRITE, &info ) : nullptr;
		if ( ! fFile )
		{
			fTemporaryPath.clear();
			return;
		}
	}

	if ( HostMicrophone::Shared().UsesDevice() )
	{
		fDevice.reset( new HostCaptureDevice( fRate, ComputeBufferSize( fRate ) ) );
		if ( ! fDevice->IsOpen() )
		{
			// Nothing is recorded and isRecording stays false; said once a run, however
			// often a game tries.
			static std::atomic< bool > sWarned( false );
			if ( ! sWarned.exchange( true ) )
			{
				Rtt_Log( "WARNING: media.newRecording: no sound input device could be opened: nothing is recorded" );
			}
			fDevice.reset();
			CloseFile( false );
			return;
		}
	}

	AudioSessionInterface* session = AudioSessionInterface::GetInstance();
	if ( session ) { session->SetImplicitRecordingModeIfNecessary(); }
	fStartTime = fPlatform.GetAbsoluteTime();
	fRecording.store( true );
	fRecordingState = 1;
	if ( fDevice ) { fCaptureThread = std::thread( &AppleAudioRecorder::Capture, this ); }
}

void
AppleAudioRecorder::Drain( std::vector< int16_t >& buffer )
{
	size_t n;
	while ( ( n = fDevice->Take( buffer.data(), buffer.size() ) ) > 0 )
	{
		if ( fFile ) { fCodecs->sf_writef_short( fFile, buffer.data(), (sf_count_t)n ); }
	}
}

void
AppleAudioRecorder::Capture()
{
	std::vector< int16_t > buffer( std::max< U32 >( 1, ComputeBufferSize( fRate ) / 2 ) );
	while ( fRecording.load() )
	{
		Drain( buffer );
		std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
	}
}

void
AppleAudioRecorder::WriteHeard()
{
	U64 now = fPlatform.GetAbsoluteTime();
	U64 elapsed = now > fStartTime ? now - fStartTime : 0;
	U64 frames = (U64)( (double)elapsed * fRate / 1e9 + 0.5 );
	const size_t bufferFrames = std::max< U32 >( 1, ComputeBufferSize( fRate ) / 2 );
	std::vector< int16_t > buffer( bufferFrames );
	for ( U64 done = 0; done < frames; )
	{
		size_t n = (size_t)std::min< U64 >( bufferFrames, frames - done );
		U64 at = fStartTime + (U64)( (double)done * 1e9 / fRate );
		HostMicrophone::Shared().Render( at, (int)fRate, buffer.data(), n );
		// A buffer that fails to write is skipped; recording goes on.
		if ( fFile ) { fCodecs->sf_writef_short( fFile, buffer.data(), (sf_count_t)n ); }
		done += n;
	}
}

void
AppleAudioRecorder::CloseFile( bool keep )
{
	if ( ! fFile ) { return; }
	fCodecs->sf_close( fFile );
	fFile = nullptr;
	const char* path = GetFilePath();
	if ( keep && path && 0 == rename( fTemporaryPath.c_str(), path ) ) {}
	else { remove( fTemporaryPath.c_str() ); }
	fTemporaryPath.clear();
}

void
AppleAudioRecorder::StopRecording()
{
	if ( ! fRecording.load() )
	{
		fStopRequested = true; // a permission answer still to come does not start
		return;
	}
	fRecording.store( false );
	if ( fDevice )
	{
		// The capture thread ends before the last samples and the file are closed.
		if ( fCaptureThread.joinable() ) { fCaptureThread.join(); }
		std::vector< int16_t > buffer( std::max< U32 >( 1, ComputeBufferSize( fRate ) / 2 ) );
		Drain( buffer );
		fDevice.reset();
	}
	else
	{
		WriteHeard();
	}
	CloseFile( true );
	AudioSessionInterface* session = AudioSessionInterface::GetInstance();
	if ( session ) { session->RestoreAudioSessionCategoryIfNecessary(); }
	fRecordingState = 0;
}

} // namespace Rtt
