#include "platform/host/Rtt_HostMicrophone.h"

#include "Audio/Rtt_SoundCodecs.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"
#include "platform/host/audio/Rtt_HostSoundRelay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace Rtt
{

namespace
{

// Recordings under way: the relay records from the first one's start to the last one's end.
std::mutex sCaptureLock;
int sCaptures = 0;

void
SendCapture( int channel, uint32_t kind, uint32_t rate )
{
	const HostSoundRelay::Message m = { kind, 0, rate };
	send( channel, &m, sizeof( m ), MSG_DONTWAIT | MSG_NOSIGNAL );
}

} // namespace

HostCaptureDevice::HostCaptureDevice( unsigned rate, size_t )
:	fChannel( HostSoundRelay::CaptureChannel() ),
	fPacket( sizeof( HostSoundRelay::Message ) + HostSoundRelay::kMaxCaptureSamples * 2 + 1 ),
	fPending( HostSoundRelay::kMaxCaptureSamples ),
	fTaken( 0 )
{
	fPending.clear();
	if ( fChannel < 0 ) { return; }
	std::lock_guard< std::mutex > guard( sCaptureLock );
	SendCapture( fChannel, HostSoundRelay::kStart, rate );
	// The relay answers once it tried its input (opening a device takes tens of milliseconds,
	// as it would here); what it recorded before is not this recording's.
	bool open = false;
	for ( auto until = std::chrono::steady_clock::now() + std::chrono::seconds( 2 ); ; )
	{
		const long long left = std::chrono::duration_cast< std::chrono::milliseconds >( until - std::chrono::steady_clock::now() ).count();
		struct pollfd watched = { fChannel, POLLIN, 0 };
		if ( left < 0 || poll( &watched, 1, (int)left ) <= 0 || ! ( watched.revents & POLLIN ) ) { break; }
		HostSoundRelay::Message m = { 0, 0, 0 };
		ssize_t n = recv( fChannel, fPacket.data(), fPacket.size(), MSG_DONTWAIT );
		if ( 0 == n ) { break; }
		if ( n < (ssize_t)sizeof( m ) ) { continue; }
		memcpy( &m, fPacket.data(), sizeof( m ) );
		if ( HostSoundRelay::kRecording == m.kind && m.value == rate ) { open = true; break; }
		if ( HostSoundRelay::kNoInput == m.kind ) { break; }
	}
	if ( open )
	{
		sCaptures++;
		return;
	}
	if ( 0 == sCaptures ) { SendCapture( fChannel, HostSoundRelay::kStop, 0 ); }
	fChannel = -1;
}

HostCaptureDevice::~HostCaptureDevice()
{
	if ( fChannel < 0 ) { return; }
	std::lock_guard< std::mutex > guard( sCaptureLock );
	if ( 0 == --sCaptures ) { SendCapture( fChannel, HostSoundRelay::kStop, 0 ); }
}

size_t
HostCaptureDevice::Take( int16_t* out, size_t max )
{
	if ( fChannel < 0 || 0 == max ) { return 0; }
	if ( fTaken >= fPending.size() )
	{
		// One packet: a head and as many samples as it says, else nothing.
		fPending.clear();
		fTaken = 0;
		ssize_t n = recv( fChannel, fPacket.data(), fPacket.size(), MSG_DONTWAIT );
		HostSoundRelay::Message m = { 0, 0, 0 };
		if ( n >= (ssize_t)sizeof( m ) ) { memcpy( &m, fPacket.data(), sizeof( m ) ); }
		if ( HostSoundRelay::kSamples != m.kind || m.value > HostSoundRelay::kMaxCaptureSamples
			|| (size_t)n != sizeof( m ) + (size_t)m.value * 2 )
		{
			return 0;
		}
		fPending.resize( m.value );
		memcpy( fPending.data(), fPacket.data() + sizeof( m ), (size_t)m.value * 2 );
	}
	size_t n = std::min( max, fPending.size() - fTaken );
	std::copy( fPending.begin() + (ptrdiff_t)fTaken, fPending.begin() + (ptrdiff_t)( fTaken + n ), out );
	fTaken += n;
	return n;
}

HostMicrophone&
HostMicrophone::Shared()
{
	static HostMicrophone sMicrophone;
	return sMicrophone;
}

std::shared_ptr< const HostMicrophone::Feed >
HostMicrophone::ReadFeed( const std::string& path, std::string& error )
{
	// Feeds are read while the script is, before the audio library's loader is installed.
	std::string problem;
	const SoundCodecs* codecs = HostSoundCodecs::Load( problem );
	if ( ! codecs )
	{
		error = "cannot read \"" + path + "\": " + problem;
		return nullptr;
	}
	SF_INFO info = {};
	SNDFILE* file = codecs->sf_open( path.c_str(), SFM_READ, &info );
	if ( ! file )
	{
		error = "cannot read \"" + path + "\": " + codecs->sf_strerror( nullptr );
		return nullptr;
	}
	// At most ten minutes of sound.
	const sf_count_t kMaxFrames = (sf_count_t)info.samplerate * 600;
	if ( info.channels < 1 || info.samplerate < 1 || info.frames < 0 || info.frames > kMaxFrames )
	{
		codecs->sf_close( file );
		error = "\"" + path + "\" is not a usable sound";
		return nullptr;
	}
	std::vector< float > interleaved( (size_t)info.frames * (size_t)info.channels );
	sf_count_t got = codecs->sf_readf_float( file, interleaved.data(), info.frames );
	codecs->sf_close( file );

	auto feed = std::make_shared< Feed >();
	feed->rate = info.samplerate;
	feed->samples.resize( (size_t)std::max< sf_count_t >( 0, got ) );
	for ( size_t i = 0; i < feed->samples.size(); i++ )
	{
		float sum = 0.0f;
		for ( int c = 0; c < info.channels; c++ ) { sum += interleaved[i * (size_t)info.channels + (size_t)c]; }
		feed->samples[i] = sum / (float)info.channels;
	}
	return feed;
}

void
HostMicrophone::SetUsesDevice( bool on )
{
	std::lock_guard< std::mutex > guard( fLock );
	fUsesDevice = on;
}

bool
HostMicrophone::UsesDevice() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fUsesDevice;
}

