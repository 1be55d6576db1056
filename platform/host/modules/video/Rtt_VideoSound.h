// A medium's sound in the video module: decodes the sound stream of an input and resamples
// it to interleaved 16-bit stereo at the stream's rate. On an input of its own it may move;
// on the input its picture reads it starts where the picture was sought and goes silent at
// the picture's next seek.
#ifndef _Rtt_VideoSound_H__
#define _Rtt_VideoSound_H__

#include "platform/host/modules/Rtt_VideoModule.h"

#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

namespace Rtt
{

class VideoInput;

class VideoSound : public VideoModule::Sound
{
	public:
		// The sound of the input as read by the generation, from startSeconds on; null when
		// it has none that can be decoded.
		static VideoSound* Open( const std::shared_ptr< VideoInput >& input, unsigned generation, double startSeconds,
			bool ownsInput );

	public:
		~VideoSound() override;

		int Rate() const override { return fRate; }
		int64_t TotalFrames() const override { return fTotalFrames; }
		size_t Read( int16_t* out, size_t frames ) override;
		bool SeekFrame( int64_t frame ) override;

	private:
		VideoSound( const std::shared_ptr< VideoInput >& input, unsigned generation, bool ownsInput );
		// Decodes the next block into fPending; false at the end or on an error.
		bool DecodeMore();

	private:
		std::shared_ptr< VideoInput > fInput;
		unsigned fGeneration;
		bool fOwnsInput;
		AVCodecContext* fCodec;
		SwrContext* fResampler;
		AVFrame* fFrame;
		int fRate;
		int64_t fTotalFrames;
		bool fDraining;
		bool fRead; // whether anything was read since the start
		int64_t fSkip; // frames before it are dropped as they are decoded
		bool fSkipping;
		std::vector< int16_t > fPending;
		size_t fPendingAt;
};

} // namespace Rtt

#endif // _Rtt_VideoSound_H__
