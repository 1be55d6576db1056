/*
 * Encodes a fixed number of caller-drawn RGBA frames as MPEG-4 video in an MP4 file. Write opens
 * the encoder and the file, then for each frame has the caller fill one reused buffer, converts it
 * to YUV 4:2:0 and passes it to Drain, which moves finished packets into the file. A last Drain
 * without a frame empties the encoder before the trailer is written. All library objects sit in
 * one Encoding, so an early return releases whatever exists by then.
 */
#include "Rtt_VideoClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace Rtt
{

namespace VideoClipWriter
{

namespace
{

// Owns what an encoding holds and frees it in any case.
struct Encoding
{
	AVFormatContext* format = nullptr;
	AVCodecContext* codec = nullptr;
	AVFrame* frame = nullptr;
	AVPacket* packet = nullptr;
	SwsContext* scale = nullptr;
	bool opened = false;

	~Encoding()
	{
		// These free functions accept null, so a partly filled Encoding is fine. The file is
		// closed before the format context because its handle, pb, is a field of that context.
		sws_freeContext( scale );
		av_packet_free( &packet );
		av_frame_free( &frame );
		avcodec_free_context( &codec );
		if ( format )
		{
			if ( opened ) { avio_closep( &format->pb ); }
			avformat_free_context( format );
		}
	}
};

// Sends a frame (null: the end) and writes every packet the encoder gives back.
bool
Drain( Encoding& e, AVStream* stream, AVFrame* frame )
{
	if ( avcodec_send_frame( e.codec, frame ) < 0 ) { return false; }
	for ( ;; )
	{
		int status = avcodec_receive_packet( e.codec, e.packet );
		// EAGAIN means the encoder wants another frame first, EOF that it is empty after the null
		// frame; both are success here.
		if ( AVERROR( EAGAIN ) == status || AVERROR_EOF == status ) { return true; }
		if ( status < 0 ) { return false; }
		// Each frame lasts one frame time, the last one included.
		if ( e.packet->duration <= 0 ) { e.packet->duration = 1; }
		// The encoder counts in frames, but writing the header may change the stream's time base.
		// At 25 frames per second and a stream base of 1/12800, time stamp 3 becomes 3 * 512 =
		// 1536.
		av_packet_rescale_ts( e.packet, e.codec->time_base, stream->time_base );
		e.packet->stream_index = stream->index;
		if ( av_interleaved_write_frame( e.format, e.packet ) < 0 ) { return false; }
	}
}

} // namespace

bool
Write( const std::string& path, int w, int h, int fps, int frames, int64_t bitRate, VideoModule::DrawFrame draw,
	void* context, std::string& error )
{
	if ( w <= 0 || h <= 0 || fps <= 0 || frames < 0 || ! draw )
	{
		error = "no frames to encode";
		return false;
	}
	Encoding e;
	const AVCodec* encoder = avcodec_find_encoder( AV_CODEC_ID_MPEG4 );
	if ( ! encoder || avformat_alloc_output_context2( &e.format, nullptr, "mp4", path.c_str() ) < 0 || ! e.format )
	{
		error = "no MPEG-4 encoder or MP4 muxer";
		return false;
	}
	AVStream* stream = avformat_new_stream( e.format, nullptr );
	e.codec = avcodec_alloc_context3( encoder );
	e.frame = av_frame_alloc();
	e.packet = av_packet_alloc();
	if ( ! stream || ! e.codec || ! e.frame || ! e.packet ) { error = "out of memory"; return false; }
	e.codec->width = w;
	e.codec->height = h;
	e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
	e.codec->time_base = AVRational{ 1, fps };
	e.codec->framerate = AVRational{ fps, 1 };
	e.codec->bit_rate = bitRate;
	// At most one second passes between key frames, which bounds how far a player must decode
	// after a seek.
	e.codec->gop_size = fps;
	// This flag must be set before avcodec_open2: the container keeps the codec's setup data in
	// its header, not in the packets. The parameters are copied after opening, when that data
	// exists.
	if ( e.format->oformat->flags & AVFMT_GLOBALHEADER ) { e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; }
	if ( avcodec_open2( e.codec, encoder, nullptr ) < 0 || avcodec_parameters_from_context( stream->codecpar, e.codec ) < 0 )
	{
		error = "the encoder could not be opened";
		return false;
	}
	stream->time_base = e.codec->time_base;
	if ( avio_open( &e.format->pb, path.c_str(), AVIO_FLAG_WRITE ) < 0 ) { error = "the file could not be created"; return false; }
	e.opened = true;
	if ( avformat_write_header( e.format, nullptr ) < 0 ) { error = "the file's header could not be written"; return false; }

	e.frame->format = AV_PIX_FMT_YUV420P;
	e.frame->width = w;
	e.frame->height = h;
	e.scale = sws_getContext( w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr );
	if ( ! e.scale || av_frame_get_buffer( e.frame, 0 ) < 0 ) { error = "out of memory"; return false; }
	std::vector< uint8_t > rgba( (size_t)w * h * 4 );
	for ( int n = 0; n < frames; ++n )
	{
		draw( context, (uint64_t)n, rgba.data() );
		// The encoder may still hold a reference to the previous picture's buffer; this gives the
		// frame a fresh one in that case, so the conversion can't overwrite it.
		if ( av_frame_make_writable( e.frame ) < 0 ) { error = "out of memory"; return false; }
		const uint8_t* planes[1] = { rgba.data() };
		const int strides[1] = { w * 4 };
		sws_scale( e.scale, planes, strides, 0, h, e.frame->data, e.frame->linesize );
		// In units of the 1/fps time base: at 25 frames per second, frame 50 is shown at 2
		// seconds.
		e.frame->pts = n;
		if ( ! Drain( e, stream, e.frame ) ) { error = "a frame could not be encoded"; return false; }
	}
	if ( ! Drain( e, stream, nullptr ) || av_write_trailer( e.format ) < 0 ) { error = "the clip could not be finished"; return false; }
	return true;
}

} // namespace VideoClipWriter

} // namespace Rtt
