#include "platform/ios/Rtt_AppleAudioRecorder.h"

#include "Audio/Rtt_SoundCodecs.h"
#include "Core/Rtt_Teardown.h"
#include "Log/Rtt_Log.h"
#include "Platform/Rtt_AudioSessionInterface.h"
#include "Runtime/Rtt_MPlatform.h"
#include "Runtime/Rtt_Runtime.h"
#include "Runtime/Rtt_Scheduler.h"
#include "platform/host/Rtt_HostMicrophone.h"
#include "platform/host/process/Rtt_HostSandboxFiles.h"
#include "platform/host/services/Rtt_HostServices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace
{

// The recorders that exist (main thread only); never destroyed. The run's ending stops their
// recordings, keeping what they recorded, as Stop does.
std::vector< AppleAudioRecorder* >&
LiveRecorders()
{
	static std::vector< AppleAudioRecorder* >* sLive = nullptr;
	if ( ! sLive )
	{
		sLive = new std::vector< AppleAudioRecorder* >;
		Teardown::Add( Teardown::kRecorder, []( int& )
		{
			for ( AppleAudioRecorder* recorder : *sLive )
			{
				if ( recorder->IsRecording() ) { recorder->StopRecording(); }
			}
		} );
	}
	return *sLive;
}

// libsndfile's reads and writes of the recording, on its descriptor (user data: the int).
sf_count_t
FileLength( void* fd )
{
	struct stat info;
	return 0 == fstat( *(int*)fd, &info ) ? (sf_count_t)info.st_size : -1;
}

sf_count_t
FileSeek( sf_count_t offset, int whence, void* fd )
{
	return (sf_count_t)lseek( *(int*)fd, (off_t)offset, whence );
}

sf_count_t
FileRead( void* bytes, sf_count_t count, void* fd )
{
	sf_count_t done = 0;
	while ( done < count )
	{
		ssize_t n = read( *(int*)fd, (char*)bytes + done, (size_t)( count - done ) );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 ) { break; }
		done += n;
	}
	return done;
}

// The error of the last write that fell short on this thread (libsndfile keeps no errno).
thread_local int tWriteError = 0;

sf_count_t
FileWrite( const void* bytes, sf_count_t count, void* fd )
{
	sf_count_t done = 0;
	while ( done < count )
	{
		ssize_t n = write( *(int*)fd, (const char*)bytes + done, (size_t)( count - done ) );
		if ( n < 0 && EINTR == errno ) { continue; }
		if ( n <= 0 )
		{
			tWriteError = n < 0 ? errno : ENOSPC;
			break;
		}
		done += n;
	}
	return done;
}

sf_count_t
FileTell( void* fd )
{
	return (sf_count_t)lseek( *(int*)fd, 0, SEEK_CUR );
}

} // namespace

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
	fFolder( -1 ),
	fDescriptor( -1 ),
	fTargetName(),
	fTemporaryName(),
	fStartTime( 0 ),
	fRate( 0 ),
	fStopRequested( false ),
	fRecording( false ),
	fWriteError( 0 )
{
	LiveRecorders().push_back( this );
}

