#include "Display/Paint/Rtt_CameraPaint.h"

#include "Display/Rtt_Transform.h"

namespace Rtt
{

CameraPaint::CameraPaint( const SharedPtr< TextureResource >& texture )
:	Super( texture )
{
	SetType( kCamera );
	// No owner yet: only the paint's own bit, so the first update builds the coordinates.
	Invalidate( kTextureTransformFlag );
}

Paint*
CameraPaint::AsPaint( Type kind ) const
{
	return kCamera == kind ? const_cast< CameraPaint* >( this ) : nullptr;
}

void
CameraPaint::ApplyTextureTransform( Transform& t ) const
{
	t.Rotate( 90.0f );
}

} // namespace Rtt
