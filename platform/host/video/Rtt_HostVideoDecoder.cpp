#include "Rtt_HostVideoDecoder.h"

#include "Audio/Rtt_SoundDecoder.h"
#include "Rtt_HostVideoModule.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace Rtt
{

namespace
{

bool
StartsWith( const std::string& s, const char* prefix )
{
	return 0 == s.compare( 0, strlen( prefix ), prefix );
}

// A sound of the video module as the audio kit streams it.
class VideoSoundDecoder : public SoundDecoder
{
	public:
		explicit VideoSoundDecoder( VideoModule::Sound* sound ) : fSound( sound )
		{
			fChannels = 2;
			fRate = sound->Rate();
			fTotalFrames = sound->TotalFrames();
		}

		size_t Read( int16_t* out, size_t frames ) override { return fSound->Read( out, frames ); }
		bool SeekFrame( int64_t frame ) override { return fSound->SeekFrame( frame ); }

	private:
		std::unique_ptr< VideoModule::Sound > fSound;
};

std::unique_ptr< SoundDecoder >
Adopt( VideoModule::Sound* sound )
{
	if ( ! sound ) { return nullptr; }
	if ( sound->Rate() <= 0 )
	{
		delete sound;
		return nullptr;
	}
	return std::unique_ptr< SoundDecoder >( new VideoSoundDecoder( sound ) );
}

} // namespace

bool
HostVideoDecoder::IsAllowedRemote( const std::string& url )
{
	return StartsWith( url, "http://" ) || StartsWith( url, "https://" );
}

std::unique_ptr< SoundDecoder >
HostVideoDecoder::OpenSound( const std::string& path )
{
	std::string error;
	VideoModule* module = HostVideoModule::Get( error );
	return module ? Adopt( module->OpenSound( path ) ) : nullptr;
}

HostVideoDecoder::HostVideoDecoder()
:	fRemote( false ),
	fOpensOnWorker( false ),
	fProbed( false ),
	fStop( false ),
	fEnded( false ),
	fFailed( false ),
	fSeekPending( false ),
	fSeekTo( 0.0 ),
	fWidth( 0 ),
	fHeight( 0 ),
	fDuration( std::numeric_limits< double >::quiet_NaN() ),
	fCurrentPts( -1.0 )
{
}

HostVideoDecoder::~HostVideoDecoder()
{
	Close();
}

void
HostVideoDecoder::Probed( const VideoModule::Media& media )
{
	std::lock_guard< std::mutex > guard( fLock );
	fWidth = media.Width();
	fHeight = media.Height();
	fDuration = media.Duration();
}

bool
HostVideoDecoder::Open( const std::string& path, bool remote, std::string& error, bool onWorker )
{
	Close();
	fRemote = remote;
	if ( remote && ! IsAllowedRemote( path ) )
	{
		error = "only http and https media may be played";
		return false;
	}
	// A name that did not resolve (missing, refused, a URL without RemoteSource) comes
	// as no path: nothing is opened for it, on either thread.
	if ( path.empty() )
	{
		error = "no such file";
		return false;
	}
	fOpensOnWorker = remote || onWorker;
	if ( fOpensOnWorker )
	{
		// The worker opens it (and the module, on first use): a slow server or the
		// module's loading holds no frame of the game.
		fWorkerPath = path;
	}
	else
	{
		VideoModule* module = HostVideoModule::Get( error );
		fMedia.reset( module ? module->OpenMedia( path, false, error ) : nullptr );
		if ( ! fMedia ) { return false; }
		Probed( *fMedia );
	}
	fProbed = ! fOpensOnWorker;
	fStop = fEnded = fFailed = fSeekPending = false;
	fCurrent.clear();
	fCurrentPts = -1.0;
	fWorker = HostThreadStarter::Start( [this]() { Run(); } );
	return true;
}

int
HostVideoDecoder::GetWidth() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fWidth;
}

int
HostVideoDecoder::GetHeight() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fHeight;
}

double
HostVideoDecoder::GetDuration() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fDuration;
}

bool
HostVideoDecoder::IsProbed() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fProbed;
}

std::unique_ptr< SoundDecoder >
HostVideoDecoder::TakeSound()
{
	std::lock_guard< std::mutex > guard( fLock );
	return std::move( fSound );
}

void
HostVideoDecoder::Close()
{
	if ( fWorker.IsActive() )
	{
		{
			std::lock_guard< std::mutex > guard( fLock );
			fStop = true;
		}
		fChanged.notify_all();
		fWorker.Join();
	}
	fSound.reset();
	fMedia.reset();
	fWorkerPath.clear();
	fOpensOnWorker = false;
	fProbed = false;
	fWidth = fHeight = 0;
	fDuration = std::numeric_limits< double >::quiet_NaN();
	fQueue.clear();
	fCurrent.clear();
	fCurrentPts = -1.0;
}

bool
HostVideoDecoder::HasFailed() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fFailed;
}

bool
HostVideoDecoder::HasEnded() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fEnded && ! fSeekPending && fQueue.empty();
}

