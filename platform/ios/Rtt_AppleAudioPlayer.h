// The one long-sound player behind media.playSound: streams a file through two buffers on
// one of the sound kit's system channels (outside the game's 32), sized from the file's
// format as the decoder reports it. Reaching the end reports completion to the listener in
// the next frame; Stop reports nothing; looping starts over without reporting.
#ifndef _Rtt_AppleAudioPlayer_H__
#define _Rtt_AppleAudioPlayer_H__

#include "Audio/Rtt_SoundMixer.h"
#include "Core/Rtt_Types.h"
#include "Platform/Rtt_PlatformAudioPlayer.h"

#include <atomic>
#include <string>

namespace Rtt
{

class AppleAudioPlayer : public PlatformAudioPlayer
{
	public:
		// A stream's format as far as buffer sizing needs it.
		struct Format
		{
			double sampleRate;
			U32 framesPerPacket; // 0: variable
			U32 bytesPerPacket; // 0: variable
			U32 maxPacketSize; // the upper bound of a packet's size
		};

		struct BufferSize
		{
			U32 bytes;
			U32 packets;
			bool packetDescriptions; // variable packet sizes need one description per packet
		};

		// Half a second of packets, at most 64 KiB unless one packet is larger, at least
		// 16 KiB.
		static BufferSize ComputeBufferSize( const Format& format );

	public:
		explicit AppleAudioPlayer( const LuaStateHandle& handle );
		~AppleAudioPlayer() override;

	public:
		// Stops what plays and remembers the path; false for no path.
		bool Load( const char* filePath ) override;
		void Play() override;
		void Stop() override;
		void Pause() override;
		void Resume() override;
		void SetVolume( float volume ) override;
		float GetVolume() const override;

		bool IsPlaying() const { return fPlaying.load(); }

	private:
		// The kit's report of a natural end (update thread): completion for the listener.
		static void OnFinished( int channel, unsigned source, SoundMixer::Data* data, int natural, void* userData );
		void Close();

	private:
		std::string fPath;
		SoundMixer::Data* fData;
		int fChannel;
		std::atomic< bool > fPlaying;
		bool fPaused;
		bool fChannelLoops; // the loop setting the current play started with
};

} // namespace Rtt

#endif // _Rtt_AppleAudioPlayer_H__
