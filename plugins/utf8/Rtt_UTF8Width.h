// East Asian ambiguous width for plugin.utf8's display widths: a binary search of the table
// generated from ICU's data (Rtt_UTF8AmbiguousRanges.h), so the plug-in links no ICU.
#ifndef _Rtt_UTF8Width_H__
#define _Rtt_UTF8Width_H__

#include "Rtt_UTF8AmbiguousRanges.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Rtt
{

// Whether the code point's East Asian width is "ambiguous" (two columns in East Asian
// contexts, one elsewhere).
inline bool
IsEastAsianAmbiguous( uint32_t codePoint )
{
	const UTF8Range* begin = std::begin( kEastAsianAmbiguousRanges );
	// The first range starting after the code point; the one before it may hold it.
	const UTF8Range* after = std::upper_bound( begin, std::end( kEastAsianAmbiguousRanges ), codePoint,
		[]( uint32_t c, const UTF8Range& range ) { return c < range.first; } );
	return after != begin && codePoint <= ( after - 1 )->last;
}

} // namespace Rtt

#endif // _Rtt_UTF8Width_H__
