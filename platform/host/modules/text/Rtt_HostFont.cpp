/*
 * Binds a shared typeface to one pixel size. Apply asks the typeface for its sized face and makes
 * that current before shaping or drawing, while metrics scale the face's design units and need no
 * sized face.
 */
#include "Rtt_HostFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace Rtt
{

HostFont::HostFont( const HostFontCatalog::Typeface& typeface, float size )
:	MHostText::Font( size ),
	fTypeface( typeface )
{
}

const std::string&
HostFont::GetName() const
{
	static const std::string kNone;
	return fTypeface ? fTypeface->GetPostScriptName() : kNone;
}

std::shared_ptr< const MHostText::Font >
HostFont::Resized( float size ) const
{
	// Needs this font to be owned by a shared_ptr already.
	if ( ClampSize( size ) == GetSize() ) { return shared_from_this(); }
	return std::make_shared< const HostFont >( fTypeface, size );
}

long
HostFont::GetSize64() const
{
	// 12.5 pixels gives 800.
	return std::lround( GetSize() * 64.0f );
}

HostSizedFace*
HostFont::Apply() const
{
	if ( ! fTypeface ) { return nullptr; }
	HostSizedFace* sized = fTypeface->AtSize( GetSize64() );
	return sized && sized->Activate() ? sized : nullptr;
}

HostFont::Metrics
HostFont::GetMetrics() const
{
	Metrics m = { 0.0f, 0.0f, 0.0f, 0.0f };
	FT_Face face = fTypeface ? fTypeface->GetFace() : nullptr;
	if ( ! face || face->units_per_EM == 0 ) { return m; }

	// From the design units, unrounded, so that the answer does not depend on hinting.
	const float scale = GetSize() / (float)face->units_per_EM;
	m.ascent = (float)face->ascender * scale;
	m.descent = (float)face->descender * scale;
	float height = (float)face->height * scale;
	// The descender is negative below the baseline, so ascent 15 and descent -4 span 19; a height
	// of 20 leaves 1.
	m.leading = height - ( m.ascent - m.descent );
	if ( m.leading < 0.0f ) { m.leading = 0.0f; }
	m.lineHeight = m.ascent - m.descent + m.leading;
	return m;
}

} // namespace Rtt
