// Text objects from Lua on a display whose renderer records instead of drawing: the mask
// is kept while nothing changes and made again when the text, size or alignment does; and
// the platform's text bitmaps: their sizes, rounding and pixels.
#include "tests/display/DisplayTestSupport.h"

#include "Display/Lua/Library/Rtt_LuaLibDisplayConstructors.h"
#include "Display/Lua/Library/Rtt_LuaLibNative.h"
#include "Display/Objects/Rtt_TextObject.h"
#include "Display/Paint/Rtt_BitmapMask.h"
#include "platform/host/modules/Rtt_HostTextModule.h"
#include "platform/host/modules/text/Rtt_HostTextLayout.h"
#include "platform/ios/Rtt_AppleFont.h"
#include "platform/ios/Rtt_AppleTextBitmap.h"

#include <cmath>

using namespace Rtt;

namespace
{

// Gives each test its own runtime and a 320 x 480 display. Scripts create objects through Run and
// Eval, and Last() hands the newest one to the C++ side for checks that Lua cannot make, such as
// the mask's address.
class TextObjectTest : public DisplayTest::DisplayFixture
{
	protected:
		void SetUp() override
		{
			// The order matters: the display library is opened with GetDisplay(), so the runtime
			// and its display have to be set up first. A failed ASSERT leaves SetUp before either
			// library is opened.
			DisplayFixture::SetUp();
			MakeRuntime();
			ASSERT_TRUE( InitializeWith( "{ content = { width = 320, height = 480 } }" ) );
			LuaLibDisplayConstructors::Open( L(), GetDisplay() );
			lua_pop( L(), 1 );
			LuaLibNative::Open( L(), *fRuntime );
		}

