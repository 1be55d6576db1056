// The video module's entry: the one symbol liblumora_video.so exports.
#include "platform/host/modules/Rtt_VideoModule.h"

#include "Rtt_VideoClipWriter.h"
#include "Rtt_VideoInput.h"
#include "Rtt_VideoPicture.h"
#include "Rtt_VideoSound.h"

extern "C" {
#include <libavutil/log.h>
}

namespace Rtt
{

namespace
{

class FFmpegVideoModule : public VideoModule
{
	public:
		// The log level is global to libavutil, so it holds for every user of that library in the
		// process.
		FFmpegVideoModule()
		{
			// Broken or unusual media are reported through the interface, not on stderr.
			av_log_set_level( AV_LOG_QUIET );
		}

		Media* OpenMedia( const std::string& path, bool remote, std::string& error ) override
		{
			std::shared_ptr< VideoInput > input = VideoInput::Open( path, remote, true, error );
			// Picture packets are kept here, unlike in OpenSound. On null, the reason comes from
			// whichever of the two steps failed.
			return input ? VideoPicture::Open( input, error ) : nullptr;
		}

		Sound* OpenSound( const std::string& path ) override
		{
			std::string error;
			std::shared_ptr< VideoInput > input = VideoInput::Open( path, false, false, error );
			// Passing false for keepPicture above discards video packets, such as a cover image,
			// as they are read. The reason for a failure is dropped, since this call can only
			// answer null.
			return input ? VideoSound::Open( input, input->Generation(), 0.0, true ) : nullptr;
		}

		bool WriteClip( const std::string& path, int width, int height, int framesPerSecond, int frames, int64_t bitRate,
			DrawFrame draw, void* context, std::string& error ) override
		{
			return VideoClipWriter::Write( path, width, height, framesPerSecond, frames, bitRate, draw, context, error );
		}
};

} // namespace

} // namespace Rtt

extern "C" __attribute__( ( visibility( "default" ) ) ) Rtt::VideoModule*
LumoraModule_video( int version )
{
	// Tested before anything is built, so a mismatched caller leaves the log level untouched.
	if ( Rtt::VideoModule::kVersion != version ) { return nullptr; }
	// Initialised once, even with concurrent first calls, and kept until the process ends.
	static Rtt::FFmpegVideoModule* module = new Rtt::FFmpegVideoModule;
	return module;
}
