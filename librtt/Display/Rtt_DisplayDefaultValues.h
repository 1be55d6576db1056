// The values behind display.setDefault and display.getDefault, read by the object
// constructors: colours, anchors, texture sampling, compatibility switches, clear values
// and the time transform of shader time.
#ifndef _Rtt_DisplayDefaultValues_H__
#define _Rtt_DisplayDefaultValues_H__

#include "Core/Rtt_Types.h"
#include "renderer/Rtt_Renderer.h"
#include "renderer/Rtt_TimeTransform.h"

namespace Rtt
{

// Apart from the constructor, GetExtraClearOptions and SetTimeTransform, the members just read or
// write one field, with no range check and no link between fields. A caller must therefore pass
// values that the later reader accepts, and a change reaches code that reads the default
// afterwards. The time transform differs from the other state: its record belongs to the whole
// process, not to one object.
class DisplayDefaultValues
{
	public:
		// Resets the process-wide time transform to its default (pingpong, range 50).
		DisplayDefaultValues();

	public:
		// Colour words hold red, green, blue and alpha bytes in that order in memory.
		U32 GetClearColor() const { return fBackgroundColor; }
		// The word is stored as given, so the caller does the packing. On a little-endian machine
		// red 0x11, green 0x22, blue 0x33 and alpha 0x44 make the word 0x44332211.
		void SetClearColor( U32 color ) { fBackgroundColor = color; }
		U32 GetFillColor() const { return fFillColor; }
		// Fill, stroke and line colours are separate words: setting one leaves the other two as
		// they were.
		void SetFillColor( U32 color ) { fFillColor = color; }
		U32 GetStrokeColor() const { return fStrokeColor; }
		void SetStrokeColor( U32 color ) { fStrokeColor = color; }
		U32 GetLineColor() const { return fLineColor; }
		void SetLineColor( U32 color ) { fLineColor = color; }

		float GetAnchorX() const { return fAnchorX; }
		// Not clamped here, whatever IsAnchorClamped answers: 1.5 is stored and read back as 1.5.
		void SetAnchorX( float value ) { fAnchorX = value; }
		float GetAnchorY() const { return fAnchorY; }
		void SetAnchorY( float value ) { fAnchorY = value; }

		U8 GetMagTextureFilter() const { return fMagTextureFilter; }
		// The filters, wraps and emitter mapping are kept as bare bytes. A wider integer passed in
		// is cut to its low 8 bits, so 256 would arrive as 0.
		void SetMagTextureFilter( U8 value ) { fMagTextureFilter = value; }
		U8 GetMinTextureFilter() const { return fMinTextureFilter; }
		void SetMinTextureFilter( U8 value ) { fMinTextureFilter = value; }
		U8 GetTextureWrapX() const { return fTextureWrapX; }
		// X and Y wrap are set one at a time; a caller that wants both directions alike makes two
		// calls.
		void SetTextureWrapX( U8 value ) { fTextureWrapX = value; }
		U8 GetTextureWrapY() const { return fTextureWrapY; }
		void SetTextureWrapY( U8 value ) { fTextureWrapY = value; }
		U8 GetEmitterMapping() const { return fEmitterMapping; }
		void SetEmitterMapping( U8 value ) { fEmitterMapping = value; }

		bool IsV1Compatibility() const { return fV1Compatibility; }
		// Changes the flag alone. No other default is adjusted to match it, so a caller that needs
		// related defaults changed must set them too.
		void SetV1Compatibility( bool value ) { fV1Compatibility = value; }
		bool ShouldPreloadTextures() const { return fPreloadTextures; }
		void SetShouldPreloadTextures( bool value ) { fPreloadTextures = value; }
		bool IsNativeTextFieldFontSizeScaled() const { return fNativeTextFieldFontSizeScaled; }
		void SetIsNativeTextFieldFontSizeScaled( bool value ) { fNativeTextFieldFontSizeScaled = value; }
		bool IsNativeTextBoxFontSizeScaled() const { return fNativeTextBoxFontSizeScaled; }
		void SetIsNativeTextBoxFontSizeScaled( bool value ) { fNativeTextBoxFontSizeScaled = value; }
		bool IsShaderCompilerVerbose() const { return fShaderCompilerVerbose; }
		void SetShaderCompilerVerbose( bool value ) { fShaderCompilerVerbose = value; }
		bool IsAnchorClamped() const { return fAnchorClamped; }
		// Turning this on does not alter an anchor stored earlier; the flag is for the code that
		// reads the anchor to act on.
		void SetAnchorClamped( bool value ) { fAnchorClamped = value; }
		bool IsImageSheetSampledInsideFrame() const { return fImageSheetSampledInsideFrame; }
		void SetImageSheetSampledInsideFrame( bool value ) { fImageSheetSampledInsideFrame = value; }
		bool IsImageSheetFrameTrimCorrected() const { return fImageSheetFrameTrimCorrected; }
		void SetImageSheetFrameTrimCorrected( bool value ) { fImageSheetFrameTrimCorrected = value; }
		bool IsExternalTextureRetina() const { return fExternalTextureRetina; }
		void SetExternalTextureRetina( bool value ) { fExternalTextureRetina = value; }
		bool SkipsCulling() const { return fSkipsCulling; }
		void SetSkipsCulling( bool value ) { fSkipsCulling = value; }
		bool SkipsHitTesting() const { return fSkipsHitTesting; }
		void SetSkipsHitTesting( bool value ) { fSkipsHitTesting = value; }

