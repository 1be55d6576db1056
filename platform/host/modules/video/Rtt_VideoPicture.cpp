/*
 * Turns the picture stream of a shared input into RGBA frames at a size fixed on opening.
 * NextFrame pulls frames from the decoder and, when it runs dry, has the input feed it under the
 * current generation. Seek moves the shared input, keeps the generation that returns and empties
 * the decoder; the following NextFrame then decodes forward to the target. NewSound passes on the
 * same input, generation and sought position, so a sound made after a seek starts there.
 */
#include "Rtt_VideoPicture.h"

#include "Rtt_VideoInput.h"
#include "Rtt_VideoSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <limits>

namespace Rtt
{

VideoPicture::VideoPicture( const std::shared_ptr< VideoInput >& input )
:	fInput( input ),
	fCodec( nullptr ),
	fFrame( nullptr ),
	fScaler( nullptr ),
	fWidth( 0 ),
	fHeight( 0 ),
	fDuration( std::numeric_limits< double >::quiet_NaN() ),
	fGeneration( input->Generation() ),
	fDraining( false ),
	fSkipBefore( -1.0 ),
	fSoughtTo( 0.0 )
{
}

VideoPicture::~VideoPicture()
{
	av_frame_free( &fFrame );
	sws_freeContext( fScaler );
	avcodec_free_context( &fCodec );
}

VideoPicture*
VideoPicture::Open( const std::shared_ptr< VideoInput >& input, std::string& error )
{
	// Owned here until release, so each early return frees whatever was already made.
	std::unique_ptr< VideoPicture > picture( new VideoPicture( input ) );
	picture->fCodec = input->OpenDecoder( VideoInput::kPicture );
	if ( ! picture->fCodec || picture->fCodec->width <= 0 || picture->fCodec->height <= 0 )
	{
		error = "the media holds no decodable picture";
		return nullptr;
	}
	picture->fFrame = av_frame_alloc();
	if ( ! picture->fFrame )
	{
		error = "the picture cannot be converted";
		return nullptr;
	}
	// Pictures larger than 4096 pixels a side are scaled down.
	int w = picture->fCodec->width, h = picture->fCodec->height;
	// 8192x4096 gives 0.5 and so 4096x2048; 1920x1080 stays as it is. For 10000x1 the height
	// truncates to 0, hence the floor of 1 below.
	double shrink = std::min( 1.0, 4096.0 / std::max( w, h ) );
	picture->fWidth = std::max( 1, (int)( w * shrink ) );
	picture->fHeight = std::max( 1, (int)( h * shrink ) );
	if ( input->Duration() > 0 ) { picture->fDuration = (double)input->Duration() / AV_TIME_BASE; }
	return picture.release();
}

bool
VideoPicture::NextFrame( uint8_t* rgba, double& seconds )
{
	const double base = fInput->TimeBase( VideoInput::kPicture );
	while ( true )
	{
		int result = avcodec_receive_frame( fCodec, fFrame );
		if ( 0 == result )
		{
			int64_t stamp = fFrame->best_effort_timestamp;
			double pts = AV_NOPTS_VALUE == stamp ? 0.0 : stamp * base;
			if ( fSkipBefore >= 0.0 && pts + 1e-6 < fSkipBefore )
			{
				// Frames before the seek's target are decoded only to reach it; the last one
				// before it still shows when the target falls between frames.
				double length = fFrame->pkt_duration > 0 ? fFrame->pkt_duration * base : 0.0;
				// With a target of 2.0, a frame at 1.96 lasting 0.04 is dropped, while one at 1.98
				// lasting 0.04 is shown. A frame of unknown length counts as 0 long and is
				// dropped.
				if ( pts + length <= fSkipBefore + 1e-6 ) { av_frame_unref( fFrame ); continue; }
			}
			fSkipBefore = -1.0;
			uint8_t* planes[1] = { rgba };
			int strides[1] = { fWidth * 4 };
			// Each frame is converted from its own size and format: a stream whose picture
			// changes size keeps playing, scaled to the first size.
			fScaler = sws_getCachedContext( fScaler, fFrame->width, fFrame->height, (AVPixelFormat)fFrame->format,
				fWidth, fHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr );
			if ( fScaler ) { sws_scale( fScaler, fFrame->data, fFrame->linesize, 0, fFrame->height, planes, strides ); }
			av_frame_unref( fFrame );
			seconds = pts;
			return true;
		}
		// EAGAIN means the decoder wants more input; any other result is the end or an error.
		if ( AVERROR( EAGAIN ) != result || fDraining ) { return false; }
		fInput->Feed( VideoInput::kPicture, fGeneration, fCodec, fDraining );
	}
}

void
VideoPicture::Seek( double seconds )
{
	seconds = std::max( 0.0, seconds );
	fGeneration = fInput->Seek( seconds );
	// Flushing discards frames from the old position and lets a drained decoder take packets
	// again, so fDraining is reset with it.
	avcodec_flush_buffers( fCodec );
	fDraining = false;
	fSkipBefore = seconds;
	fSoughtTo = seconds;
}

VideoModule::Sound*
VideoPicture::NewSound()
{
	return VideoSound::Open( fInput, fGeneration, fSoughtTo, false );
}

} // namespace Rtt
