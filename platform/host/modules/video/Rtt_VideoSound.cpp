/*
 * Decodes an input's sound stream block by block into 16-bit stereo. Read empties fPending and
 * calls DecodeMore to refill it, which in turn has the input feed the decoder under this sound's
 * generation. After a start offset or a seek, fSkip and fSkipping make DecodeMore drop samples up
 * to the exact target frame. Only a sound that owns its input moves it in SeekFrame.
 */
#include "Rtt_VideoSound.h"

#include "Rtt_VideoInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rtt
{

VideoSound::VideoSound( const std::shared_ptr< VideoInput >& input, unsigned generation, bool ownsInput )
:	fInput( input ),
	fGeneration( generation ),
	fOwnsInput( ownsInput ),
	fCodec( nullptr ),
	fResampler( nullptr ),
	fFrame( nullptr ),
	fRate( 0 ),
	fTotalFrames( -1 ),
	fDraining( false ),
	fRead( false ),
	fSkip( 0 ),
	fSkipping( false ),
	fPendingAt( 0 )
{
}

VideoSound::~VideoSound()
{
	av_frame_free( &fFrame );
	swr_free( &fResampler );
	avcodec_free_context( &fCodec );
}

VideoSound*
VideoSound::Open( const std::shared_ptr< VideoInput >& input, unsigned generation, double startSeconds, bool ownsInput )
{
	std::unique_ptr< VideoSound > sound( new VideoSound( input, generation, ownsInput ) );
	sound->fCodec = input->OpenDecoder( VideoInput::kSound );
	AVCodecContext* codec = sound->fCodec;
	if ( ! codec || codec->sample_rate <= 0 ) { return nullptr; }
	AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
	// Input and output rates are equal, so only the sample format and channel layout change.
	if ( swr_alloc_set_opts2( &sound->fResampler, &stereo, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
		codec->sample_fmt, codec->sample_rate, 0, nullptr ) < 0 || swr_init( sound->fResampler ) < 0 )
	{
		return nullptr;
	}
	sound->fFrame = av_frame_alloc();
	if ( ! sound->fFrame ) { return nullptr; }
	sound->fRate = codec->sample_rate;
	// 2.5 seconds at 48000 give 120000 frames; the total stays -1 when the input reports no
	// positive duration.
	if ( input->Duration() > 0 ) { sound->fTotalFrames = (int64_t)( (double)input->Duration() / AV_TIME_BASE * sound->fRate ); }
	if ( startSeconds > 0.0 )
	{
		sound->fSkip = (int64_t)std::llround( startSeconds * sound->fRate );
		sound->fSkipping = true;
	}
	return sound.release();
}

size_t
VideoSound::Read( int16_t* out, size_t frames )
{
	// Set even if nothing comes out: from here on a sound on a shared input refuses SeekFrame( 0
	// ).
	fRead = true;
	size_t done = 0;
	while ( done < frames )
	{
		// fPending counts samples, two per frame, but fPendingAt counts frames: 2048 samples with
		// fPendingAt at 24 leave 1000 frames.
		size_t available = fPending.size() / 2 - fPendingAt;
		if ( available > 0 )
		{
			size_t n = std::min( available, frames - done );
			memcpy( out + done * 2, fPending.data() + fPendingAt * 2, n * 2 * sizeof( int16_t ) );
			fPendingAt += n;
			done += n;
			continue;
		}
		if ( ! DecodeMore() ) { break; }
	}
	return done;
}

bool
VideoSound::SeekFrame( int64_t frame )
{
	if ( frame < 0 || fRate <= 0 ) { return false; }
	if ( ! fOwnsInput )
	{
		// The input moves with the picture; this sound is already at its start.
		return 0 == frame && ! fRead;
	}
	fGeneration = fInput->Seek( (double)frame / fRate );
	avcodec_flush_buffers( fCodec );
	fPending.clear();
	fPendingAt = 0;
	fDraining = false;
	fSkip = frame;
	fSkipping = true;
	return true;
}

bool
VideoSound::DecodeMore()
{
	// Read calls this only once the pending block is used up, so clearing loses nothing.
	fPending.clear();
	fPendingAt = 0;
	while ( true )
	{
		int result = avcodec_receive_frame( fCodec, fFrame );
		if ( 0 == result )
		{
			// An upper bound on the output, used to size the buffer; it is trimmed to the frames
			// really made below.
			int out = swr_get_out_samples( fResampler, fFrame->nb_samples );
			fPending.resize( (size_t)std::max( 0, out ) * 2 );
			uint8_t* planes[1] = { reinterpret_cast< uint8_t* >( fPending.data() ) };
			int made = swr_convert( fResampler, planes, out, (const uint8_t**)fFrame->extended_data, fFrame->nb_samples );
			int64_t start = fFrame->best_effort_timestamp;
			av_frame_unref( fFrame );
			if ( made <= 0 ) { fPending.clear(); continue; }
			fPending.resize( (size_t)made * 2 );
			if ( fSkipping )
			{
				// The frame's place on the sound's time line decides how much to drop.
				int64_t at = AV_NOPTS_VALUE == start ? 0
					: (int64_t)std::llround( start * fInput->TimeBase( VideoInput::kSound ) * fRate );
				// With fSkip 66150 and 1024 frames made, a block at 64512 is dropped whole and
				// skipping goes on. The one at 65536 loses 614 frames, keeps 410 and ends the
				// skipping. A block starting past the target loses none.
				int64_t drop = std::max< int64_t >( 0, std::min< int64_t >( fSkip - at, made ) );
				fPendingAt = (size_t)drop;
				fSkipping = fSkip - at > made;
				if ( fPendingAt >= (size_t)made ) { continue; }
			}
			return true;
		}
		if ( AVERROR( EAGAIN ) != result || fDraining ) { return false; }
		fInput->Feed( VideoInput::kSound, fGeneration, fCodec, fDraining );
	}
}

} // namespace Rtt