		bool GetEnableDepth() const { return fEnableDepth; }
		// Turning depth off keeps fDepthClearValue, so turning it on again brings back the same
		// clear value. The stencil pair works alike.
		void SetEnableDepth( bool value ) { fEnableDepth = value; }
		bool GetEnableStencil() const { return fEnableStencil; }
		void SetEnableStencil( bool value ) { fEnableStencil = value; }
		bool GetAddDepthComponent() const { return fAddDepthComponent; }
		// Kept apart from SetEnableDepth, with a clear value of its own: neither setter looks at
		// the other's flag.
		void SetAddDepthComponent( bool value ) { fAddDepthComponent = value; }
		bool GetAddStencilComponent() const { return fAddStencilComponent; }
		void SetAddStencilComponent( bool value ) { fAddStencilComponent = value; }
		float GetDepthClearValue() const { return fDepthClearValue; }
		void SetDepthClearValue( float value ) { fDepthClearValue = value; }
		float GetDepthComponentClearValue() const { return fDepthComponentClearValue; }
		void SetDepthComponentClearValue( float value ) { fDepthComponentClearValue = value; }
		S32 GetStencilClearValue() const { return fStencilClearValue; }
		// Signed and unchecked: a negative number or one wider than the stencil buffer is stored
		// as it is.
		void SetStencilClearValue( S32 value ) { fStencilClearValue = value; }
		S32 GetStencilComponentClearValue() const { return fStencilComponentClearValue; }
		void SetStencilComponentClearValue( S32 value ) { fStencilComponentClearValue = value; }

		// The clear options of the frame: depth and stencil when enabled, with their values.
		Renderer::ExtraClearOptions GetExtraClearOptions() const;

		// The one process-wide record; SetTimeTransform copies the given record into it, or
		// resets it to the default for null.
		TimeTransform* GetTimeTransform() const { return fTimeTransform; }
		// Affects what other DisplayDefaultValues objects return too, since the record is shared.
		void SetTimeTransform( const TimeTransform* transform );

	private:
		// No field has an initial value in its declaration, so a newly added one must be set by
		// the constructor or it starts out indeterminate.
		U32 fBackgroundColor;
		U32 fFillColor;
		U32 fStrokeColor;
		U32 fLineColor;
		float fAnchorX;
		float fAnchorY;
		U8 fMagTextureFilter;
		U8 fMinTextureFilter;
		U8 fTextureWrapX;
		U8 fTextureWrapY;
		U8 fEmitterMapping;
		bool fV1Compatibility;
		bool fPreloadTextures;
		bool fNativeTextFieldFontSizeScaled;
		bool fNativeTextBoxFontSizeScaled;
		bool fShaderCompilerVerbose;
		bool fAnchorClamped;
		bool fImageSheetSampledInsideFrame;
		bool fImageSheetFrameTrimCorrected;
		bool fExternalTextureRetina;
		bool fSkipsCulling;
		bool fSkipsHitTesting;
		bool fEnableDepth;
		bool fEnableStencil;
		bool fAddDepthComponent;
		bool fAddStencilComponent;
		float fDepthClearValue;
		float fDepthComponentClearValue;
		S32 fStencilClearValue;
		S32 fStencilComponentClearValue;
		// A plain pointer, so a copy of this object refers to the same record. GetTimeTransform is
		// const but hands out a writable pointer, and a write through it is seen by each holder of
		// the record.
		TimeTransform* fTimeTransform;
};

} // namespace Rtt

#endif // _Rtt_DisplayDefaultValues_H__
