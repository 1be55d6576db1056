#include "RenderTestSupport.h"

namespace RenderTest
{

Rtt::HostGLContext& Context()
{
	static Rtt::HostGLContext* sContext = []()
	{
		Rtt::HostGLContext* context = new Rtt::HostGLContext;
		context->Create( 64, 64 );
		return context;
	}();
	return *sContext;
}

LogCapture::LogCapture()
{
	Rtt::SetRenderLogSink( &Sink, this );
}

LogCapture::~LogCapture()
{
	Rtt::SetRenderLogSink( nullptr, nullptr );
}

void LogCapture::Sink( const char* message, void* context )
{
	static_cast<LogCapture*>( context )->fText += message;
}

size_t LogCapture::Count( const std::string& needle ) const
{
	size_t count = 0;
	for ( size_t at = fText.find( needle ); at != std::string::npos; at = fText.find( needle, at + needle.size() ) )
	{
		++count;
	}
	return count;
}

void ReadPixel( int x, int y, unsigned char out[4] )
{
	Rtt::GL().ReadPixels( x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out );
}

} // namespace RenderTest
