#include "Rtt_HostVideoPlayback.h"

#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Audio/Rtt_SoundDecoder.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace Rtt
{

namespace
{

std::function< bool() >&
FullScreenDismiss()
{
	static std::function< bool() > dismiss;
	return dismiss;
}

} // namespace

void
HostVideoPlayback::SetFullScreenDismiss( std::function< bool() > dismiss )
{
	FullScreenDismiss() = std::move( dismiss );
}

bool
HostVideoPlayback::DismissFullScreen()
{
	// A copy: the close clears the hook.
	std::function< bool() > dismiss = FullScreenDismiss();
	return dismiss && dismiss();
}

HostVideoPlayback::HostVideoPlayback( Delegate& delegate, HostNativePanel& panel, Clock clock, bool wait )
:	fDelegate( delegate ),
	fPanel( panel ),
	fClock( std::move( clock ) ),
	fWait( wait ),
	fRemote( false ),
	fStatus( kNone ),
	fPlaying( false ),
	fClockWaits( false ),
	fBase( 0.0 ),
	fStartMs( 0.0 ),
	fDidEnd( false ),
	fEndReported( false ),
	fMuted( false ),
	fSoundLate( false ),
	fFirstFrameMs( -1.0 ),
	fSound( nullptr ),
	fChannel( -1 ),
	fAlive( std::make_shared< bool >( true ) ),
	fFillMode( kLetterbox )
{
	fPanel.SetImageFit( HostNativePanel::kImageFit );
}

HostVideoPlayback::~HostVideoPlayback()
{
	*fAlive = false;
	StopSound();
	fDecoder.Close();
}

void
HostVideoPlayback::Load( const std::string& path, bool remote )
{
	StopSound();
	fPlaying = false;
	fBase = 0.0;
	fEndReported = false;
	fDidEnd = false;
	fPath = path;
	fRemote = remote;
	std::string error;
	// A run that does not wait for frames (a window) opens even a file on the decoder's
	// thread: the first video loads the module's libraries there, and the main thread's
	// frames never wait for them.
	fStatus = fDecoder.Open( path, remote, error, ! fWait ) ? kPending : kFailed;
	fPanel.ClearImage();
	// The sound starts with the first frame; a device opened then would hold that frame:
	// it opens meanwhile, on a thread of its own.
	fFirstFrameMs = -1.0;
	if ( ! fWait && kPending == fStatus && ! fSoundOutput.IsActive() && ! SoundMixer::IsInitialized() )
	{
		unsigned frequency = PlatformOpenALPlayer::GetFrequency();
		std::shared_ptr< std::atomic< bool > > open = std::make_shared< std::atomic< bool > >( false );
		fSoundOutputOpen = open;
		// os.exit while the device opens waits for it and closes it.
		SoundMixer::CloseAtExit();
		fSoundOutput = HostThreadStarter::Start( [frequency, open]()
		{
			SoundMixer::PrepareOutput( frequency );
			open->store( true );
		} );
	}
}

double
HostVideoPlayback::GetCurrentTime() const
{
	if ( ! fDecoder.IsOpen() ) { return std::numeric_limits< double >::quiet_NaN(); }
	double t = fBase;
	if ( fPlaying && ! fClockWaits ) { t += ( fClock() - fStartMs ) / 1000.0; }
	double total = fDecoder.GetDuration();
	return std::isnan( total ) ? t : std::min( t, total );
}

double
HostVideoPlayback::GetTotalTime() const
{
	return fDecoder.IsOpen() ? fDecoder.GetDuration() : std::numeric_limits< double >::quiet_NaN();
}

void
HostVideoPlayback::Play()
{
	if ( ! fDecoder.IsOpen() ) { return; }
	if ( fDidEnd )
	{
		// Played again from the end's report: from the start.
		fDidEnd = false;
		Seek( 0.0 );
	}
	if ( fPlaying ) { return; }
	fPlaying = true;
	fStartMs = fClock();
	// Before the first frame is decoded the clock waits, and the sound with it.
	fClockWaits = ! fDecoder.GetFrame() || SoundOutputOpening();
	if ( ! fClockWaits ) { StartSound(); }
}

void
HostVideoPlayback::Pause()
{
	if ( ! fPlaying ) { return; }
	fBase = GetCurrentTime();
	fPlaying = false;
	if ( fSound ) { SoundMixer::PauseSystem( fChannel, this, true ); }
}

void
HostVideoPlayback::Seek( double seconds )
{
	if ( ! fDecoder.IsOpen() ) { return; }
	fDidEnd = false;
	double total = fDecoder.GetDuration();
	if ( ! ( seconds >= 0.0 ) ) { seconds = 0.0; }
	if ( ! std::isnan( total ) ) { seconds = std::min( seconds, total ); }
	fBase = seconds;
	fStartMs = fClock();
	fEndReported = false;
	fDecoder.Seek( seconds );
	StopSound();
	if ( fPlaying ) { StartSound(); }
}

void
HostVideoPlayback::SetMuted( bool muted )
{
	fMuted = muted;
	if ( fSound ) { SoundMixer::SetVolumeSystem( fChannel, this, muted ? 0.0f : 1.0f ); }
}

bool
HostVideoPlayback::SoundOutputOpening() const
{
	return fSoundOutputOpen && ! fSoundOutputOpen->load();
}

void
HostVideoPlayback::StartSound()
{
	if ( fSound )
	{
		SoundMixer::PauseSystem( fChannel, this, false );
		return;
	}
	// The kit would wait for the device still opening: the sound joins once it is open.
	fSoundLate = SoundOutputOpening();
	if ( fSoundLate ) { return; }
	PlatformOpenALPlayer* kit = PlatformOpenALPlayer::GetInstance();
	if ( ! kit || ! kit->EnsureInitialized() ) { return; }
	// A remote sound comes from the decoder's worker, already at its place (opening or
	// seeking it here would wait on the network).
	std::unique_ptr< SoundDecoder > decoder = fRemote ? fDecoder.TakeSound() : HostVideoDecoder::OpenSound( fPath );
	if ( ! decoder ) { return; }
	double at = GetCurrentTime();
	if ( ! fRemote && at > 0.0 ) { decoder->SeekFrame( (int64_t)( at * decoder->Rate() ) ); }
	fSound = SoundMixer::LoadStream( std::move( decoder ), 8192, 8, 4, 2 );
	if ( ! fSound ) { return; }
	fChannel = SoundMixer::PlaySystem( fSound, 0, &SoundFinished, this );
	if ( fChannel < 0 )
	{
		SoundMixer::FreeData( fSound );
		fSound = nullptr;
		return;
	}
	SoundMixer::SetVolumeSystem( fChannel, this, fMuted ? 0.0f : 1.0f );
}

void
HostVideoPlayback::StopSound()
{
	fSoundLate = false;
	if ( ! fSound ) { return; }
	SoundMixer::HaltSystem( fChannel, this );
	SoundMixer::FreeData( fSound );
	fSound = nullptr;
	fChannel = -1;
}

void
HostVideoPlayback::SoundFinished( int, unsigned, SoundMixer::Data*, int, void* )
{
	// The stream ran out: the channel is free again; the data goes with StopSound.
}

void
HostVideoPlayback::SetFillMode( FillMode mode )
{
	fFillMode = mode;
	// The panel places the picture at each draw: a new mode or size needs no new image.
	static const HostNativePanel::ImageFit kFits[] = {
		HostNativePanel::kImageFit, HostNativePanel::kImageFill, HostNativePanel::kImageStretch };
	fPanel.SetImageFit( kFits[mode] );
}

void
HostVideoPlayback::ShowFrame()
{
	const U8* frame = fDecoder.GetFrame();
	if ( frame ) { fPanel.SetImage( frame, fDecoder.GetWidth(), fDecoder.GetHeight() ); }
}

void
HostVideoPlayback::Update()
{
	if ( kFailed == fStatus )
	{
		fStatus = kNone;
		fDelegate.VideoFailed();
		return;
	}
	if ( ! fDecoder.IsOpen() ) { return; }
	double t = GetCurrentTime();
	// Nothing waits for a video that is still being opened; in a window nothing waits for
	// a frame either, the first one included.
	bool wait = fWait && fDecoder.IsProbed();
	if ( fDecoder.Advance( t, wait ) ) { ShowFrame(); }
	if ( fPlaying && fClockWaits && fDecoder.GetFrame() )
	{
		// The first frame is here: the clock starts, with the sound once its device is open
		// (opened meanwhile; it is waited for a moment, then the sound joins when it can).
		const double now = fClock();
		if ( fFirstFrameMs < 0.0 ) { fFirstFrameMs = now; }
		if ( ! SoundOutputOpening() || now - fFirstFrameMs >= kSoundOutputWaitMs )
		{
			fClockWaits = false;
			fStartMs = now;
			StartSound();
		}
	}
	// A remote video's sound starts once its worker opened it; a late one once its device is.
	else if ( fPlaying && ! fClockWaits && ! fSound && ( fRemote || ( fSoundLate && ! SoundOutputOpening() ) ) )
	{
		StartSound();
	}
	if ( kPending == fStatus )
	{
		if ( fDecoder.GetFrame() ) { fStatus = kLoaded; fDelegate.VideoReady(); }
		else if ( fDecoder.HasFailed() ) { fStatus = kNone; fDecoder.Close(); fDelegate.VideoFailed(); }
		return;
	}
	// The end: the duration reached, or for a stream without one, its last frame shown.
	double total = fDecoder.GetDuration();
	bool atEnd = std::isnan( total ) ? fDecoder.HasEnded() : t >= total - 1e-6;
	if ( fPlaying && ! fClockWaits && ! fEndReported && atEnd )
	{
		// Stops at the end, as a player does.
		fBase = std::isnan( total ) ? t : total;
		fPlaying = false;
		StopSound();
		fEndReported = true;
		fDidEnd = true;
		// The delegate may delete this playback (a player that closes at its end).
		std::shared_ptr< bool > alive = fAlive;
		fDelegate.VideoEnded();
		if ( *alive ) { fDidEnd = false; }
	}
}

} // namespace Rtt
