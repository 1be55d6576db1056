// The microphone on this machine as recordings hear it. Headless runs open no device: the
// microphone is silent unless a script feeds it a WAV file from a frame on ("microphone"
// lines), so that two runs record identical files. The permission answer comes from
// sensors.json ("microphone": {"authorization": ...}). Times are in the ticks of the
// engine clock (MPlatform::GetAbsoluteTime), so a virtual clock gives exact positions.
#ifndef _Rtt_HostMicrophone_H__
#define _Rtt_HostMicrophone_H__

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Rtt
{

// The desktop's default input, 16-bit mono at a rate, recorded by the sound relay
// (HostSoundRelay) while a device is open: the game's process opens no device itself.
// Recordings that overlap share what the relay records, at the first one's rate (converted
// for the others).
class HostCaptureDevice
{
	public:
		// bufferFrames: how much may wait to be taken. IsOpen tells whether the relay opened
		// its input (it is asked, and answers within two seconds).
		HostCaptureDevice( unsigned rate, size_t bufferFrames );
		~HostCaptureDevice();

		HostCaptureDevice( const HostCaptureDevice& ) = delete;
		HostCaptureDevice& operator=( const HostCaptureDevice& ) = delete;

		bool IsOpen() const { return fChannel >= 0; }
		// Moves up to max captured samples into out; answers how many.
		size_t Take( int16_t* out, size_t max );
		// Adds samples recorded at the rate, converted to this recording's.
		void Add( const int16_t* samples, size_t count, unsigned rate );

	private:
		int fChannel; // the relay's capture channel, -1: none (or no input opened)
		unsigned fRate;
		size_t fLimit; // samples kept waiting at most, a second or more (the oldest go first)
		std::deque< int16_t > fPending;
		double fPosition; // of the next sample, in the added samples after the last one
		int16_t fLast; // the last sample added
};

class HostMicrophone
{
	public:
		enum Authorization
		{
			kGranted = 0,
			kDenied,
			kNotDetermined
		};

		// A sound read from a file: mono (channels averaged), at its own rate.
		struct Feed
		{
			std::vector< float > samples;
			int rate = 0;
		};

	public:
		static HostMicrophone& Shared();

		// Reads a sound file for Start; null with error set when it cannot be read.
		static std::shared_ptr< const Feed > ReadFeed( const std::string& path, std::string& error );

	public:
		// Whether recordings capture the machine's default input device (a window) rather
		// than the scripted feed (headless, the default).
		void SetUsesDevice( bool on );
		bool UsesDevice() const;

		void SetAuthorization( Authorization answer );
		Authorization GetAuthorization() const;

		// The feed's samples enter the microphone from time on (replacing any earlier feed).
		void Start( std::shared_ptr< const Feed > feed, uint64_t time );
		// Writes frames samples at rate heard from time on (linear interpolation of the
		// feed, silence outside it).
		void Render( uint64_t time, int rate, int16_t* out, size_t frames ) const;

	private:
		mutable std::mutex fLock;
		Authorization fAuthorization = kGranted;
		bool fUsesDevice = false;
		std::shared_ptr< const Feed > fFeed;
		uint64_t fFeedStart = 0;
};

} // namespace Rtt

#endif // _Rtt_HostMicrophone_H__
