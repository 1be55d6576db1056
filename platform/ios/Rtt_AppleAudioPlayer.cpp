/*
 * Plays one file at a time on a system channel of SoundMixer. Load only remembers the path; Play
 * opens the file, sizes the buffer, starts the channel and ends in Resume, which also continues a
 * paused sound. The mixer's callback shares fPlaying and clears it when a sound ends, while the
 * data stays until the next Close.
 */
#include "platform/ios/Rtt_AppleAudioPlayer.h"

#include "Audio/Rtt_PlatformOpenALPlayer.h"
#include "Audio/Rtt_SoundDecoder.h"
#include "Core/Rtt_NumberConversion.h"
#include "Platform/Rtt_AudioSessionInterface.h"

namespace Rtt
{

AppleAudioPlayer::BufferSize
AppleAudioPlayer::ComputeBufferSize( const Format& format )
{
	const U32 kMax = 0x10000;
	const U32 kMin = 0x4000;
	const U32 bound = format.maxPacketSize;
	U32 size;
	if ( 0 != format.framesPerPacket )
	{
		// Half a second of packets: 44100 Hz 16-bit stereo gives 44100 * 0.5 * 4 = 88200 bytes,
		// cut to 65536 below (16384 packets); 8000 Hz mono gives 8000, raised to 16384.
		size = Rtt_ToUInt32( ( format.sampleRate / format.framesPerPacket ) * 0.5 * bound );
	}
	else
	{
		size = bound > kMax ? bound : kMax;
	}
	// With variable packets, a bound above 64 KiB became the size itself and is not cut, so one
	// packet still fits.
	if ( size > kMax && size > bound )
	{
		size = kMax;
	}
	else if ( size < kMin )
	{
		size = kMin;
	}
	BufferSize result;
	result.bytes = size;
	result.packets = bound ? size / bound : 0;
	result.packetDescriptions = 0 == format.framesPerPacket || 0 == format.bytesPerPacket;
	return result;
}

AppleAudioPlayer::AppleAudioPlayer( const LuaStateHandle& handle )
:	PlatformAudioPlayer( handle, true ),
	fPath(),
	fData( nullptr ),
	fChannel( -1 ),
	fPlaying( false ),
	fPaused( false ),
	fChannelLoops( false )
{
}

AppleAudioPlayer::~AppleAudioPlayer()
{
	Close();
}

void
AppleAudioPlayer::Close()
{
	// The channel is halted before its data is freed, since it plays from that data. The
	// destructor needs this too: the callback holds a bare pointer to the player.
	SoundMixer::HaltSystem( fChannel, this );
	fChannel = -1;
	fPlaying.store( false );
	fPaused = false;
	if ( fData && SoundMixer::IsLiveData( fData ) ) { SoundMixer::FreeData( fData ); }
	fData = nullptr;
}

bool
AppleAudioPlayer::Load( const char* filePath )
{
	Close();
	fPath = filePath ? filePath : "";
	return ! fPath.empty();
}

void
AppleAudioPlayer::Play()
{
	if ( fPath.empty() ) { return; }
	// A play whose loop setting changed starts over with the new one (media.playSound()
	// while a sound loops replays it once).
	if ( fPlaying.load() && fChannelLoops != IsLooping() ) { Close(); }
	if ( ! fPlaying.load() )
	{
		// A play that ended or was stopped leaves its data behind; it is freed here before fData
		// is overwritten.
		Close();
		PlatformOpenALPlayer* kit = PlatformOpenALPlayer::GetInstance();
		if ( ! kit || ! kit->EnsureInitialized() ) { return; }

		// The decoder hands out 16-bit frames: one frame per packet, a packet per frame.
		std::string error;
		// Opened only to learn the rate and channel count; LoadSample is given the path, not this
		// decoder.
		std::unique_ptr< SoundDecoder > decoder = SoundDecoder::Open( fPath.c_str(), error );
		if ( ! decoder ) { return; }
		U32 frameBytes = (U32)decoder->Channels() * 2;
		BufferSize size = ComputeBufferSize( Format{ (double)decoder->Rate(), 1, frameBytes, frameBytes } );
		decoder.reset();

		fData = SoundMixer::LoadSample( fPath.c_str(), size.bytes, false, 2, 2, 1, false );
		if ( ! fData ) { return; }
		fChannelLoops = IsLooping();
		fChannel = SoundMixer::PlaySystem( fData, fChannelLoops ? -1 : 0, &OnFinished, this );
		if ( fChannel < 0 )
		{
			Close();
			return;
		}
		fPlaying.store( true );
		fPaused = false;
		SoundMixer::SetVolumeSystem( fChannel, this, fVolume );
	}
	Resume();
}

void
AppleAudioPlayer::Stop()
{
	if ( ! fPlaying.load() ) { return; }
	SoundMixer::HaltSystem( fChannel, this );
	fChannel = -1;
	fPlaying.store( false );
	fPaused = true;
}

void
AppleAudioPlayer::Pause()
{
	if ( ! fPlaying.load() ) { return; }
	SoundMixer::PauseSystem( fChannel, this, true );
	fPaused = true;
}

void
AppleAudioPlayer::Resume()
{
	if ( ! fPlaying.load() ) { return; }
	AudioSessionInterface* session = AudioSessionInterface::GetInstance();
	if ( session ) { session->SetAudioSessionActive( true ); }
	SoundMixer::PauseSystem( fChannel, this, false );
	fPaused = false;
	SoundMixer::SetVolumeSystem( fChannel, this, fVolume );
}

void
AppleAudioPlayer::SetVolume( float volume )
{
	// Kept even when nothing plays, because Play and Resume apply it to the channel.
	fVolume = volume;
	SoundMixer::SetVolumeSystem( fChannel, this, fVolume );
}

float
AppleAudioPlayer::GetVolume() const
{
	return fVolume;
}

void
AppleAudioPlayer::OnFinished( int, unsigned, SoundMixer::Data*, int natural, void* userData )
{
	// Under the kit's lock while the play is current (Stop and Close report nothing).
	AppleAudioPlayer* player = static_cast< AppleAudioPlayer* >( userData );
	player->fPlaying.store( false );
	// An end that is not natural clears the flag but reports nothing to the listener.
	if ( natural ) { player->NotifyCompletion(); }
}

} // namespace Rtt
