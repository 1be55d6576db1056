/*
 * Combines two owned paints into one by handing both textures to the render data, while
 * single-texture questions and texture coordinates go to the first paint.
 */
#include "Display/Paint/Rtt_CompositePaint.h"

#include "renderer/Rtt_RenderData.h"

namespace Rtt
{

CompositePaint::CompositePaint( Paint* paint1, Paint* paint2 )
:	Super(),
	fPaint1( paint1 ),
	fPaint2( paint2 )
{
	SetType( kComposite );
}

CompositePaint::~CompositePaint()
{
	delete fPaint2;
	delete fPaint1;
}

void
CompositePaint::UpdatePaint( RenderData& data )
{
	// The base runs first, so the two texture units set below are what remains in data.
	Super::UpdatePaint( data );
	data.fFillTexture0 = fPaint1 ? fPaint1->GetTexture() : nullptr;
	data.fFillTexture1 = fPaint2 ? fPaint2->GetTexture() : nullptr;
}

Texture*
CompositePaint::GetTexture() const
{
	return fPaint1 ? fPaint1->GetTexture() : nullptr;
}

Paint*
CompositePaint::AsPaint( Type kind ) const
{
	// Colour is answered before the children are asked, otherwise a child could take the request
	// and the composite's own colour would be passed over.
	if ( kColor == kind ) { return const_cast< CompositePaint* >( this ); }

	Paint* result = fPaint1 ? fPaint1->AsPaint( kind ) : nullptr;
	if ( ! result && fPaint2 ) { result = fPaint2->AsPaint( kind ); }
	return result;
}

void
CompositePaint::AdjustTextureCoordinates( ArrayVertex2& texCoords ) const
{
	if ( fPaint1 ) { fPaint1->AdjustTextureCoordinates( texCoords ); }
}

} // namespace Rtt
