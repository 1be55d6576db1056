// The utf8 plug-in's East Asian ambiguous-width table answers as ICU does for every code
// point, so the widths it gives are those it gave when it asked ICU. When the system's ICU
// changes its data, rebuild the target utf8_ambiguous_ranges.
#include "plugins/utf8/Rtt_UTF8Width.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

namespace
{

TEST( UTF8AmbiguousWidth, TheTableAnswersAsICUForEveryCodePoint )
{
	int mismatches = 0;
	for ( uint32_t c = 0; c <= 0x10FFFF && mismatches < 10; c++ )
	{
		bool icu = U_EA_AMBIGUOUS == u_getIntPropertyValue( static_cast< UChar32 >( c ), UCHAR_EAST_ASIAN_WIDTH );
		if ( icu != Rtt::IsEastAsianAmbiguous( c ) )
		{
			ADD_FAILURE() << "U+" << std::hex << std::uppercase << c << ": ICU " << icu << ", table " << ! icu;
			mismatches++;
		}
	}
	// Beyond Unicode nothing is ambiguous.
	EXPECT_FALSE( Rtt::IsEastAsianAmbiguous( 0x110000 ) );
	EXPECT_FALSE( Rtt::IsEastAsianAmbiguous( 0xFFFFFFFF ) );
}

} // namespace
