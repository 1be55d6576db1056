/*
 * Draws one frame of an image sheet by mapping the shape's texture coordinates into that frame's
 * part of the sheet's texture. The paint keeps a reference to the sheet and a frame index; a
 * negative index means no frame, and the coordinates then stay as they are.
 */
#include "Display/Paint/Rtt_ImageSheetPaint.h"

#include "Display/Texture/Rtt_ImageSheetFrame.h"

namespace Rtt
{

namespace
{

SharedPtr< TextureResource >
TextureOfSheet( const ImageSheet::Reference& sheet )
{
	// The base class is built before fSheet, so the texture is taken from the argument, and a null
	// sheet gives a null resource.
	return sheet.NotNull() ? sheet->GetTextureResource() : SharedPtr< TextureResource >();
}

} // namespace

ImageSheetPaint*
ImageSheetPaint::New( const ImageSheet::Reference& sheet, S32 frameIndex )
{
	if ( sheet.IsNull() ) { return nullptr; }

	const S32 last = sheet->GetNumFrames() - 1;
	// The upper limit is applied first: with 10 frames 12 becomes 9 and -3 becomes 0, while an
	// empty sheet gives last = -1 and ends at 0.
	if ( frameIndex > last ) { frameIndex = last; }
	if ( frameIndex < 0 ) { frameIndex = 0; }
	return new ImageSheetPaint( sheet, frameIndex );
}

ImageSheetPaint::ImageSheetPaint( const ImageSheet::Reference& sheet )
:	ImageSheetPaint( sheet, -1 )
{
}

ImageSheetPaint::ImageSheetPaint( const ImageSheet::Reference& sheet, S32 frameIndex )
:	Super( TextureOfSheet( sheet ) ),
	fSheet( sheet ),
	fFrameIndex( frameIndex )
{
	SetType( kImageSheet );
}

ImageSheetPaint::~ImageSheetPaint()
{
	fSheet.Reset();
}

Paint*
ImageSheetPaint::AsPaint( Type kind ) const
{
	return ( kImageSheet == kind || kBitmap == kind ) ? const_cast< ImageSheetPaint* >( this ) : nullptr;
}

void
ImageSheetPaint::AdjustTextureCoordinates( ArrayVertex2& texCoords ) const
{
	const ImageSheetFrame* frame = GetFrame();
	if ( ! frame ) { return; }

	Vertex2* uv = texCoords.WriteAccess();
	for ( S32 i = 0, n = texCoords.Length(); i < n; i++ )
	{
		frame->MapTextureCoordinates( uv[i].x, uv[i].y );
	}
}

const MUserdataAdapter*
ImageSheetPaint::GetAdapter() const
{
	return AdapterForKind( kImageSheetPaintAdapter );
}

const ImageSheet::Reference&
ImageSheetPaint::GetSheet() const
{
	return fSheet;
}

void
ImageSheetPaint::SetFrame( S32 index )
{
	// The index is stored without the limits that New applies. The coordinates depend on the
	// frame, so they must be marked for rebuilding.
	fFrameIndex = index;
	Invalidate( kTextureTransformFlag );
}

const ImageSheetFrame*
ImageSheetPaint::GetFrame() const
{
	if ( fFrameIndex < 0 || fSheet.IsNull() ) { return nullptr; }
	return fSheet->GetFrame( fFrameIndex );
}

S32
ImageSheetPaint::GetNumFrames() const
{
	return fSheet.NotNull() ? fSheet->GetNumFrames() : 0;
}

} // namespace Rtt
