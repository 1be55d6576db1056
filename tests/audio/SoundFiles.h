// Test sounds written with libsndfile, and the analysis of what lumora --audio-out wrote:
// the left channel of a 16-bit stereo WAV, its first and last sounding samples, its
// frequency by zero crossings and its loudness per window.
#ifndef _SoundFiles_H__
#define _SoundFiles_H__

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SoundFiles
{

const int kRate = 44100;

// A tone of each (frequency, seconds) in turn, at amplitude 0.5.
inline std::vector< float >
Tones( const std::vector< std::pair< double, double > >& parts )
{
	std::vector< float > samples;
	for ( const auto& part : parts )
	{
		size_t n = (size_t)std::lround( part.second * kRate );
		for ( size_t i = 0; i < n; i++ ) { samples.push_back( (float)( 0.5 * std::sin( 2.0 * M_PI * part.first * (double)i / kRate ) ) ); }
	}
	return samples;
}

// Writes mono samples in a libsndfile format (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...).
inline bool
Write( const std::string& path, int format, const std::vector< float >& samples )
{
	SF_INFO info;
	memset( &info, 0, sizeof( info ) );
	info.samplerate = kRate;
	info.channels = 1;
	info.format = format;
	SNDFILE* file = sf_open( path.c_str(), SFM_WRITE, &info );
	if ( ! file ) { return false; }
	sf_count_t written = sf_writef_float( file, samples.data(), (sf_count_t)samples.size() );
	sf_close( file );
	return written == (sf_count_t)samples.size();
}

const int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
const int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
const int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

struct Mix
{
	int rate = 0;
	int channels = 0;
	std::vector< int16_t > left;
	std::string bytes; // the whole file

	bool Empty() const { return left.empty(); }

	// The first and last samples above the threshold; -1 when none.
	long FirstSounding( int threshold = 0, long from = 0 ) const
	{
		for ( size_t i = (size_t)std::max( 0L, from ); i < left.size(); i++ )
		{
			if ( std::abs( left[i] ) > threshold ) { return (long)i; }
		}
		return -1;
	}

	long LastSounding( int threshold = 0 ) const
	{
		for ( size_t i = left.size(); i-- > 0; )
		{
			if ( std::abs( left[i] ) > threshold ) { return (long)i; }
		}
		return -1;
	}

	// Rising zero crossings per second between two sample positions.
	double Frequency( long begin, long end ) const
	{
		long crossings = 0;
		for ( long i = begin + 1; i < end && i < (long)left.size(); i++ )
		{
			if ( left[i - 1] < 0 && left[i] >= 0 ) { ++crossings; }
		}
		return (double)crossings * rate / (double)( end - begin );
	}

	// Root mean square of a window.
	double Rms( long begin, long length ) const
	{
		double sum = 0.0;
		long n = 0;
		for ( long i = begin; i < begin + length && i < (long)left.size(); i++, n++ ) { sum += (double)left[i] * left[i]; }
		return n ? std::sqrt( sum / n ) : 0.0;
	}

	long At( double seconds ) const { return std::lround( seconds * rate ); }
};

// Reads a WAV that lumora wrote (a 44-byte header, 16-bit PCM).
inline Mix
ReadMix( const std::string& bytes )
{
	Mix mix;
	mix.bytes = bytes;
	if ( bytes.size() < 44 || 0 != bytes.compare( 0, 4, "RIFF" ) || 0 != bytes.compare( 8, 4, "WAVE" ) ) { return mix; }
	const uint8_t* h = reinterpret_cast< const uint8_t* >( bytes.data() );
	mix.channels = h[22] | ( h[23] << 8 );
	mix.rate = (int)( h[24] | ( h[25] << 8 ) | ( h[26] << 16 ) | ( (uint32_t)h[27] << 24 ) );
	size_t frames = ( bytes.size() - 44 ) / ( 2 * (size_t)std::max( 1, mix.channels ) );
	for ( size_t i = 0; i < frames; i++ )
	{
		int16_t v;
		memcpy( &v, bytes.data() + 44 + i * 2 * (size_t)mix.channels, 2 );
		mix.left.push_back( v );
	}
	return mix;
}

} // namespace SoundFiles

#endif // _SoundFiles_H__
