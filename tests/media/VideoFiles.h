// Test videos written at test time with libavcodec's MPEG-4 video and AAC sound encoders:
// an MP4 whose picture is one solid colour per segment of the time line (so a captured
// frame tells which moment shows) and whose sound is a sine tone over the whole length.
#ifndef _VideoFiles_H__
#define _VideoFiles_H__

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace VideoFiles
{

struct Colour
{
	unsigned char r, g, b;
};

struct Spec
{
	int width = 64;
	int height = 48;
	int fps = 30;
	double seconds = 2.0;
	// Equal segments of the time line, one colour each.
	std::vector< Colour > segments = { { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 }, { 255, 255, 255 } };
	double toneHz = 440.0; // 0: no sound stream
	int rate = 44100;
	// A moving diagonal pattern over the colours, so the picture changes every frame and
	// the decoder has real work (benchmarks).
	bool motion = false;
	// The top bandRows rows (an even number) in the band's colour over every frame, so a
	// crop and a stretch of the picture look apart.
	int bandRows = 0;
	Colour band = { 255, 255, 0 };
	// The container ("mp4", or "mpegts" for pieces that play one after another when
	// joined) and the time of the first frame.
	const char* container = "mp4";
	double start = 0.0;
};

namespace detail
{

// Fills rows [from, to) of the picture (even numbers) with the colour.
inline void
FillYuv( AVFrame* frame, const Colour& c, int from, int to )
{
	// BT.601 limited range, as the decoder's conversion back to RGB expects.
	int y = (int)std::lround( 16 + 0.257 * c.r + 0.504 * c.g + 0.098 * c.b );
	int u = (int)std::lround( 128 - 0.148 * c.r - 0.291 * c.g + 0.439 * c.b );
	int v = (int)std::lround( 128 + 0.439 * c.r - 0.368 * c.g - 0.071 * c.b );
	for ( int row = from; row < to; row++ )
	{
		for ( int x = 0; x < frame->width; x++ ) { frame->data[0][row * frame->linesize[0] + x] = (uint8_t)y; }
	}
	for ( int row = from / 2; row < to / 2; row++ )
	{
		for ( int x = 0; x < frame->width / 2; x++ )
		{
			frame->data[1][row * frame->linesize[1] + x] = (uint8_t)u;
			frame->data[2][row * frame->linesize[2] + x] = (uint8_t)v;
		}
	}
}

inline bool
Drain( AVFormatContext* format, AVCodecContext* codec, AVStream* stream, AVFrame* frame )
{
	if ( avcodec_send_frame( codec, frame ) < 0 ) { return false; }
	AVPacket* packet = av_packet_alloc();
	bool ok = true;
	while ( true )
	{
		int result = avcodec_receive_packet( codec, packet );
		if ( AVERROR( EAGAIN ) == result || AVERROR_EOF == result ) { break; }
		if ( result < 0 ) { ok = false; break; }
		av_packet_rescale_ts( packet, codec->time_base, stream->time_base );
		packet->stream_index = stream->index;
		if ( av_interleaved_write_frame( format, packet ) < 0 ) { ok = false; break; }
	}
	av_packet_free( &packet );
	return ok;
}

} // namespace detail

// Writes the video; false when any step fails.
inline bool
Write( const std::string& path, const Spec& spec = Spec() )
{
	av_log_set_level( AV_LOG_ERROR );
	AVFormatContext* format = nullptr;
	if ( avformat_alloc_output_context2( &format, nullptr, spec.container, path.c_str() ) < 0 ) { return false; }
	bool ok = true;

	const AVCodec* videoCodec = avcodec_find_encoder( AV_CODEC_ID_MPEG4 );
	AVStream* videoStream = avformat_new_stream( format, nullptr );
	AVCodecContext* video = avcodec_alloc_context3( videoCodec );
	video->width = spec.width;
	video->height = spec.height;
	video->pix_fmt = AV_PIX_FMT_YUV420P;
	video->time_base = AVRational{ 1, spec.fps };
	video->framerate = AVRational{ spec.fps, 1 };
	video->gop_size = 10;
	video->bit_rate = 400000;
	if ( format->oformat->flags & AVFMT_GLOBALHEADER ) { video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; }
	ok = ok && avcodec_open2( video, videoCodec, nullptr ) >= 0;
	ok = ok && avcodec_parameters_from_context( videoStream->codecpar, video ) >= 0;
	videoStream->time_base = video->time_base;

	AVCodecContext* audio = nullptr;
	AVStream* audioStream = nullptr;
	if ( ok && spec.toneHz > 0.0 )
	{
		const AVCodec* audioCodec = avcodec_find_encoder( AV_CODEC_ID_AAC );
		audioStream = avformat_new_stream( format, nullptr );
		audio = avcodec_alloc_context3( audioCodec );
		audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
		audio->sample_rate = spec.rate;
		AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
		av_channel_layout_copy( &audio->ch_layout, &stereo );
		audio->bit_rate = 128000;
		audio->time_base = AVRational{ 1, spec.rate };
		if ( format->oformat->flags & AVFMT_GLOBALHEADER ) { audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; }
		ok = ok && avcodec_open2( audio, audioCodec, nullptr ) >= 0;
		ok = ok && avcodec_parameters_from_context( audioStream->codecpar, audio ) >= 0;
		audioStream->time_base = audio->time_base;
	}

	ok = ok && avio_open( &format->pb, path.c_str(), AVIO_FLAG_WRITE ) >= 0;
	ok = ok && avformat_write_header( format, nullptr ) >= 0;

	AVFrame* frame = av_frame_alloc();
	const int frames = (int)std::lround( spec.seconds * spec.fps );
	for ( int i = 0; ok && i < frames; i++ )
	{
		frame->format = video->pix_fmt;
		frame->width = video->width;
		frame->height = video->height;
		ok = av_frame_get_buffer( frame, 0 ) >= 0;
		size_t segment = std::min( spec.segments.size() - 1, (size_t)( i * spec.segments.size() / frames ) );
		if ( ok ) { detail::FillYuv( frame, spec.segments[segment], 0, frame->height ); }
		if ( ok ) { detail::FillYuv( frame, spec.band, 0, std::min( spec.bandRows, frame->height ) ); }
		if ( ok && spec.motion )
		{
			for ( int row = 0; row < frame->height; row++ )
			{
				uint8_t* line = frame->data[0] + row * frame->linesize[0];
				for ( int x = 0; x < frame->width; x++ ) { line[x] = (uint8_t)( line[x] + ( ( x + 2 * row + 8 * i ) & 63 ) ); }
			}
		}
		frame->pts = i + std::lround( spec.start * spec.fps );
		ok = ok && detail::Drain( format, video, videoStream, frame );
		av_frame_unref( frame );
	}
	ok = ok && detail::Drain( format, video, videoStream, nullptr );

	if ( ok && audio )
	{
		const int total = (int)std::lround( spec.seconds * spec.rate );
		const int block = audio->frame_size > 0 ? audio->frame_size : 1024;
		for ( int at = 0; ok && at < total; at += block )
		{
			frame->format = audio->sample_fmt;
			frame->sample_rate = audio->sample_rate;
			av_channel_layout_copy( &frame->ch_layout, &audio->ch_layout );
			frame->nb_samples = std::min( block, total - at );
			ok = av_frame_get_buffer( frame, 0 ) >= 0;
			for ( int c = 0; ok && c < 2; c++ )
			{
				float* samples = reinterpret_cast< float* >( frame->data[c] );
				for ( int i = 0; i < frame->nb_samples; i++ )
				{
					samples[i] = 0.5f * (float)std::sin( 2.0 * M_PI * spec.toneHz * ( at + i ) / spec.rate );
				}
			}
			frame->pts = at;
			ok = ok && detail::Drain( format, audio, audioStream, frame );
			av_frame_unref( frame );
		}
		ok = ok && detail::Drain( format, audio, audioStream, nullptr );
	}
	av_frame_free( &frame );
	if ( format->pb )
	{
		ok = av_write_trailer( format ) >= 0 && ok;
		avio_closep( &format->pb );
	}
	avcodec_free_context( &video );
	avcodec_free_context( &audio );
	avformat_free_context( format );
	return ok;
}

} // namespace VideoFiles

#endif // _VideoFiles_H__
