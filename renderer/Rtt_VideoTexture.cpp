/*
 * Remembers the texture's source number, initially 0, and calls Invalidate after storing another.
 */
#include "renderer/Rtt_VideoTexture.h"

namespace Rtt
{

VideoTexture::VideoTexture( Rtt_Allocator* allocator )
:	Super( allocator ),
	fSource( 0 )
{
}

void VideoTexture::SetSource( Source source )
{
	fSource = source;
	Invalidate();
}

} // namespace Rtt
