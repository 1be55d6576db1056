// A typeface at a size in pixels: what a platform font object holds on this machine.
// Immutable; a font at another size is another HostFont over the same typeface.
#ifndef _Rtt_HostFont_H__
#define _Rtt_HostFont_H__

#include "Rtt_HostFontCatalog.h"

#include <string>

namespace Rtt
{

class HostFont
{
	public:
		// The font's own vertical metrics at its size, in pixels: ascent above the baseline
		// (positive), descent below it (negative, as the font stores it), the gap between
		// lines, and the distance from one baseline to the next.
		struct Metrics
		{
			float ascent;
			float descent;
			float leading;
			float lineHeight;
		};

		// Sizes outside 1..kMaxSize are brought into it (NaN becomes 1).
		static constexpr float kMaxSize = 4096.0f;

	public:
		HostFont( const HostFontCatalog::Typeface& typeface, float size );

	public:
		const HostFontCatalog::Typeface& GetTypeface() const { return fTypeface; }
		float GetSize() const { return fSize; }
		// The PostScript name of the face.
		const std::string& GetName() const;

		// The typeface at this font's size, made the face's current size; null when it
		// cannot be sized.
		HostSizedFace* Apply() const;
		// The size in 26.6 pixels.
		long GetSize64() const;

		Metrics GetMetrics() const;

	private:
		HostFontCatalog::Typeface fTypeface;
		float fSize;
};

} // namespace Rtt

#endif // _Rtt_HostFont_H__