void
HostVideoDecoder::Seek( double seconds )
{
	if ( ! fWorker.IsActive() ) { return; }
	{
		std::lock_guard< std::mutex > guard( fLock );
		fSeekPending = true;
		fSeekTo = std::max( 0.0, seconds );
		fEnded = false;
		// A remote sound not yet taken belongs to the old place; the worker makes the next.
		fSound.reset();
		while ( ! fQueue.empty() )
		{
			fSpare.push_back( std::move( fQueue.front().rgba ) );
			fQueue.pop_front();
		}
	}
	fChanged.notify_all();
}

bool
HostVideoDecoder::Advance( double seconds, bool wait )
{
	if ( ! fWorker.IsActive() ) { return false; }
	std::unique_lock< std::mutex > lock( fLock );
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 5 );
	while ( true )
	{
		// Frames that a later due frame replaces are dropped.
		bool dropped = false;
		while ( fQueue.size() >= 2 && fQueue[1].pts <= seconds )
		{
			fSpare.push_back( std::move( fQueue.front().rgba ) );
			fQueue.pop_front();
			dropped = true;
		}
		if ( dropped ) { fChanged.notify_all(); }
		bool known = fFailed || ( fEnded && ! fSeekPending ) || ( ! fQueue.empty() && fQueue.back().pts > seconds );
		if ( ! wait || known ) { break; }
		if ( std::cv_status::timeout == fChanged.wait_until( lock, deadline ) ) { break; }
	}
	if ( fQueue.empty() ) { return false; }
	Frame& next = fQueue.front();
	if ( next.pts > seconds && ! fCurrent.empty() ) { return false; }
	fSpare.push_back( std::move( fCurrent ) );
	fCurrent = std::move( next.rgba );
	fCurrentPts = next.pts;
	fQueue.pop_front();
	lock.unlock();
	fChanged.notify_all();
	return true;
}

void
HostVideoDecoder::Run()
{
	const bool remote = fRemote;
	if ( fOpensOnWorker )
	{
		// Opened here, off the main thread; a remote URL's sound is made from the same
		// connection.
		std::string error;
		VideoModule* module = HostVideoModule::Get( error );
		std::unique_ptr< VideoModule::Media > media( module ? module->OpenMedia( fWorkerPath, remote, error ) : nullptr );
		std::unique_ptr< SoundDecoder > sound = media && remote ? Adopt( media->NewSound() ) : nullptr;
		if ( media ) { Probed( *media ); }
		std::unique_lock< std::mutex > lock( fLock );
		fProbed = true;
		// A seek asked meanwhile makes the sound for its own place.
		if ( ! fSeekPending ) { fSound = std::move( sound ); }
		fMedia = std::move( media );
		if ( fStop ) { return; }
	}
	{
		// Whatever was not opened fails here, as the one way a video that cannot be
		// played is reported.
		std::unique_lock< std::mutex > lock( fLock );
		if ( ! fMedia )
		{
			fFailed = true;
			fEnded = true;
			fChanged.notify_all();
			fChanged.wait( lock, [this]() { return fStop; } );
			return;
		}
	}
	VideoModule::Media& m = *fMedia;
	bool any = false;
	while ( true )
	{
		{
			std::unique_lock< std::mutex > lock( fLock );
			if ( fStop ) { return; }
			if ( fSeekPending )
			{
				double to = fSeekTo;
				lock.unlock();
				m.Seek( to );
				// The seek silenced the remote sound taken before; its successor starts at
				// the new place, from the same connection.
				std::unique_ptr< SoundDecoder > sound = remote ? Adopt( m.NewSound() ) : nullptr;
				lock.lock();
				// A later seek may have come meanwhile; it is handled on the next turn, and
				// makes the sound for its own place.
				if ( fSeekTo == to )
				{
					fSeekPending = false;
					if ( remote ) { fSound = std::move( sound ); }
				}
				continue;
			}
		}

		std::vector< U8 > rgba;
		{
			std::lock_guard< std::mutex > guard( fLock );
			if ( ! fSpare.empty() ) { rgba = std::move( fSpare.back() ); fSpare.pop_back(); }
		}
		rgba.resize( (size_t)fWidth * fHeight * 4 );
		double pts = 0.0;
		if ( m.NextFrame( rgba.data(), pts ) )
		{
			any = true;
			std::unique_lock< std::mutex > lock( fLock );
			fChanged.wait( lock, [this]() { return fStop || fSeekPending || fQueue.size() < kQueueFrames; } );
			if ( fStop ) { return; }
			if ( fSeekPending ) { fSpare.push_back( std::move( rgba ) ); continue; }
			fQueue.push_back( Frame{ pts, std::move( rgba ) } );
			lock.unlock();
			fChanged.notify_all();
			continue;
		}
		// The end (or an error): wait for a seek or the close.
		std::unique_lock< std::mutex > lock( fLock );
		fSpare.push_back( std::move( rgba ) );
		if ( ! any && ! fSeekPending ) { fFailed = true; }
		fEnded = true;
		fChanged.notify_all();
		fChanged.wait( lock, [this]() { return fStop || fSeekPending; } );
		if ( fStop ) { return; }
		any = true; // a seek after frames were seen
	}
}

} // namespace Rtt
