#include "Rtt_HostVideoDecoder.h"

#include "Audio/Rtt_SoundDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace Rtt
{

namespace
{

const char kLocalProtocols[] = "file";
const char kRemoteProtocols[] = "file,http,https,tcp,tls";

bool
StartsWith( const std::string& s, const char* prefix )
{
	return 0 == s.compare( 0, strlen( prefix ), prefix );
}

// Opens the container with the protocol whitelist (and TLS verification for remote media).
AVFormatContext*
OpenInput( const std::string& path, bool remote, std::string& error )
{
	if ( remote && ! HostVideoDecoder::IsAllowedRemote( path ) )
	{
		error = "only http and https media may be played";
		return nullptr;
	}
	// A local path is always a file, whatever characters it holds.
	std::string url = remote ? path : "file:" + path;
	AVDictionary* options = nullptr;
	av_dict_set( &options, "protocol_whitelist", remote ? kRemoteProtocols : kLocalProtocols, 0 );
	if ( remote )
	{
		av_dict_set( &options, "tls_verify", "1", 0 );
		av_dict_set( &options, "rw_timeout", "10000000", 0 );
	}
	AVFormatContext* format = nullptr;
	int result = avformat_open_input( &format, url.c_str(), nullptr, &options );
	av_dict_free( &options );
	if ( result < 0 )
	{
		char message[128];
		av_strerror( result, message, sizeof( message ) );
		error = message;
		return nullptr;
	}
	if ( avformat_find_stream_info( format, nullptr ) < 0 )
	{
		error = "the media holds no readable stream";
		avformat_close_input( &format );
		return nullptr;
	}
	return format;
}

AVCodecContext*
OpenCodec( AVFormatContext* format, AVMediaType type, int& streamIndex )
{
	const AVCodec* codec = nullptr;
	streamIndex = av_find_best_stream( format, type, -1, -1, &codec, 0 );
	if ( streamIndex < 0 || ! codec ) { return nullptr; }
	AVCodecContext* context = avcodec_alloc_context3( codec );
	if ( ! context ) { return nullptr; }
	if ( avcodec_parameters_to_context( context, format->streams[streamIndex]->codecpar ) < 0
		|| avcodec_open2( context, codec, nullptr ) < 0 )
	{
		avcodec_free_context( &context );
		return nullptr;
	}
	return context;
}

// The sound of a video file as interleaved 16-bit stereo at the stream's rate.
class VideoSound : public SoundDecoder
{
	public:
		VideoSound() : fFormat( nullptr ), fCodec( nullptr ), fResampler( nullptr ), fPacket( nullptr ),
			fFrame( nullptr ), fStream( -1 ), fEnded( false ), fSkip( 0 ) {}
		~VideoSound() override
		{
			av_frame_free( &fFrame );
			av_packet_free( &fPacket );
			swr_free( &fResampler );
			avcodec_free_context( &fCodec );
			avformat_close_input( &fFormat );
		}

		bool Open( const std::string& path, bool remote )
		{
			std::string error;
			fFormat = OpenInput( path, remote, error );
			if ( ! fFormat ) { return false; }
			fCodec = OpenCodec( fFormat, AVMEDIA_TYPE_AUDIO, fStream );
			if ( ! fCodec || fCodec->sample_rate <= 0 ) { return false; }
			AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
			if ( swr_alloc_set_opts2( &fResampler, &stereo, AV_SAMPLE_FMT_S16, fCodec->sample_rate, &fCodec->ch_layout,
				fCodec->sample_fmt, fCodec->sample_rate, 0, nullptr ) < 0 || swr_init( fResampler ) < 0 )
			{
				return false;
			}
			fPacket = av_packet_alloc();
			fFrame = av_frame_alloc();
			if ( ! fPacket || ! fFrame ) { return false; }
			fChannels = 2;
			fRate = fCodec->sample_rate;
			if ( fFormat->duration > 0 )
			{
				fTotalFrames = (int64_t)( (double)fFormat->duration / AV_TIME_BASE * fRate );
			}
			return true;
		}

		size_t Read( int16_t* out, size_t frames ) override
		{
			size_t done = 0;
			while ( done < frames )
			{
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

		bool SeekFrame( int64_t frame ) override
		{
			if ( frame < 0 || fRate <= 0 ) { return false; }
			int64_t ts = av_rescale( frame, AV_TIME_BASE, fRate );
			if ( av_seek_frame( fFormat, -1, ts, AVSEEK_FLAG_BACKWARD ) < 0 ) { return false; }
			avcodec_flush_buffers( fCodec );
			fPending.clear();
			fPendingAt = 0;
			fEnded = false;
			fSkip = frame; // frames before the target are dropped as they are decoded
			fSkipFromStart = true;
			return true;
		}

	private:
		// Decodes the next block into fPending; false at the end or on an error.
		bool DecodeMore()
		{
			fPending.clear();
			fPendingAt = 0;
			while ( true )
			{
				int result = avcodec_receive_frame( fCodec, fFrame );
				if ( 0 == result )
				{
					int out = swr_get_out_samples( fResampler, fFrame->nb_samples );
					fPending.resize( (size_t)std::max( 0, out ) * 2 );
					uint8_t* planes[1] = { reinterpret_cast< uint8_t* >( fPending.data() ) };
					int made = swr_convert( fResampler, planes, out, (const uint8_t**)fFrame->extended_data,
						fFrame->nb_samples );
					int64_t start = fFrame->best_effort_timestamp;
					av_frame_unref( fFrame );
					if ( made <= 0 ) { fPending.clear(); continue; }
					fPending.resize( (size_t)made * 2 );
					if ( fSkipFromStart )
					{
						// The frame's place on the sound's time line decides how much to drop.
						const AVRational base = fFormat->streams[fStream]->time_base;
						int64_t at = AV_NOPTS_VALUE == start ? 0 : av_rescale_q( start, base, AVRational{ 1, fRate } );
						int64_t drop = std::max< int64_t >( 0, std::min< int64_t >( fSkip - at, made ) );
						fPendingAt = (size_t)drop;
						fSkipFromStart = false;
						if ( fPendingAt >= (size_t)made ) { fSkipFromStart = fSkip - at > made; continue; }
					}
					return true;
				}
				if ( AVERROR_EOF == result ) { fEnded = true; return false; }
				if ( AVERROR( EAGAIN ) != result ) { return false; }
				if ( fEnded ) { return false; }
				// The decoder wants input.
				while ( true )
				{
					int read = av_read_frame( fFormat, fPacket );
					if ( read < 0 )
					{
						avcodec_send_packet( fCodec, nullptr ); // drain
						break;
					}
					bool ours = fPacket->stream_index == fStream;
					if ( ours ) { avcodec_send_packet( fCodec, fPacket ); }
					av_packet_unref( fPacket );
					if ( ours ) { break; }
				}
			}
		}

	private:
		AVFormatContext* fFormat;
		AVCodecContext* fCodec;
		SwrContext* fResampler;
		AVPacket* fPacket;
		AVFrame* fFrame;
		int fStream;
		bool fEnded;
		int64_t fSkip;
		bool fSkipFromStart = false;
		std::vector< int16_t > fPending;
		size_t fPendingAt = 0;
};

} // namespace

struct HostVideoDecoder::Media
{
	AVFormatContext* format = nullptr;
	AVCodecContext* codec = nullptr;
	SwsContext* scaler = nullptr;
	AVPacket* packet = nullptr;
	AVFrame* frame = nullptr;
	int stream = -1;

	~Media()
	{
		av_frame_free( &frame );
		av_packet_free( &packet );
		sws_freeContext( scaler );
		avcodec_free_context( &codec );
		avformat_close_input( &format );
	}
};

bool
HostVideoDecoder::IsAllowedRemote( const std::string& url )
{
	return StartsWith( url, "http://" ) || StartsWith( url, "https://" );
}

std::unique_ptr< SoundDecoder >
HostVideoDecoder::OpenSound( const std::string& path, bool remote )
{
	std::unique_ptr< VideoSound > sound( new VideoSound );
	if ( ! sound->Open( path, remote ) ) { return nullptr; }
	return std::unique_ptr< SoundDecoder >( sound.release() );
}

HostVideoDecoder::HostVideoDecoder()
:	fProbed( false ),
	fStop( false ),
	fEnded( false ),
	fFailed( false ),
	fSeekPending( false ),
	fSeekTo( 0.0 ),
	fGeneration( 0 ),
	fWidth( 0 ),
	fHeight( 0 ),
	fDuration( std::numeric_limits< double >::quiet_NaN() ),
	fCurrentPts( -1.0 )
{
}

HostVideoDecoder::~HostVideoDecoder()
{
	Close();
}

bool
HostVideoDecoder::OpenMedia( Media& media, const std::string& path, bool remote, std::string& error )
{
	media.format = OpenInput( path, remote, error );
	if ( ! media.format ) { return false; }
	media.codec = OpenCodec( media.format, AVMEDIA_TYPE_VIDEO, media.stream );
	if ( ! media.codec || media.codec->width <= 0 || media.codec->height <= 0 )
	{
		error = "the media holds no decodable picture";
		return false;
	}
	// Pictures larger than 4096 pixels a side are scaled down.
	int w = media.codec->width, h = media.codec->height;
	double shrink = std::min( 1.0, 4096.0 / std::max( w, h ) );
	media.packet = av_packet_alloc();
	media.frame = av_frame_alloc();
	if ( ! media.packet || ! media.frame )
	{
		error = "the picture cannot be converted";
		return false;
	}
	std::lock_guard< std::mutex > guard( fLock );
	fWidth = std::max( 1, (int)( w * shrink ) );
	fHeight = std::max( 1, (int)( h * shrink ) );
	if ( media.format->duration > 0 ) { fDuration = (double)media.format->duration / AV_TIME_BASE; }
	return true;
}

bool
HostVideoDecoder::Open( const std::string& path, bool remote, std::string& error )
{
	Close();
	av_log_set_level( AV_LOG_QUIET );
	std::unique_ptr< Media > media( new Media );
	if ( remote )
	{
		// The worker opens it: a slow server holds no frame of the game.
		if ( ! IsAllowedRemote( path ) )
		{
			error = "only http and https media may be played";
			return false;
		}
		fRemoteUrl = path;
	}
	else if ( ! OpenMedia( *media, path, remote, error ) ) { return false; }
	fMedia = std::move( media );
	fProbed = ! remote;
	fStop = fEnded = fFailed = fSeekPending = false;
	fCurrent.clear();
	fCurrentPts = -1.0;
	fThread = std::thread( &HostVideoDecoder::Run, this, fGeneration );
	return true;
}

int
HostVideoDecoder::GetWidth() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fWidth;
}

int
HostVideoDecoder::GetHeight() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fHeight;
}

double
HostVideoDecoder::GetDuration() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fDuration;
}

