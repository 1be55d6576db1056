// The platform's text layout on its own: once its caches are warm, what a text of one
// direction, one script and one font allocates does not grow with its glyphs. (Lines that need the
// bidirectional algorithm or several fonts go through libraqm, which allocates per
// character.)
#include "platform/host/modules/text/Rtt_HostFont.h"
#include "platform/host/modules/text/Rtt_HostFontCatalog.h"
#include "platform/host/modules/text/Rtt_HostTextLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// Under the address sanitizer every allocation (malloc, new, and so FreeType's and
// HarfBuzz's) is counted through its hooks; without it the test is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks( void ( *onMalloc )( const volatile void*, size_t ),
	void ( *onFree )( const volatile void* ) ) __attribute__( ( weak ) );

namespace
{

std::atomic< long > gAllocations( 0 );

void
CountAllocation( const volatile void*, size_t )
{
	gAllocations++;
}

void
IgnoreFree( const volatile void* )
{
}

} // namespace

namespace
{

using namespace Rtt;

// Allocations made to lay out and draw the text into a mask that is already there; lines
// receives the line count.
long
AllocationsFor( const HostFont& font, const std::string& text, float wrap, std::vector< uint8_t >& mask, long& lines )
{
	const long before = gAllocations.load();
	{
		HostTextLayout layout( font, text.c_str(), wrap );
		layout.Draw( mask.data(), 600, 200, HostTextLayout::kLeft );
		lines = (long)layout.GetLineCount();
	}
	return gAllocations.load() - before;
}

TEST( HostTextLayout, AllocationsDoNotGrowWithTheGlyphsOnceWarm )
{
	if ( ! __sanitizer_install_malloc_and_free_hooks || ! __sanitizer_install_malloc_and_free_hooks( CountAllocation, IgnoreFree ) )
	{
		GTEST_SKIP() << "allocations are counted in sanitizer builds";
	}
	HostFont font( HostFontCatalog::Shared().SystemTypeface( false ), 14.0f );
	std::vector< uint8_t > mask( 600 * 200 );
	struct Case { const char* name; std::string shortText, longText; float wrap; };
	const std::string words = "The quick brown fox jumps over the lazy dog ";
	const Case cases[] = {
		{ "a label", "Score 12", "Score 1234567890 1234567890 1234567890 1234567890", 0.0f },
		{ "wrapped", words, words + words + words + words, 200.0f },
		{ "all in a fallback font", "\xE4\xBD\xA0\xE5\xA5\xBD",
			"\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xE4\xBD\xA0\xE5\xA5\xBD", 0.0f },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.name );
		long fewLines = 0, manyLines = 0;
		for ( int i = 0; i < 3; i++ )
		{
			AllocationsFor( font, c.shortText, c.wrap, mask, fewLines );
			AllocationsFor( font, c.longText, c.wrap, mask, manyLines );
		}
		const long few = AllocationsFor( font, c.shortText, c.wrap, mask, fewLines );
		const long many = AllocationsFor( font, c.longText, c.wrap, mask, manyLines );
		EXPECT_GT( few, 0 ) << "the count works";
		// A longer string may cost a few more, and each line its own; never one per glyph.
		EXPECT_LE( many, few + 4 + 2 * ( manyLines - fewLines ) )
			<< "allocations for " << c.shortText.size() << " and " << c.longText.size() << " bytes";
	}
}

} // namespace
