// A medium's picture in the video module: decodes the picture stream of a shared input and
// converts each frame to RGBA at one size (the first frame's size, at most 4096 pixels a
// side), whatever size later frames have.
#ifndef _Rtt_VideoPicture_H__
#define _Rtt_VideoPicture_H__

#include "platform/host/modules/Rtt_VideoModule.h"

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace Rtt
{

class VideoInput;

class VideoPicture : public VideoModule::Media
{
	public:
		// Null with a reason when the input holds no decodable picture.
		static VideoPicture* Open( const std::shared_ptr< VideoInput >& input, std::string& error );

	public:
		~VideoPicture() override;

		int Width() const override { return fWidth; }
		int Height() const override { return fHeight; }
		double Duration() const override { return fDuration; }
		bool NextFrame( uint8_t* rgba, double& seconds ) override;
		void Seek( double seconds ) override;
		VideoModule::Sound* NewSound() override;

	private:
		explicit VideoPicture( const std::shared_ptr< VideoInput >& input );

	private:
		std::shared_ptr< VideoInput > fInput;
		AVCodecContext* fCodec;
		AVFrame* fFrame;
		SwsContext* fScaler;
		int fWidth;
		int fHeight;
		double fDuration;
		unsigned fGeneration;
		bool fDraining;
		double fSkipBefore; // frames wholly before it are dropped (after a seek); < 0: none
		double fSoughtTo; // where the sound starts
};

} // namespace Rtt

#endif // _Rtt_VideoPicture_H__