bool
HostVideoDecoder::IsProbed() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fProbed;
}

std::unique_ptr< SoundDecoder >
HostVideoDecoder::TakeSound()
{
	std::lock_guard< std::mutex > guard( fLock );
	return std::move( fSound );
}

void
HostVideoDecoder::Close()
{
	if ( fThread.joinable() )
	{
		{
			std::lock_guard< std::mutex > guard( fLock );
			fStop = true;
		}
		fChanged.notify_all();
		fThread.join();
	}
	fMedia.reset();
	fSound.reset();
	fRemoteUrl.clear();
	fProbed = false;
	fWidth = fHeight = 0;
	fDuration = std::numeric_limits< double >::quiet_NaN();
	fQueue.clear();
	fCurrent.clear();
	fCurrentPts = -1.0;
}

bool
HostVideoDecoder::HasFailed() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fFailed;
}

bool
HostVideoDecoder::HasEnded() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fEnded && ! fSeekPending && fQueue.empty();
}

void
HostVideoDecoder::Seek( double seconds )
{
	if ( ! fThread.joinable() ) { return; }
	{
		std::lock_guard< std::mutex > guard( fLock );
		fSeekPending = true;
		fSeekTo = std::max( 0.0, seconds );
		fEnded = false;
		while ( ! fQueue.empty() )
		{
			fSpare.push_back( std::move( fQueue.front().rgba ) );
			fQueue.pop_front();
		}
	}
	fChanged.notify_all();
}

