/*
 * Stores the texture pointer beside a copied or default set of options; a null texture is
 * accepted.
 */
#include "renderer/Rtt_FrameBufferObject.h"

#include "renderer/Rtt_Texture.h"

namespace Rtt
{

FrameBufferObject::FrameBufferObject( Rtt_Allocator* allocator, Texture* texture, const ExtraOptions* options )
:	Super( allocator ),
	fTexture( texture ),
	fOptions( options ? *options : ExtraOptions() )
{
	if ( texture )
	{
		texture->SetTarget( true );
	}
}

} // namespace Rtt
