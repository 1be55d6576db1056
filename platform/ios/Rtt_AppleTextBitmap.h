// A text rendered into a one-byte mask: white coverage on black, sized by the text's
// measure (or the box it is given), widths and heights rounded up to a multiple of 4 and
// cut to the GPU's largest texture with a warning.
#ifndef _Rtt_AppleTextBitmap_H__
#define _Rtt_AppleTextBitmap_H__

#include "Rtt_AppleBitmap.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <memory>
#include <string>

namespace Rtt
{

class PlatformFont;

class AppleTextBitmap : public AppleBitmap
{
	public:
		typedef AppleBitmap Super;

		enum Alignment
		{
			kAlignmentLeft = 0,
			kAlignmentCenter = 1,
			kAlignmentRight = 2
		};

		// "center" 1, "right" 2, anything else (null and "left" included) 0.
		static int TextAlignmentFromName( const char* name );
		// 1 "center", 2 "right", anything else "left".
		static const char* TextAlignmentName( int alignment );

	public:
		// width > 0 wraps the text at that width; a text with a line break ("\n", "\r" or
		// "\r\n") always wraps.
		// height > 0 fixes the height of a wrapping text. baselineOffset receives half the
		// height less the font's ascent.
		AppleTextBitmap( const char* text, const PlatformFont& font, float width, float height,
			const char* alignment, float& baselineOffset );
		~AppleTextBitmap() override;

	public:
		void* GetBits( Rtt_Allocator* allocator ) override;
		U32 Width() const override;
		U32 Height() const override;
		Format GetFormat() const override { return kMask; }

	private:
		std::string fText;
		MHostText::FontRef fFont;
		std::unique_ptr< MHostText::Layout > fLayout;
		double fWidth;
		double fHeight;
		bool fWrap;
		int fAlignment;
};

} // namespace Rtt

#endif // _Rtt_AppleTextBitmap_H__