bool
HostVideoDecoder::Advance( double seconds, bool wait )
{
	if ( ! fThread.joinable() ) { return false; }
	std::unique_lock< std::mutex > lock( fLock );
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 5 );
	while ( true )
	{
		// Frames that a later due frame replaces are dropped.
		bool dropped = false;
		while ( fQueue.size() >= 2 && fQueue[1].pts <= seconds )
		{
			fSpare.push_back( std::move( fQueue.front().rgba ) );
			fQueue.pop_front();
			dropped = true;
		}
		if ( dropped ) { fChanged.notify_all(); }
		bool known = fFailed || ( fEnded && ! fSeekPending ) || ( ! fQueue.empty() && fQueue.back().pts > seconds );
		if ( ! wait || known ) { break; }
		if ( std::cv_status::timeout == fChanged.wait_until( lock, deadline ) ) { break; }
	}
	if ( fQueue.empty() ) { return false; }
	Frame& next = fQueue.front();
	if ( next.pts > seconds && ! fCurrent.empty() ) { return false; }
	fSpare.push_back( std::move( fCurrent ) );
	fCurrent = std::move( next.rgba );
	fCurrentPts = next.pts;
	fQueue.pop_front();
	lock.unlock();
	fChanged.notify_all();
	return true;
}

void
HostVideoDecoder::Run( unsigned )
{
	Media& m = *fMedia;
	if ( ! fRemoteUrl.empty() )
	{
		// A remote URL is opened here, and its sound too, off the main thread.
		std::string error;
		bool opened = OpenMedia( m, fRemoteUrl, true, error );
		std::unique_ptr< SoundDecoder > sound = opened ? OpenSound( fRemoteUrl, true ) : nullptr;
		std::unique_lock< std::mutex > lock( fLock );
		fProbed = true;
		fSound = std::move( sound );
		if ( ! opened )
		{
			fFailed = true;
			fEnded = true;
			fChanged.notify_all();
			fChanged.wait( lock, [this]() { return fStop; } );
			return;
		}
		if ( fStop ) { return; }
	}
	const AVRational base = m.format->streams[m.stream]->time_base;
	bool draining = false;
	bool any = false;
	double skipBefore = -1.0;
	while ( true )
	{
		{
			std::unique_lock< std::mutex > lock( fLock );
			if ( fStop ) { return; }
			if ( fSeekPending )
			{
				double to = fSeekTo;
				lock.unlock();
				av_seek_frame( m.format, -1, (int64_t)( to * AV_TIME_BASE ), AVSEEK_FLAG_BACKWARD );
				avcodec_flush_buffers( m.codec );
				draining = false;
				skipBefore = to;
				// A remote sound decoder the seek made stale is replaced from here, at the
				// new place.
				std::unique_ptr< SoundDecoder > sound;
				if ( ! fRemoteUrl.empty() && ( sound = OpenSound( fRemoteUrl, true ) ) && to > 0.0 )
				{
					sound->SeekFrame( (int64_t)( to * sound->Rate() ) );
				}
				lock.lock();
				if ( sound ) { fSound = std::move( sound ); }
				// A later seek may have come meanwhile; it is handled on the next turn.
				if ( fSeekTo == to ) { fSeekPending = false; }
				continue;
			}
		}

		int result = avcodec_receive_frame( m.codec, m.frame );
		if ( 0 == result )
		{
			int64_t stamp = m.frame->best_effort_timestamp;
			double pts = AV_NOPTS_VALUE == stamp ? 0.0 : stamp * av_q2d( base );
			if ( skipBefore >= 0.0 && pts + 1e-6 < skipBefore )
			{
				// Frames before the seek's target are decoded only to reach it; the last one
				// before it still shows when the target falls between frames.
				double frameLength = m.frame->pkt_duration > 0 ? m.frame->pkt_duration * av_q2d( base ) : 0.0;
				if ( pts + frameLength <= skipBefore + 1e-6 ) { av_frame_unref( m.frame ); continue; }
			}
			skipBefore = -1.0;
			std::vector< U8 > rgba;
			{
				std::lock_guard< std::mutex > guard( fLock );
				if ( ! fSpare.empty() ) { rgba = std::move( fSpare.back() ); fSpare.pop_back(); }
			}
			rgba.resize( (size_t)fWidth * fHeight * 4 );
			uint8_t* planes[1] = { rgba.data() };
			int strides[1] = { fWidth * 4 };
			// Each frame is converted from its own size and format: a stream whose picture
			// changes size keeps playing, scaled to the first size.
			m.scaler = sws_getCachedContext( m.scaler, m.frame->width, m.frame->height, (AVPixelFormat)m.frame->format,
				fWidth, fHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr );
			if ( m.scaler ) { sws_scale( m.scaler, m.frame->data, m.frame->linesize, 0, m.frame->height, planes, strides ); }
			av_frame_unref( m.frame );
			any = true;
			std::unique_lock< std::mutex > lock( fLock );
			fChanged.wait( lock, [this]() { return fStop || fSeekPending || fQueue.size() < kQueueFrames; } );
			if ( fStop ) { return; }
			if ( fSeekPending ) { fSpare.push_back( std::move( rgba ) ); continue; }
			fQueue.push_back( Frame{ pts, std::move( rgba ) } );
			lock.unlock();
			fChanged.notify_all();
			continue;
		}
		if ( AVERROR( EAGAIN ) == result && ! draining )
		{
			int read = av_read_frame( m.format, m.packet );
			if ( read < 0 )
			{
				avcodec_send_packet( m.codec, nullptr );
				draining = true;
				continue;
			}
			if ( m.packet->stream_index == m.stream ) { avcodec_send_packet( m.codec, m.packet ); }
			av_packet_unref( m.packet );
			continue;
		}
		// The end (or an error): wait for a seek or the close.
		std::unique_lock< std::mutex > lock( fLock );
		if ( ! any && AVERROR_EOF != result ) { fFailed = true; }
		if ( ! any && AVERROR_EOF == result && ! fSeekPending ) { fFailed = true; }
		fEnded = true;
		fChanged.notify_all();
		fChanged.wait( lock, [this]() { return fStop || fSeekPending; } );
		if ( fStop ) { return; }
		any = true; // a seek after frames were seen
	}
}

} // namespace Rtt
