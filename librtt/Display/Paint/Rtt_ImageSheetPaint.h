// A bitmap paint that shows one frame of an image sheet: the generated texture
// coordinates (0..1 across the shape) are mapped into the frame's rectangle.
#ifndef _Rtt_ImageSheetPaint_H__
#define _Rtt_ImageSheetPaint_H__

#include "Display/Paint/Rtt_BitmapPaint.h"
#include "Display/Texture/Rtt_ImageSheet.h"

namespace Rtt
{

class ImageSheetFrame;

class ImageSheetPaint : public BitmapPaint
{
	public:
		typedef BitmapPaint Super;

		// A paint of the sheet's texture on frame index, clamped to the sheet's frames (a
		// negative index gives 0). Null for an empty reference.
		static ImageSheetPaint* New( const ImageSheet::Reference& sheet, S32 frameIndex );

	public:
		// Frame -1: none.
		explicit ImageSheetPaint( const ImageSheet::Reference& sheet );
		ImageSheetPaint( const ImageSheet::Reference& sheet, S32 frameIndex );
		~ImageSheetPaint() override;

	public:
		Paint* AsPaint( Type kind ) const override;
		void AdjustTextureCoordinates( ArrayVertex2& texCoords ) const override;
		const MUserdataAdapter* GetAdapter() const override;
		virtual const ImageSheet::Reference& GetSheet() const;

	public:
		// Stores the index and asks for new texture coordinates.
		void SetFrame( S32 index );
		S32 GetFrameIndex() const { return fFrameIndex; }
		// The current frame; null for a negative index or one the sheet does not have.
		const ImageSheetFrame* GetFrame() const;
		S32 GetNumFrames() const;

	private:
		ImageSheet::Reference fSheet;
		S32 fFrameIndex;
};

} // namespace Rtt

#endif // _Rtt_ImageSheetPaint_H__
