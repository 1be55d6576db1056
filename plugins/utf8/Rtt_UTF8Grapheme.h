// Grapheme cluster boundaries for plugin.utf8: utf8proc's rules, plus the Indic conjunct rule
// (a consonant, a virama and a consonant, with extending marks or joiners between, stay one
// cluster) for the scripts whose viramas link consonants, when utf8proc does not apply it.
#ifndef _Rtt_UTF8Grapheme_H__
#define _Rtt_UTF8Grapheme_H__

#include <utf8proc.h>

#include <cstdint>

namespace Rtt
{

class GraphemeBreaks
{
	public:
		// Whether a cluster boundary lies between previous and c; called for each pair of
		// neighbouring characters of a text in order.
		bool IsBreak( uint32_t previous, uint32_t c )
		{
			if ( IsConsonant( previous ) ) { fConjunct = kAfterConsonant; }
			else if ( IsLinker( previous ) && kNone != fConjunct ) { fConjunct = kAfterLinker; }
			else if ( ! IsExtend( previous ) ) { fConjunct = kNone; }
			bool boundary = utf8proc_grapheme_break_stateful( static_cast< utf8proc_int32_t >( previous ),
				static_cast< utf8proc_int32_t >( c ), &fState );
			return boundary && ! ( kAfterLinker == fConjunct && IsConsonant( c ) );
		}

	private:
		// The viramas of Devanagari, Bengali, Gujarati, Oriya, Telugu and Malayalam.
		static bool IsLinker( uint32_t c )
		{
			return 0x094D == c || 0x09CD == c || 0x0ACD == c || 0x0B4D == c || 0x0C4D == c || 0x0D4D == c;
		}

		// The consonants of those scripts.
		static bool IsConsonant( uint32_t c )
		{
			static const uint32_t kRanges[][2] =
			{
				{ 0x0915, 0x0939 }, { 0x0958, 0x095F }, { 0x0978, 0x097F },
				{ 0x0995, 0x09A8 }, { 0x09AA, 0x09B0 }, { 0x09B2, 0x09B2 }, { 0x09B6, 0x09B9 },
				{ 0x09DC, 0x09DD }, { 0x09DF, 0x09DF }, { 0x09F0, 0x09F1 },
				{ 0x0A95, 0x0AA8 }, { 0x0AAA, 0x0AB0 }, { 0x0AB2, 0x0AB3 }, { 0x0AB5, 0x0AB9 }, { 0x0AF9, 0x0AF9 },
				{ 0x0B15, 0x0B28 }, { 0x0B2A, 0x0B30 }, { 0x0B32, 0x0B33 }, { 0x0B35, 0x0B39 },
				{ 0x0B5C, 0x0B5D }, { 0x0B5F, 0x0B5F }, { 0x0B71, 0x0B71 },
				{ 0x0C15, 0x0C28 }, { 0x0C2A, 0x0C39 }, { 0x0C58, 0x0C5A },
				{ 0x0D15, 0x0D3A },
			};
			if ( c < 0x0915 || c > 0x0D3A ) { return false; }
			for ( const auto& range : kRanges )
			{
				if ( c >= range[0] && c <= range[1] ) { return true; }
			}
			return false;
		}

		// Marks and joiners that may stand between the consonants and the virama.
		static bool IsExtend( uint32_t c )
		{
			int boundclass = utf8proc_get_property( static_cast< utf8proc_int32_t >( c ) )->boundclass;
			return UTF8PROC_BOUNDCLASS_EXTEND == boundclass || UTF8PROC_BOUNDCLASS_ZWJ == boundclass;
		}

		enum Conjunct { kNone, kAfterConsonant, kAfterLinker };

		utf8proc_int32_t fState = 0;
		Conjunct fConjunct = kNone;
};

} // namespace Rtt

#endif // _Rtt_UTF8Grapheme_H__
