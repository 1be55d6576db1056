#include "platform/host/Rtt_HostMicrophone.h"

#include "Audio/Rtt_OpenAL.h"
#include "Audio/Rtt_SoundCodecs.h"
#include "platform/host/audio/Rtt_HostSoundCodecs.h"

#include <algorithm>
#include <cmath>

namespace Rtt
{

HostCaptureDevice::HostCaptureDevice( unsigned rate, size_t bufferFrames )
:	fDevice( OpenAL::Load()
		? alcCaptureOpenDevice( nullptr, rate, AL_FORMAT_MONO16, (ALCsizei)std::min< size_t >( bufferFrames, 1u << 20 ) )
		: nullptr )
{
	if ( fDevice ) { alcCaptureStart( static_cast< ALCdevice* >( fDevice ) ); }
}

HostCaptureDevice::~HostCaptureDevice()
{
	if ( ! fDevice ) { return; }
	ALCdevice* device = static_cast< ALCdevice* >( fDevice );
	alcCaptureStop( device );
	alcCaptureCloseDevice( device );
}

size_t
HostCaptureDevice::Take( int16_t* out, size_t max )
{
	if ( ! fDevice ) { return 0; }
	ALCdevice* device = static_cast< ALCdevice* >( fDevice );
	ALCint available = 0;
	alcGetIntegerv( device, ALC_CAPTURE_SAMPLES, 1, &available );
	size_t n = std::min( max, (size_t)std::max( 0, available ) );
	if ( n > 0 ) { alcCaptureSamples( device, out, (ALCsizei)n ); }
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
