// A typeface at a size in pixels: the text module's font (MHostText::Font).
#ifndef _Rtt_HostFont_H__
#define _Rtt_HostFont_H__

#include "Rtt_HostFontCatalog.h"
#include "platform/host/modules/Rtt_HostText.h"

#include <string>

namespace Rtt
{

class HostFont : public MHostText::Font
{
	public:
		HostFont( const HostFontCatalog::Typeface& typeface, float size );

	public:
		const HostFontCatalog::Typeface& GetTypeface() const { return fTypeface; }
		// MHostText::Font
		bool HasFace() const override { return nullptr != fTypeface; }
		const std::string& GetName() const override;
		Metrics GetMetrics() const override;
		std::shared_ptr< const Font > Resized( float size ) const override;

		// The typeface at this font's size, made the face's current size; null when it
		// cannot be sized.
		HostSizedFace* Apply() const;
		// The size in 26.6 pixels.
		long GetSize64() const;

	private:
		HostFontCatalog::Typeface fTypeface;
};

} // namespace Rtt

#endif // _Rtt_HostFont_H__
