/*
 * Keeps half sizes so that the rectangle stays centred on the origin.
 */
#include "Display/Paths/Rtt_BoxTesselator.h"

namespace Rtt
{

BoxTesselator::BoxTesselator( float width, float height )
:	Super(),
	fHalfWidth( width * 0.5f ),
	fHalfHeight( height * 0.5f )
{
}

bool BoxTesselator::SetSelfBounds( float width, float height )
{
	if ( width >= 0.0f ) { fHalfWidth = width * 0.5f; }
	if ( height >= 0.0f ) { fHalfHeight = height * 0.5f; }
	return true;
}

void BoxTesselator::AppendRectStrip( ArrayVertex2& out ) const
{
	const float hw = fHalfWidth;
	const float hh = fHalfHeight;
	// In strip order both triangles share the diagonal from the second to the third vertex; 100 by
	// 40 gives (-50, -20), (-50, 20), (50, -20), (50, 20).
	out.Append( Vertex2{ -hw, -hh } );
	out.Append( Vertex2{ -hw, hh } );
	out.Append( Vertex2{ hw, -hh } );
	out.Append( Vertex2{ hw, hh } );
}

} // namespace Rtt