void
HostMicrophone::SetAuthorization( Authorization answer )
{
	std::lock_guard< std::mutex > guard( fLock );
	fAuthorization = answer;
}

HostMicrophone::Authorization
HostMicrophone::GetAuthorization() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fAuthorization;
}

void
HostMicrophone::Start( std::shared_ptr< const Feed > feed, uint64_t time )
{
	std::lock_guard< std::mutex > guard( fLock );
	fFeed = std::move( feed );
	fFeedStart = time;
}

void
HostMicrophone::Render( uint64_t time, int rate, int16_t* out, size_t frames ) const
{
	std::fill( out, out + frames, (int16_t)0 );
	std::lock_guard< std::mutex > guard( fLock );
	if ( ! fFeed || fFeed->samples.empty() || rate < 1 ) { return; }

	const std::vector< float >& s = fFeed->samples;
	// Seconds from the feed's start to the first frame (negative before it).
	double offset = ( time >= fFeedStart ) ? (double)( time - fFeedStart ) / 1e9 : -(double)( fFeedStart - time ) / 1e9;
	for ( size_t i = 0; i < frames; i++ )
	{
		double position = ( offset + (double)i / rate ) * fFeed->rate;
		if ( position < 0.0 ) { continue; }
		size_t k = (size_t)position;
		if ( k + 1 >= s.size() )
		{
			if ( k < s.size() ) { out[i] = (int16_t)std::lrint( std::max( -1.0f, std::min( 1.0f, s[k] ) ) * 32767.0f ); }
			else { break; }
			continue;
		}
		double f = position - (double)k;
		double v = s[k] * ( 1.0 - f ) + s[k + 1] * f;
		out[i] = (int16_t)std::lrint( std::max( -1.0, std::min( 1.0, v ) ) * 32767.0 );
	}
}

} // namespace Rtt