		TextObject& Last() const
		{
			// New objects are appended to the stage, so the last child is the newest. The stage
			// must not be empty, and a last child of another type makes the reference cast throw
			// std::bad_cast.
			return dynamic_cast< TextObject& >( Stage().ChildAt( Stage().NumChildren() - 1 ) );
		}
};

TEST_F( TextObjectTest, TheMaskIsMadeAgainOnlyWhenSomethingChanges )
{
	Run( "t = display.newText( 'Same', 100, 100, native.systemFont, 20 )" );
	TextObject& text = Last();
	const BitmapMask* mask = text.GetMask();
	ASSERT_NE( nullptr, mask );

	// Assignments of the values it already has keep the mask.
	struct Case { const char* assignment; bool rebuilds; };
	// The rows build on each other: the second 'Other' and the second 24 keep the mask only
	// because the row before has already set that value.
	const Case cases[] = {
		{ "t.text = 'Same'", false },
		{ "t.size = 20", false },
		{ "t.text = 'Other'", true },
		{ "t.text = 'Other'", false },
		{ "t.size = 24", true },
		{ "t.size = 24", false },
	};
	for ( const Case& c : cases )
	{
		SCOPED_TRACE( c.assignment );
		Run( c.assignment );
		if ( c.rebuilds )
		{
			EXPECT_EQ( nullptr, text.GetMask() ) << "dropped until the next transform update";
			// Does by hand what the next transform update would do. The null check before it is
			// the proof of a rebuild, since a new mask could be allocated at the old one's
			// address.
			text.Rebuild();
			EXPECT_NE( nullptr, text.GetMask() );
		}
		else
		{
			EXPECT_EQ( mask, text.GetMask() );
		}
		// Carried forward so that the next row that keeps its mask is compared with the newest
		// one.
		mask = text.GetMask();
	}
	EXPECT_EQ( "Other", Eval( "t.text" ) );
	EXPECT_EQ( "24", Eval( "t.size" ) );
}

TEST_F( TextObjectTest, PropertyTablesOfTextAndEmbossedText )
{
	Run( "t = display.newText( 'Props', 100, 100, native.systemFont, 20 )\n"
		"e = display.newEmbossedText( 'E', 100, 200, native.systemFont, 20 )\n"
		"f = native.newFont( native.systemFontBold, 12 )" );
	struct Case { const char* read; const char* expected; };
	// Each row is one Lua expression, so statements are wrapped in a function called on the spot.
	// pcall answers its status and then the call's results or error, so a count of 2 means exactly
	// one value followed the status.
	const Case cases[] = {
		{ "t.setMask", "nil" }, // texts offer no setMask
		{ "type( t.setTextColor )", "function" },
		{ "t.setTextColor == t.setFillColor", "true" },
		{ "string.sub( t._properties, 1, 10 )", "{ \"text\": " },
		{ "string.sub( e._properties, 1, 10 )", "{ \"text\": " }, // the emboss methods are left out
		{ "( function() e:setText( 'Other' ); e:setSize( 30 ); return e.text .. e.size end )()", "Other30" },
		{ "display.newText( 'x', 0, 0, native.newFont( f, 24 ) ).size", "24" }, // a copy, resized
		{ "display.newText( 'x', 0, 0, f ).size", "12" }, // the original keeps its size
		{ "display.newText( 'x', 0, 0, native.newFont( f ) ).size", "12" },
		{ "select( '#', pcall( display.newText, 'x', 0, 0, 10, 'y' ) )", "2" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.expected, Eval( c.read ) ) << c.read;
	}
}

TEST( AppleTextBitmap, AOneLineTextIsStoredAtAWidthRoundedUpToAMultipleOfFour )
{
	// A size at which the line measures between 101 and 102 pixels.
	AppleFont font( AppleFont::kSystemFont, 10.0f );
	float size = 0.0f;
	// Stops at the first size that fits. The font then still has that size, and the bitmap below
	// is made with it.
	for ( float s = 10.0f; s < 40.0f && 0.0f == size; s += 0.01f )
	{
		font.SetSize( s );
		const auto* object = static_cast< const MHostText::Font* >( font.NativeObject() );
		// The cast drops the fraction, so any width from 101 up to but not including 102 is
		// accepted.
		if ( 101 == (int)HostTextModule::Get()->NewLayout( *object, "Lumora", 0.0f )->GetWidth() ) { size = s; }
	}
	ASSERT_GT( size, 0.0f );

	float baseline = 0.0f;
	AppleTextBitmap bitmap( "Lumora", font, 0.0f, 0.0f, "left", baseline );
	EXPECT_EQ( 104u, bitmap.Width() );
	EXPECT_EQ( 0u, bitmap.Height() % 4 );
	EXPECT_EQ( BitmapSource::kMask, bitmap.GetFormat() );
	const MHostText::Font::Metrics m = static_cast< const MHostText::Font* >( font.NativeObject() )->GetMetrics();
	// The baseline is measured from the bitmap's middle: a height of 24 with an ascent of 18 would
	// give 12 - 18 = -6.
	EXPECT_FLOAT_EQ( bitmap.Height() * 0.5f - m.ascent, baseline );

	// Ink in the measured part only; nothing in the padding.
	const U8* pixels = static_cast< const U8* >( bitmap.GetBits( nullptr ) );
	ASSERT_NE( nullptr, pixels );
	int ink = 0, padding = 0;
	for ( U32 y = 0; y < bitmap.Height(); y++ )
	{
		for ( U32 x = 0; x < bitmap.Width(); x++ )
		{
			const U8 v = pixels[y * bitmap.Width() + x];
			ink += v > 0;
			// A line narrower than 102 pixels covers columns 0 to 101. Column 102 is left as
			// leeway, so in a bitmap 104 wide only column 103 has to be empty.
			padding += ( x >= 103 && v > 0 );
		}
	}
	EXPECT_GT( ink, 100 );
	EXPECT_EQ( 0, padding );
}

TEST( AppleTextBitmap, ALineFeedWrapsWithoutAWidthAndTheAlignmentNamesRoundTrip )
{
	AppleFont font( AppleFont::kSystemFont, 20.0f );
	float baseline = 0.0f;
	AppleTextBitmap one( "ab", font, 0.0f, 0.0f, "left", baseline );
	AppleTextBitmap two( "ab\nab", font, 0.0f, 100.0f, "left", baseline );
	EXPECT_NEAR( (double)one.Width(), (double)two.Width(), 4.0 ) << "the wrapped measure is rounded up first";
	// The 4 allows for rounding to multiples of four: a line of 21 pixels stored as 24 and two
	// lines of 42 stored as 44 just pass, as 48 - 4 = 44.
	EXPECT_GE( two.Height(), 2 * one.Height() - 4 ) << "two lines; the given height does not count";

	struct Case { const char* name; int alignment; const char* back; };
	// An unknown name and a null both fall back to 0, so they come back as "left" and not as they
	// were given.
	const Case cases[] = { { "left", 0, "left" }, { "center", 1, "center" }, { "right", 2, "right" },
		{ "middle", 0, "left" }, { nullptr, 0, "left" } };
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.alignment, AppleTextBitmap::TextAlignmentFromName( c.name ) );
		EXPECT_STREQ( c.back, AppleTextBitmap::TextAlignmentName( c.alignment ) );
	}
}

TEST( HostTextLayout, InvalidUtf8BecomesReplacementMarksWithinTheGivenLength )
{
	struct Case { std::string in; std::string out; };
	const std::string mark = "\xEF\xBF\xBD";
	// A sequence that starts well but is cut short gets one mark, while bytes that can never
	// belong together get one each. The literal "a\xFF" "b" is split because the b would otherwise
	// be read as another hex digit.
	const Case cases[] = {
		{ "plain", "plain" },
		{ "h\xC3\xA9", "h\xC3\xA9" },
		{ "a\xFF" "b", "a" + mark + "b" },
		{ "a\xE2\x82", "a" + mark }, // cut short at the end: one mark
		{ "\xC0\xAF", mark + mark }, // overlong
		{ "\xED\xA0\x80", mark + mark + mark }, // a surrogate is no character
		{ "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
	};
	for ( const Case& c : cases )
	{
		EXPECT_EQ( c.out, HostTextLayout::MakeValidUtf8( c.in.data(), c.in.size() ) ) << c.in;
	}
	// Only the given bytes are read.
	const char bytes[] = { 'a', '\xE2', '\x82', '\xAC' };
	// The four bytes hold an 'a' and a complete euro sign. A length of 3 cuts off its last byte,
	// so a euro sign in the result would mean that the fourth byte was read.
	EXPECT_EQ( "a" + mark, HostTextLayout::MakeValidUtf8( bytes, 3 ) );
}

} // namespace
