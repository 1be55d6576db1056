/*
 * Sets the starting values of the display defaults, packs the depth and stencil ones into clear
 * options for the renderer, and keeps one time transform that all instances share.
 */
#include "Display/Rtt_DisplayDefaultValues.h"

namespace Rtt
{

namespace
{

TimeTransform&
SharedTimeTransform()
{
	// Built on the first call and then kept, so every instance points at this same object.
	static TimeTransform sTransform;
	return sTransform;
}

// Colour words: red in the lowest byte.
const U32 kOpaqueBlack = 0xFF000000;
const U32 kOpaqueWhite = 0xFFFFFFFF;

} // namespace

DisplayDefaultValues::DisplayDefaultValues()
:	fBackgroundColor( kOpaqueBlack ),
	fFillColor( kOpaqueWhite ),
	fStrokeColor( kOpaqueWhite ),
	fLineColor( kOpaqueWhite ),
	fAnchorX( 0.5f ),
	fAnchorY( 0.5f ),
	fMagTextureFilter( 0 ),
	fMinTextureFilter( 0 ),
	fTextureWrapX( 0 ),
	fTextureWrapY( 0 ),
	fEmitterMapping( 0 ),
	fV1Compatibility( false ),
	fPreloadTextures( true ),
	fNativeTextFieldFontSizeScaled( true ),
	fNativeTextBoxFontSizeScaled( true ),
	fShaderCompilerVerbose( false ),
	fAnchorClamped( true ),
	fImageSheetSampledInsideFrame( false ),
	fImageSheetFrameTrimCorrected( false ),
	fExternalTextureRetina( true ),
	fSkipsCulling( false ),
	fSkipsHitTesting( false ),
	fEnableDepth( false ),
	fEnableStencil( false ),
	fAddDepthComponent( false ),
	fAddStencilComponent( false ),
	fDepthClearValue( 1.0f ),
	fDepthComponentClearValue( 1.0f ),
	fStencilClearValue( 0 ),
	fStencilComponentClearValue( 0 ),
	fTimeTransform( &SharedTimeTransform() )
{
	// Resets the shared transform, so constructing another instance also discards what was set
	// through an earlier one.
	SetTimeTransform( nullptr );
}

// Answers a snapshot: later changes to the defaults need a new call. The two component clear
// values are not part of it.
Renderer::ExtraClearOptions
DisplayDefaultValues::GetExtraClearOptions() const
{
	Renderer::ExtraClearOptions options;
	options.clearDepth = fEnableDepth;
	options.clearStencil = fEnableStencil;
	options.depthClearValue = fDepthClearValue;
	options.stencilClearValue = (uint32_t)fStencilClearValue;
	return options;
}

// Assigns the value and does not keep the pointer; null restores a default-constructed transform.
// Either way the change reaches every instance.
void
DisplayDefaultValues::SetTimeTransform( const TimeTransform* transform )
{
	*fTimeTransform = transform ? *transform : TimeTransform();
}

} // namespace Rtt
