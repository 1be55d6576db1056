/*
 * Opens a media file or URL with libavformat and hands its packets to two readers, picture and
 * sound. Next serves a reader from its own queue first, and otherwise reads the input until a
 * packet of its kind turns up, queueing those of the other kind on the way. Seek empties both
 * queues and raises the generation, so readers must take the new number before Next gives them
 * packets again. One mutex guards the container, the queues, the end flag and the generation.
 */
#include "Rtt_VideoInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace Rtt
{

namespace
{

const char kLocalProtocols[] = "file";
// https runs over tls, and that over tcp, so the lower layers must be listed too or the connection
// is refused.
const char kRemoteProtocols[] = "file,http,https,tcp,tls";

// Packets waiting for a side that does not read them (a sound the audio kit never took) are
// dropped from the oldest once their queue holds this much: memory stays bounded.
const size_t kMaxQueuedBytes = 64u << 20;

bool
StartsWith( const std::string& s, const char* prefix )
{
	return 0 == s.compare( 0, strlen( prefix ), prefix );
}

} // namespace

VideoInput::VideoInput()
:	fFormat( nullptr ),
	fStreams{ -1, -1 },
	fTimeBases{ 0.0, 0.0 },
	fDuration( 0 ),
	fKeep{ true, true },
	fQueuedBytes{ 0, 0 },
	fEnded( false ),
	fGeneration( 0 )
{
}

VideoInput::~VideoInput()
{
	Clear();
	avformat_close_input( &fFormat );
}

std::shared_ptr< VideoInput >
VideoInput::Open( const std::string& path, bool remote, bool keepPicture, std::string& error )
{
	if ( remote && ! StartsWith( path, "http://" ) && ! StartsWith( path, "https://" ) )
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
		// The timeout is in microseconds: 10000000 is 10 seconds without network progress before
		// an operation fails.
		av_dict_set( &options, "rw_timeout", "10000000", 0 );
		// A seek within the file (an index at its end) asks again on the same connection.
		av_dict_set( &options, "multiple_requests", "1", 0 );
	}
	std::shared_ptr< VideoInput > input( new VideoInput );
	// On failure this frees the context and sets fFormat to null, so the destructor of the
	// abandoned input has nothing to close. Options it did not use remain in the dictionary, hence
	// the free below.
	int result = avformat_open_input( &input->fFormat, url.c_str(), nullptr, &options );
	av_dict_free( &options );
	if ( result < 0 )
	{
		char message[128];
		av_strerror( result, message, sizeof( message ) );
		error = message;
		return nullptr;
	}
	if ( avformat_find_stream_info( input->fFormat, nullptr ) < 0 )
	{
		error = "the media holds no readable stream";
		return nullptr;
	}
	// A missing kind comes back as a negative code, which no packet's stream index can equal.
	input->fStreams[kPicture] = av_find_best_stream( input->fFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0 );
	input->fStreams[kSound] = av_find_best_stream( input->fFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0 );
	for ( int k = 0; k < kKinds; k++ )
	{
		int stream = input->fStreams[k];
		if ( stream >= 0 ) { input->fTimeBases[k] = av_q2d( input->fFormat->streams[stream]->time_base ); }
	}
	// An unknown duration is AV_NOPTS_VALUE, a huge negative number, which becomes 0 here.
	input->fDuration = std::max< int64_t >( 0, input->fFormat->duration );
	input->fKeep[kPicture] = keepPicture;
	return input;
}

AVCodecContext*
VideoInput::OpenDecoder( Kind kind ) const
{
	if ( fStreams[kind] < 0 ) { return nullptr; }
	std::lock_guard< std::mutex > guard( fLock ); // the other side may be reading
	const AVCodecParameters* parameters = fFormat->streams[fStreams[kind]]->codecpar;
	const AVCodec* codec = avcodec_find_decoder( parameters->codec_id );
	if ( ! codec ) { return nullptr; }
	AVCodecContext* context = avcodec_alloc_context3( codec );
	if ( ! context ) { return nullptr; }
	if ( avcodec_parameters_to_context( context, parameters ) < 0 || avcodec_open2( context, codec, nullptr ) < 0 )
	{
		avcodec_free_context( &context );
		return nullptr;
	}
	return context;
}

AVPacket*
VideoInput::Next( Kind kind, unsigned generation )
{
	std::lock_guard< std::mutex > guard( fLock );
	// Checked under the lock that Seek holds, so a reader with an old number can't take a packet
	// from the new position.
	if ( generation != fGeneration || fStreams[kind] < 0 ) { return nullptr; }
	while ( true )
	{
		std::deque< AVPacket* >& queue = fQueues[kind];
		if ( ! queue.empty() )
		{
			AVPacket* packet = queue.front();
			queue.pop_front();
			fQueuedBytes[kind] -= (size_t)packet->size;
			return packet;
		}
		if ( fEnded ) { return nullptr; }
		AVPacket* packet = av_packet_alloc();
		if ( ! packet ) { return nullptr; }
		if ( av_read_frame( fFormat, packet ) < 0 )
		{
			// The end, or an error the input does not recover from: each side drains.
			av_packet_free( &packet );
			// Stays set until a Seek, so the other side also gets null once its queue is empty,
			// without reading again.
			fEnded = true;
			return nullptr;
		}
		// The kind this packet belongs to, possibly the caller's own; -1 for a stream nobody plays
		// or a kind not kept.
		int other = -1;
		for ( int k = 0; k < kKinds; k++ )
		{
			if ( packet->stream_index == fStreams[k] && fKeep[k] ) { other = k; }
		}
		if ( kind == other ) { return packet; }
		if ( other < 0 )
		{
			av_packet_free( &packet );
			continue;
		}
		std::deque< AVPacket* >& waiting = fQueues[other];
		waiting.push_back( packet );
		fQueuedBytes[other] += (size_t)packet->size;
		// With 63 MiB waiting, a 2 MiB packet makes 65 and the oldest go until 64 or less remain.
		// The newest always stays, even if it alone exceeds the limit.
		while ( fQueuedBytes[other] > kMaxQueuedBytes && waiting.size() > 1 )
		{
			fQueuedBytes[other] -= (size_t)waiting.front()->size;
			av_packet_free( &waiting.front() );
			waiting.pop_front();
		}
	}
}

void
VideoInput::Feed( Kind kind, unsigned generation, AVCodecContext* decoder, bool& draining )
{
	AVPacket* packet = Next( kind, generation );
	// A null packet tells the decoder to give out its remaining frames. An outdated generation has
	// this effect too, not only the input's end.
	avcodec_send_packet( decoder, packet );
	draining = ! packet;
	av_packet_free( &packet );
}

unsigned
VideoInput::Seek( double seconds )
{
	std::lock_guard< std::mutex > guard( fLock );
	// With stream -1 the target is in microseconds: 2.5 seconds becomes 2500000.
	av_seek_frame( fFormat, -1, (int64_t)( seconds * AV_TIME_BASE ), AVSEEK_FLAG_BACKWARD );
	Clear();
	fEnded = false;
	return ++fGeneration;
}

unsigned
VideoInput::Generation() const
{
	std::lock_guard< std::mutex > guard( fLock );
	return fGeneration;
}

// Takes no lock itself: Seek calls it while holding fLock, and locking a std::mutex twice in one
// thread is undefined.
void
VideoInput::Clear()
{
	for ( int k = 0; k < kKinds; k++ )
	{
		for ( AVPacket*& packet : fQueues[k] ) { av_packet_free( &packet ); }
		fQueues[k].clear();
		fQueuedBytes[k] = 0;
	}
}

} // namespace Rtt
