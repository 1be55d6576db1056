// One frame of an image sheet: a rectangle of the sheet's texture, given in the sheet's
// content units (texels times the sheet's scale), with the texture-coordinate rectangle
// that samples it and, for a frame cut from a larger source image whose transparent
// margin was removed, the source size and the offset that puts it back in place.
#ifndef _Rtt_ImageSheetFrame_H__
#define _Rtt_ImageSheetFrame_H__

#include "Core/Rtt_Types.h"

struct lua_State;

namespace Rtt
{

class ImageSheet;

class ImageSheetFrame
{
	public:
		// A frame description of a sprite-sheet tool (the elements of spriteSheetFrames).
		struct Description
		{
			float colorRectX = 0.0f;
			float colorRectY = 0.0f;
			float sourceWidth = 0.0f;
			float sourceHeight = 0.0f;
			float textureRectX = 0.0f;
			float textureRectY = 0.0f;
			float textureRectWidth = 0.0f;
			float textureRectHeight = 0.0f;
			bool trimmed = false;
			bool rotated = false;
		};

		// Reads the table on top of the stack into out: spriteColorRect {x, y},
		// textureRect {x, y, width, height}, spriteSourceSize {width, height} (numbers),
		// spriteTrimmed and textureRotated (booleans). Fields whose keys are absent keep
		// their values.
		static void ParseFrameDescription( lua_State* L, Description& out );

	public:
		// The texture size is the sheet's. A scale within 2^-23 of 1 counts as 1. With
		// sampleInsideFrame the texture rectangle is inset by half a texel on each side.
		ImageSheetFrame( const ImageSheet& sheet, S32 x, S32 y, S32 width, S32 height, bool sampleInsideFrame,
			float scaleX, float scaleY );

	public:
		// Marks the frame as cut from a sourceWidth x sourceHeight image at (x, y); nothing
		// when the frame is at least that large.
		void SetTrim( S32 x, S32 y, S32 sourceWidth, S32 sourceHeight );

		// A unit coordinate (0..1 across the frame) to the sheet's texture coordinates.
		void MapTextureCoordinates( float& u, float& v ) const;

	public:
		const ImageSheet& GetSheet() const { return fSheet; }
		S32 GetX() const { return fX; }
		S32 GetY() const { return fY; }
		S32 GetWidth() const { return fWidth; }
		S32 GetHeight() const { return fHeight; }
		float GetScaleX() const { return fScaleX; }
		float GetScaleY() const { return fScaleY; }
		S32 GetSourceWidth() const { return fSourceWidth; }
		S32 GetSourceHeight() const { return fSourceHeight; }
		float GetOffsetX() const { return fOffsetX; }
		float GetOffsetY() const { return fOffsetY; }
		float GetU0() const { return fU0; }
		float GetV0() const { return fV0; }
		float GetU1() const { return fU1; }
		float GetV1() const { return fV1; }
		bool IsTrimmed() const { return fTrimmed; }

	private:
		const ImageSheet& fSheet;
		S32 fX;
		S32 fY;
		S32 fWidth;
		S32 fHeight;
		float fScaleX;
		float fScaleY;
		S32 fSourceWidth;
		S32 fSourceHeight;
		float fOffsetX;
		float fOffsetY;
		float fU0;
		float fV0;
		float fU1;
		float fV1;
		bool fTrimmed;
};

} // namespace Rtt

#endif // _Rtt_ImageSheetFrame_H__