AppleAudioRecorder::~AppleAudioRecorder()
{
	std::vector< AppleAudioRecorder* >& live = LiveRecorders();
	live.erase( std::remove( live.begin(), live.end(), this ), live.end() );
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
	fWriteError.store( 0 );
	const char* path = GetFilePath();
	if ( path && *path && ! OpenFile() ) { return; }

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

bool
AppleAudioRecorder::OpenFile()
{
	const std::string path( GetFilePath() );
	fFolder = HostSandboxFiles::OpenParent( path, fTargetName, false );
	if ( fFolder < 0 )
	{
		Rtt_Log( "WARNING: media.newRecording: cannot record into '%s' (%s): nothing is recorded", path.c_str(),
			ELOOP == errno ? "a symbolic link is on the way, which lumora does not follow" : strerror( errno ) );
		return false;
	}
	// What stands at the target and is not a regular file is not the game's recording: it is
	// left as it is rather than lost at Stop.
	struct stat info;
	if ( 0 == fstatat( fFolder, fTargetName.c_str(), &info, AT_SYMLINK_NOFOLLOW ) && ! S_ISREG( info.st_mode ) )
	{
		Rtt_Log( "WARNING: media.newRecording: '%s' is %s; it is left as it is and nothing is recorded", path.c_str(),
			HostServices::NotRegularProblem( info ).c_str() );
		CloseFile( false );
		return false;
	}
	// A new file (never one a game left under the name), opened without blocking.
	for ( int attempt = 0; fDescriptor < 0 && attempt < 100; attempt++ )
	{
		fTemporaryName = HostSandboxFiles::TemporaryName( fTargetName );
		if ( fTemporaryName.empty() ) { break; }
		fDescriptor = HostSandboxFiles::Open( fFolder, fTemporaryName, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, 0644,
			path.substr( 0, path.size() - fTargetName.size() - 1 ) );
		if ( fDescriptor < 0 && EEXIST != errno ) { break; }
	}
	if ( fDescriptor < 0 )
	{
		Rtt_Log( "WARNING: media.newRecording: cannot record into '%s' (%s): nothing is recorded", path.c_str(), strerror( errno ) );
		fTemporaryName.clear();
		CloseFile( false );
		return false;
	}
	SF_INFO sound = {};
	sound.samplerate = (int)std::min< U32 >( fRate, 0x7FFFFFFF );
	sound.channels = 1;
	sound.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16; // plain AIFF: big-endian samples
	// Without the sound module no file is written, as when the file cannot be made.
	std::string problem;
	fCodecs = SoundCodecs::Get( problem );
	static SF_VIRTUAL_IO sIO = { &FileLength, &FileSeek, &FileRead, &FileWrite, &FileTell };
	fFile = fCodecs ? fCodecs->sf_open_virtual( &sIO, SFM_WRITE, &sound, &fDescriptor ) : nullptr;
	if ( ! fFile )
	{
		CloseFile( false );
		return false;
	}
	return true;
}

void
AppleAudioRecorder::Drain( std::vector< int16_t >& buffer )
{
	size_t n;
	while ( ( n = fDevice->Take( buffer.data(), buffer.size() ) ) > 0 ) { WriteFrames( buffer.data(), n ); }
}

void
AppleAudioRecorder::WriteFrames( const int16_t* frames, size_t count )
{
	// After a write that fell short the recording is lost: nothing more is written.
	if ( ! fFile || 0 != fWriteError.load() ) { return; }
	tWriteError = 0;
	if ( (sf_count_t)count != fCodecs->sf_writef_short( fFile, frames, (sf_count_t)count ) )
	{
		fWriteError.store( 0 != tWriteError ? tWriteError : EIO );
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
		WriteFrames( buffer.data(), n );
		done += n;
	}
}

void
AppleAudioRecorder::CloseFile( bool keep )
{
	if ( fFile )
	{
		// Its header is written as it closes.
		tWriteError = 0;
		if ( 0 != fCodecs->sf_close( fFile ) && keep && 0 == fWriteError.load() ) { fWriteError.store( 0 != tWriteError ? tWriteError : EIO ); }
		fFile = nullptr;
	}
	if ( fDescriptor >= 0 )
	{
		// Whole on the disk before it takes the name: a power cut after the rename finds the
		// new recording, not an empty file in the earlier one's place.
		if ( keep && 0 == fWriteError.load() && 0 != fdatasync( fDescriptor ) ) { fWriteError.store( errno ); }
		if ( 0 != close( fDescriptor ) && keep && 0 == fWriteError.load() ) { fWriteError.store( errno ); }
		fDescriptor = -1;
	}
	if ( ! fTemporaryName.empty() )
	{
		const char* path = GetFilePath();
		struct stat info;
		bool kept = false;
		if ( ! keep ) {}
		else if ( 0 != fWriteError.load() )
		{
			// A recording cut short (a full disk) never replaces the earlier one.
			const bool earlier = 0 == fstatat( fFolder, fTargetName.c_str(), &info, AT_SYMLINK_NOFOLLOW );
			Rtt_Log( "WARNING: media.newRecording: the recording could not be written whole to '%s' (%s): it is lost%s", path,
				strerror( fWriteError.load() ), earlier ? " and the earlier file is left as it was" : "" );
		}
		else if ( 0 == fstatat( fFolder, fTargetName.c_str(), &info, AT_SYMLINK_NOFOLLOW ) && ! S_ISREG( info.st_mode ) )
		{
			// Made while recording: it is left as it is, and the game is told of the loss.
			Rtt_Log( "WARNING: media.newRecording: '%s' is %s; it is left as it is and the recording is lost", path,
				HostServices::NotRegularProblem( info ).c_str() );
		}
		else if ( 0 != renameat( fFolder, fTemporaryName.c_str(), fFolder, fTargetName.c_str() ) )
		{
			Rtt_Log( "WARNING: media.newRecording: the recording could not be saved as '%s' (%s): it is lost", path,
				strerror( errno ) );
		}
		else
		{
			kept = true;
			fsync( fFolder );
		}
		if ( ! kept ) { unlinkat( fFolder, fTemporaryName.c_str(), 0 ); }
		fTemporaryName.clear();
	}
	if ( fFolder >= 0 )
	{
		close( fFolder );
		fFolder = -1;
	}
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
