// Typed preference values: conversions between every kind with their range checks and
// messages, the text form, equality, values read from Lua and the accepted-kind conversion.
#include "Preferences/Rtt_PreferenceValue.h"
#include "Preferences/Rtt_PreferenceValueResult.h"
#include "Preferences/Rtt_PreferenceValueTypeSet.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

using namespace Rtt;

namespace
{

// Checks typed preference values: how they are built, converted, printed, compared and read from a
// Lua stack, and how the sets of accepted kinds behave. Conversion tables go through
// CheckConversions, which runs a row twice, by the method of the target kind and by kind code, and
// expects the same answer from both. Outcome brings the differently typed results into one shape
// for that. Equality of values includes their kind, so an expected value has to be written with
// the exact C++ type, and the numeric rows carry explicit casts or suffixes.
typedef PreferenceValue PV;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Goes through the C-string constructor, so the text ends at the first NUL.
PV Text( const char* text ) { return PV( text ); }
// Takes an explicit length, so NULs inside the text survive: Bytes( "a\0b", 3 ) holds three
// characters where Text would hold one.
PV Bytes( const char* text, size_t length ) { return PV( SharedStringNew( text, length ) ); }

std::string Describe( const PV& value )
{
	std::ostringstream out;
	out << "kind " << value.GetType() << " ";
	ConversionResult<SharedStringPtr> text = value.ToString();
	// The text of an 8-bit value is one raw character, possibly a NUL or unprintable, so its code
	// is shown instead. Going through unsigned char keeps it within 0 to 255: int8_t( -1 ) prints
	// as code 255.
	if ( PV::kTypeSignedInt8 == value.GetType() || PV::kTypeUnsignedInt8 == value.GetType() )
	{
		out << "code " << (int)(unsigned char)( *text.GetValue() )[0];
	}
	else
	{
		out << "'" << *text.GetValue() << "'";
	}
	return out.str();
}

// One common shape for the results of all the conversion methods, whose value types differ, so
// that a single function can check them.
struct Outcome
{
	bool success;
	std::string message;
	PV value;
	// Also true for a success, so it says something only when success is false.
	bool zeroOnFailure;
};

// Converts through the conversion method of the target kind, as a caller of that method does.
template< typename T >
Outcome OutcomeOf( const ConversionResult<T>& r )
{
	// The type T picks the PV constructor, so the wrapped value has the kind the method really
	// returned and a later comparison checks kind and number together. T() is the zero of that
	// type: false, 0 or 0.0.
	return Outcome{ r.IsSuccess(), r.GetMessageText(), PV( r.GetValue() ), r.IsSuccess() || r.GetValue() == T() };
}

// Must agree with ToValueType for the kinds in the tables; a new kind needs its own case here.
Outcome ConvertDirect( const PV& source, int32_t target )
{
	switch ( target )
	{
		case PV::kTypeBoolean: return OutcomeOf( source.ToBoolean() );
		case PV::kTypeSignedInt8: return OutcomeOf( source.ToSignedInt8() );
		case PV::kTypeSignedInt16: return OutcomeOf( source.ToSignedInt16() );
		case PV::kTypeSignedInt32: return OutcomeOf( source.ToSignedInt32() );
		case PV::kTypeSignedInt64: return OutcomeOf( source.ToSignedInt64() );
		case PV::kTypeUnsignedInt8: return OutcomeOf( source.ToUnsignedInt8() );
		case PV::kTypeUnsignedInt16: return OutcomeOf( source.ToUnsignedInt16() );
		case PV::kTypeUnsignedInt32: return OutcomeOf( source.ToUnsignedInt32() );
		case PV::kTypeUnsignedInt64: return OutcomeOf( source.ToUnsignedInt64() );
		case PV::kTypeFloat: return OutcomeOf( source.ToFloat() );
		case PV::kTypeDouble: return OutcomeOf( source.ToDouble() );
		// Any code without a case of its own ends up as a string conversion, so unknown codes
		// cannot be tested through this function.
		default:
		{
			ConversionResult<SharedStringPtr> r = source.ToString();
			// The zero of a shared string is the null pointer, hence IsNull instead of the
			// comparison used for the plain types.
			return Outcome{ r.IsSuccess(), r.GetMessageText(), PV( r.GetValue() ), r.IsSuccess() || r.GetValue().IsNull() };
		}
	}
}

// The text a number gets when it lies outside the target's range. It is compared in full, so a
// change of wording in the library has to be repeated here.
std::string Bounds( const char* name ) { return std::string( "Cannot convert to " ) + name + ". Preference value exceeds its bounds."; }
// Strings get this text even when they do hold a number, but one too large for the target: "70000"
// to a 16-bit signed integer reports this and not the bounds message.
std::string Unparsable( const char* name ) { return std::string( "Preference's string value cannot be converted to " ) + name + "."; }

// The expected value must be built in the target's kind, because values of different kinds are
// unequal: PV( 1.0 ) does not match a conversion to float that gives 1.0f.
struct ConversionCase
{
	PV source;
	int32_t target;
	bool success;
	PV expected; // the converted value; ignored for failures
	std::string message; // for failures
};

void CheckConversions( std::initializer_list<ConversionCase> cases )
{
	for ( const ConversionCase& c : cases )
	{
		// All rows fail at the same source lines, so the trace with source and target is what
		// identifies the row.
		SCOPED_TRACE( Describe( c.source ) + " -> kind " + std::to_string( c.target ) );

		// First path: the conversion method that belongs to the target kind.
		Outcome direct = ConvertDirect( c.source, c.target );
		EXPECT_EQ( c.success, direct.success );
		if ( c.success )
		{
			EXPECT_EQ( "", direct.message );
			EXPECT_TRUE( c.expected == direct.value ) << "got " << Describe( direct.value );
		}
		else
		{
			EXPECT_EQ( c.message, direct.message );
			EXPECT_TRUE( direct.zeroOnFailure ) << "a failed conversion holds its type's zero";
		}

		// The kind-code conversion gives the same answer as a whole value.
		PreferenceValueResult byKind = c.source.ToValueType( c.target );
		EXPECT_EQ( c.success, byKind.IsSuccess() );
		if ( c.success )
		{
			// Catches a result that kept the source's kind, and prints both codes when it does.
			EXPECT_EQ( c.target, byKind.GetValue().GetType() );
			EXPECT_TRUE( c.expected == byKind.GetValue() ) << "got " << Describe( byKind.GetValue() );
		}
		else
		{
			EXPECT_EQ( c.message, byKind.GetMessageText() );
			// Here a failure holds the default value, boolean false, whatever the target was. The
			// direct methods differ: they answer the zero of their own type.
			EXPECT_TRUE( PV() == byKind.GetValue() );
		}
	}
}

} // anonymous namespace

TEST( PreferenceValue, ConstructorsSetTheirKind )
{
	// The casts and suffixes select the constructor: a plain 1 would be an int, and 1.0f and 1.0
	// give different kinds. A null text is still of the string kind, not the boolean default.
	const struct { PV value; int32_t type; } cases[] =
	{
		{ PV(), PV::kTypeBoolean },
		{ PV( true ), PV::kTypeBoolean },
		{ PV( int8_t( -1 ) ), PV::kTypeSignedInt8 },
		{ PV( int16_t( -1 ) ), PV::kTypeSignedInt16 },
		{ PV( int32_t( -1 ) ), PV::kTypeSignedInt32 },
		{ PV( int64_t( -1 ) ), PV::kTypeSignedInt64 },
		{ PV( uint8_t( 1 ) ), PV::kTypeUnsignedInt8 },
		{ PV( uint16_t( 1 ) ), PV::kTypeUnsignedInt16 },
		{ PV( uint32_t( 1 ) ), PV::kTypeUnsignedInt32 },
		{ PV( uint64_t( 1 ) ), PV::kTypeUnsignedInt64 },
		{ PV( 1.0f ), PV::kTypeFloat },
		{ PV( 1.0 ), PV::kTypeDouble },
		{ PV( "x" ), PV::kTypeString },
		{ PV( (const char*)nullptr ), PV::kTypeString },
		{ PV( SharedStringPtr() ), PV::kTypeString },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.type, c.value.GetType() ) << Describe( c.value );
	}
	EXPECT_FALSE( PV().ToBoolean().GetValue() );
}

TEST( PreferenceValue, StringConstructorsShareOrCopy )
{
	// A null text or a null shared pointer gives an empty string, never a missing one.
	for ( const PV& empty : { PV( (const char*)nullptr ), PV( SharedStringPtr() ) } )
	{
		SharedStringPtr text = empty.ToString().GetValue();
		// Stops before the dereference below if the string is missing.
		ASSERT_NE( nullptr, SharedStringGet( text ) );
		EXPECT_EQ( "", *text );
	}

	SharedStringPtr shared = SharedStringNew( "abc" );
	PV value( shared );
	// The same address shows that a shared string passed in is kept and not copied.
	EXPECT_EQ( shared.Get(), value.ToString().GetValue().Get() );

	// Copies and assignments share the characters.
	PV copy( value );
	PV assigned;
	// The target was a boolean, so this assignment changes its kind as well as its content.
	assigned = value;
	EXPECT_EQ( shared.Get(), copy.ToString().GetValue().Get() );
	EXPECT_EQ( shared.Get(), assigned.ToString().GetValue().Get() );

	// The C-string constructor copies up to the NUL.
	char buffer[] = "key\0tail";
	// The array goes on after the NUL, yet only "key" is taken. Changing the first letter
	// afterwards shows that the value does not point into the buffer.
	PV copied( buffer );
	buffer[0] = 'X';
	EXPECT_EQ( "key", *copied.ToString().GetValue() );
}

TEST( PreferenceValue, ToBoolean )
{
	const char* kName = "boolean";
	// A floating value is true when its magnitude is above the epsilon of its type. FLT_EPSILON is
	// about 1.19e-7, so 2e-7f is true, while FLT_EPSILON itself and -1e-8f are false; NaN counts
	// as false too. Text must be true, yes, false or no in any letter case, without a leading
	// space, and reading stops at a NUL, so "yes\0junk" is true. The digits "0" and "1" are
	// refused as text although the integers convert.
	CheckConversions( {
		{ PV( true ), PV::kTypeBoolean, true, PV( true ), "" },
		{ PV( int8_t( -1 ) ), PV::kTypeBoolean, true, PV( true ), "" },
		{ PV( int64_t( 0 ) ), PV::kTypeBoolean, true, PV( false ), "" },
		{ PV( uint64_t( 1ull << 63 ) ), PV::kTypeBoolean, true, PV( true ), "" },
		{ PV( uint16_t( 0 ) ), PV::kTypeBoolean, true, PV( false ), "" },
		{ PV( 2e-7f ), PV::kTypeBoolean, true, PV( true ), "" },
		{ PV( FLT_EPSILON ), PV::kTypeBoolean, true, PV( false ), "" },
		{ PV( -1e-8f ), PV::kTypeBoolean, true, PV( false ), "" },
		{ PV( 3e-16 ), PV::kTypeBoolean, true, PV( true ), "" },
		{ PV( DBL_EPSILON ), PV::kTypeBoolean, true, PV( false ), "" },
		{ PV( kNaN ), PV::kTypeBoolean, true, PV( false ), "" },
		{ Text( "TRUE" ), PV::kTypeBoolean, true, PV( true ), "" },
		{ Text( "Yes" ), PV::kTypeBoolean, true, PV( true ), "" },
		{ Text( "fAlSe" ), PV::kTypeBoolean, true, PV( false ), "" },
		{ Text( "NO" ), PV::kTypeBoolean, true, PV( false ), "" },
		{ Bytes( "yes\0junk", 8 ), PV::kTypeBoolean, true, PV( true ), "" },
		{ Text( "0" ), PV::kTypeBoolean, false, PV(), Unparsable( kName ) },
		{ Text( "1" ), PV::kTypeBoolean, false, PV(), Unparsable( kName ) },
		{ Text( "" ), PV::kTypeBoolean, false, PV(), Unparsable( kName ) },
		{ Text( " true" ), PV::kTypeBoolean, false, PV(), Unparsable( kName ) },
	} );
}

TEST( PreferenceValue, IntegerToIntegerChecksTheMathematicalRange )
{
	// Ranges are compared by mathematical value and not by bit pattern. Reinterpreted, an int64_t
	// of -1 would become the largest unsigned number and the uint32_t 4294967295 would become -1;
	// both are refused. Most limits appear as a pair, the last value that fits and the first that
	// does not, such as 127 and 128.
	CheckConversions( {
		{ PV( true ), PV::kTypeSignedInt8, true, PV( int8_t( 1 ) ), "" },
		{ PV( false ), PV::kTypeUnsignedInt64, true, PV( uint64_t( 0 ) ), "" },
		{ PV( int32_t( 127 ) ), PV::kTypeSignedInt8, true, PV( int8_t( 127 ) ), "" },
		{ PV( int32_t( 128 ) ), PV::kTypeSignedInt8, false, PV(), Bounds( "8-bit signed integer" ) },
		{ PV( int16_t( -128 ) ), PV::kTypeSignedInt8, true, PV( int8_t( -128 ) ), "" },
		{ PV( int16_t( -129 ) ), PV::kTypeSignedInt8, false, PV(), Bounds( "8-bit signed integer" ) },
		{ PV( int8_t( -128 ) ), PV::kTypeSignedInt16, true, PV( int16_t( -128 ) ), "" },
		{ PV( int32_t( -1 ) ), PV::kTypeUnsignedInt8, false, PV(), Bounds( "8-bit unsigned integer" ) },
		{ PV( int64_t( -1 ) ), PV::kTypeUnsignedInt64, false, PV(), Bounds( "64-bit unsigned integer" ) },
		{ PV( uint8_t( 255 ) ), PV::kTypeSignedInt8, false, PV(), Bounds( "8-bit signed integer" ) },
		{ PV( uint32_t( 65535 ) ), PV::kTypeUnsignedInt16, true, PV( uint16_t( 65535 ) ), "" },
		{ PV( uint32_t( 65536 ) ), PV::kTypeUnsignedInt16, false, PV(), Bounds( "16-bit unsigned integer" ) },
		{ PV( int32_t( 32768 ) ), PV::kTypeSignedInt16, false, PV(), Bounds( "16-bit signed integer" ) },
		{ PV( uint32_t( 4294967295u ) ), PV::kTypeSignedInt32, false, PV(), Bounds( "32-bit signed integer" ) },
		{ PV( uint32_t( 4294967295u ) ), PV::kTypeSignedInt64, true, PV( int64_t( 4294967295ll ) ), "" },
		{ PV( int64_t( 4294967296ll ) ), PV::kTypeUnsignedInt32, false, PV(), Bounds( "32-bit unsigned integer" ) },
		{ PV( INT64_MIN ), PV::kTypeSignedInt64, true, PV( INT64_MIN ), "" },
		{ PV( INT64_MIN ), PV::kTypeSignedInt32, false, PV(), Bounds( "32-bit signed integer" ) },
		{ PV( UINT64_MAX ), PV::kTypeSignedInt64, false, PV(), Bounds( "64-bit signed integer" ) },
		{ PV( uint64_t( INT64_MAX ) ), PV::kTypeSignedInt64, true, PV( INT64_MAX ), "" },
		{ PV( INT64_MAX ), PV::kTypeUnsignedInt64, true, PV( uint64_t( INT64_MAX ) ), "" },
	} );
}

TEST( PreferenceValue, FloatingToIntegerRoundsHalvesAwayFromZero )
{
	// Rounding comes before the range check. 255.4 becomes 255 and fits 8 unsigned bits, while
	// 255.5 becomes 256 and is refused. Likewise -0.4 becomes 0 and is accepted by an unsigned
	// kind, but -0.5 becomes -1 and is not. NaN and infinity fail like any number out of range, so
	// they never reach an integer cast.
	CheckConversions( {
		{ PV( 0.5f ), PV::kTypeSignedInt8, true, PV( int8_t( 1 ) ), "" },
		{ PV( 0.5f ), PV::kTypeUnsignedInt64, true, PV( uint64_t( 1 ) ), "" },
		{ PV( -0.5f ), PV::kTypeSignedInt32, true, PV( int32_t( -1 ) ), "" },
		{ PV( -0.5f ), PV::kTypeUnsignedInt16, false, PV(), Bounds( "16-bit unsigned integer" ) },
		{ PV( -0.4 ), PV::kTypeUnsignedInt8, true, PV( uint8_t( 0 ) ), "" },
		{ PV( 3.5 ), PV::kTypeSignedInt16, true, PV( int16_t( 4 ) ), "" },
		{ PV( -2.5 ), PV::kTypeSignedInt64, true, PV( int64_t( -3 ) ), "" },
		{ PV( 300.0 ), PV::kTypeUnsignedInt8, false, PV(), Bounds( "8-bit unsigned integer" ) },
		{ PV( 255.4 ), PV::kTypeUnsignedInt8, true, PV( uint8_t( 255 ) ), "" },
		{ PV( 255.5 ), PV::kTypeUnsignedInt8, false, PV(), Bounds( "8-bit unsigned integer" ) },
		{ PV( -128.5f ), PV::kTypeSignedInt8, false, PV(), Bounds( "8-bit signed integer" ) },
		{ PV( kNaN ), PV::kTypeSignedInt32, false, PV(), Bounds( "32-bit signed integer" ) },
		{ PV( std::numeric_limits<float>::quiet_NaN() ), PV::kTypeUnsignedInt8, false, PV(), Bounds( "8-bit unsigned integer" ) },
		{ PV( std::numeric_limits<double>::infinity() ), PV::kTypeSignedInt64, false, PV(), Bounds( "64-bit signed integer" ) },
		// Maxima a float cannot hold round up to the next power of two, which stores the maximum.
		{ PV( 2147483648.0f ), PV::kTypeSignedInt32, true, PV( INT32_MAX ), "" },
		{ PV( -2147483648.0f ), PV::kTypeSignedInt32, true, PV( INT32_MIN ), "" },
		{ PV( 4294967296.0f ), PV::kTypeUnsignedInt32, true, PV( UINT32_MAX ), "" },
		{ PV( 9223372036854775808.0f ), PV::kTypeSignedInt64, true, PV( INT64_MAX ), "" },
		{ PV( 18446744073709551616.0 ), PV::kTypeUnsignedInt64, true, PV( UINT64_MAX ), "" },
		{ PV( 9223372036854775808.0 ), PV::kTypeSignedInt64, true, PV( INT64_MAX ), "" },
		{ PV( -9223372036854775808.0 ), PV::kTypeSignedInt64, true, PV( INT64_MIN ), "" },
		// A double holds 2^31 - 1 exactly, so 2^31 is out of range there.
		{ PV( 2147483648.0 ), PV::kTypeSignedInt32, false, PV(), Bounds( "32-bit signed integer" ) },
		{ PV( 2147483647.4 ), PV::kTypeSignedInt32, true, PV( INT32_MAX ), "" },
		{ PV( 1e300 ), PV::kTypeUnsignedInt64, false, PV(), Bounds( "64-bit unsigned integer" ) },
		{ PV( -1e300 ), PV::kTypeSignedInt64, false, PV(), Bounds( "64-bit signed integer" ) },
	} );
}

TEST( PreferenceValue, ToFloatAndToDoubleLimitIntegerMagnitudes )
{
	const char* kFloat = "single precision float";
	const char* kDouble = "double precision float";
	// Integers are limited by decimal digits, six for float and fifteen for double, whatever their
	// sign or width. 999999 converts to float and 1000000 does not, although a float could hold it
	// exactly. INT32_MIN and UINT32_MAX have ten digits and so fit a double. The limit does not
	// apply between the floating kinds: 0.1 becomes 0.1f with the usual loss.
	CheckConversions( {
		{ PV( true ), PV::kTypeFloat, true, PV( 1.0f ), "" },
		{ PV( false ), PV::kTypeDouble, true, PV( 0.0 ), "" },
		{ PV( int16_t( -32768 ) ), PV::kTypeFloat, true, PV( -32768.0f ), "" },
		{ PV( uint16_t( 65535 ) ), PV::kTypeFloat, true, PV( 65535.0f ), "" },
		{ PV( int32_t( 1000000 ) ), PV::kTypeFloat, false, PV(), Bounds( kFloat ) },
		{ PV( int32_t( 999999 ) ), PV::kTypeFloat, true, PV( 999999.0f ), "" },
		{ PV( int32_t( -999999 ) ), PV::kTypeFloat, true, PV( -999999.0f ), "" },
		{ PV( int32_t( -1000000 ) ), PV::kTypeFloat, false, PV(), Bounds( kFloat ) },
		{ PV( int64_t( 1000000 ) ), PV::kTypeFloat, false, PV(), Bounds( kFloat ) },
		{ PV( uint32_t( 1000000 ) ), PV::kTypeFloat, false, PV(), Bounds( kFloat ) },
		{ PV( uint64_t( 999999 ) ), PV::kTypeFloat, true, PV( 999999.0f ), "" },
		{ PV( UINT64_MAX ), PV::kTypeFloat, false, PV(), Bounds( kFloat ) },
		{ PV( INT32_MIN ), PV::kTypeDouble, true, PV( -2147483648.0 ), "" },
		{ PV( UINT32_MAX ), PV::kTypeDouble, true, PV( 4294967295.0 ), "" },
		{ PV( int64_t( 1000000000000000ll ) ), PV::kTypeDouble, false, PV(), Bounds( kDouble ) },
		{ PV( int64_t( 999999999999999ll ) ), PV::kTypeDouble, true, PV( 999999999999999.0 ), "" },
		{ PV( int64_t( -999999999999999ll ) ), PV::kTypeDouble, true, PV( -999999999999999.0 ), "" },
		{ PV( int64_t( -1000000000000000ll ) ), PV::kTypeDouble, false, PV(), Bounds( kDouble ) },
		{ PV( uint64_t( 1000000000000000ull ) ), PV::kTypeDouble, false, PV(), Bounds( kDouble ) },
		{ PV( 0.5f ), PV::kTypeDouble, true, PV( 0.5 ), "" },
		{ PV( 0.1 ), PV::kTypeFloat, true, PV( 0.1f ), "" },
	} );

	// Narrowing a double has no range check: beyond the float range it gives an infinity.
	for ( double d : { 1e39, -1e300 } )
	{
		// Both inputs are beyond the largest float, about 3.4e38. A caller that needs a finite
		// number has to test for it, because the conversion reports success.
		ConversionResult<float> r = PV( d ).ToFloat();
		EXPECT_TRUE( r.IsSuccess() );
		EXPECT_TRUE( std::isinf( r.GetValue() ) );
		// The infinity keeps the sign of the source: -1e300 gives the negative one.
		EXPECT_EQ( d < 0, std::signbit( r.GetValue() ) );
	}
}

// Numbers are read from the start of the text: leading spaces are skipped, and whatever follows
// the number is ignored. An empty text gives zero for the number kinds listed, while a text that
// starts with no number fails.
TEST( PreferenceValue, StringsParseWithTheClassicLocale )
{
	// "  42abc" gives 42 and "3.14xyz" gives 3.14f. The 8-bit kinds take a character and not a
	// number: "7" gives 55, the code of the digit, and "\xE9", code 233, gives 233 - 256 = -23
	// when signed. Three spaces fail there, as skipping them leaves no character to read. "1e40"
	// is refused for float, unlike a double that large, which narrows to infinity.
	CheckConversions( {
		{ Text( "  42abc" ), PV::kTypeSignedInt32, true, PV( int32_t( 42 ) ), "" },
		{ Text( "abc" ), PV::kTypeSignedInt32, false, PV(), Unparsable( "32-bit signed integer" ) },
		{ Text( "" ), PV::kTypeSignedInt32, true, PV( int32_t( 0 ) ), "" },
		{ Text( "" ), PV::kTypeUnsignedInt8, true, PV( uint8_t( 0 ) ), "" },
		{ Text( "" ), PV::kTypeFloat, true, PV( 0.0f ), "" },
		{ Text( "" ), PV::kTypeDouble, true, PV( 0.0 ), "" },
		{ Text( "70000" ), PV::kTypeSignedInt16, false, PV(), Unparsable( "16-bit signed integer" ) },
		{ Text( "-32768" ), PV::kTypeSignedInt16, true, PV( int16_t( -32768 ) ), "" },
		{ Text( "+17" ), PV::kTypeUnsignedInt16, true, PV( uint16_t( 17 ) ), "" },
		{ Text( "4294967295" ), PV::kTypeUnsignedInt32, true, PV( UINT32_MAX ), "" },
		{ Text( "4294967296" ), PV::kTypeUnsignedInt32, false, PV(), Unparsable( "32-bit unsigned integer" ) },
		{ Text( "-9223372036854775808" ), PV::kTypeSignedInt64, true, PV( INT64_MIN ), "" },
		{ Text( "9223372036854775808" ), PV::kTypeSignedInt64, false, PV(), Unparsable( "64-bit signed integer" ) },
		{ Text( "18446744073709551615" ), PV::kTypeUnsignedInt64, true, PV( UINT64_MAX ), "" },
		// A negative number never fits an unsigned kind.
		{ Text( "-1" ), PV::kTypeUnsignedInt32, false, PV(), Unparsable( "32-bit unsigned integer" ) },
		{ Text( " -5" ), PV::kTypeUnsignedInt64, false, PV(), Unparsable( "64-bit unsigned integer" ) },
		{ Text( "-0" ), PV::kTypeUnsignedInt16, true, PV( uint16_t( 0 ) ), "" },
		// 8-bit kinds read one character and keep its code.
		{ Text( "7" ), PV::kTypeUnsignedInt8, true, PV( uint8_t( 55 ) ), "" },
		{ Text( "A" ), PV::kTypeUnsignedInt8, true, PV( uint8_t( 65 ) ), "" },
		{ Text( "  A" ), PV::kTypeSignedInt8, true, PV( int8_t( 65 ) ), "" },
		{ Text( "\xE9" ), PV::kTypeSignedInt8, true, PV( int8_t( -23 ) ), "" },
		{ Text( "   " ), PV::kTypeSignedInt8, false, PV(), Unparsable( "8-bit signed integer" ) },
		{ Text( "3.14xyz" ), PV::kTypeFloat, true, PV( 3.14f ), "" },
		{ Text( "1e3" ), PV::kTypeDouble, true, PV( 1000.0 ), "" },
		{ Text( "1e40" ), PV::kTypeFloat, false, PV(), Unparsable( "single precision float" ) },
		{ Text( "x" ), PV::kTypeDouble, false, PV(), Unparsable( "double precision float" ) },
		{ Text( "12" ), PV::kTypeString, true, Text( "12" ), "" },
	} );
}

TEST( PreferenceValue, UnknownTargetKind )
{
	// The source 1 converts to every known kind, so a failure here can only come from the target
	// code.
	for ( int32_t type : { -1, 12, 1000 } )
	{
		PreferenceValueResult r = PV( int32_t( 1 ) ).ToValueType( type );
		EXPECT_TRUE( r.IsFailure() );
		EXPECT_STREQ( "PreferenceValue::ToValueType() method was given an unknown type to convert to.", r.GetMessageText() );
	}
}

TEST( PreferenceValue, TextForm )
{
	// Floating values print with six significant digits: 100000.0 stays as it is, 1e6 turns into
	// 1e+06, and 3.14159265 loses its last digits, so the text form cannot be relied on to restore
	// a number. The 8-bit kinds give one raw character: 65 prints as "A", and 0 as a string of
	// length one that holds a NUL.
	const struct { PV value; std::string text; } cases[] =
	{
		{ PV( true ), "true" },
		{ PV( false ), "false" },
		{ PV( uint8_t( 65 ) ), "A" },
		{ PV( uint8_t( 0 ) ), std::string( 1, '\0' ) },
		{ PV( int8_t( -1 ) ), std::string( 1, '\xFF' ) },
		{ PV( int16_t( -32768 ) ), "-32768" },
		{ PV( uint16_t( 65535 ) ), "65535" },
		{ PV( int32_t( 1234567 ) ), "1234567" },
		{ PV( UINT32_MAX ), "4294967295" },
		{ PV( INT64_MIN ), "-9223372036854775808" },
		{ PV( UINT64_MAX ), "18446744073709551615" },
		{ PV( 0.5f ), "0.5" },
		{ PV( 1.0f / 3.0f ), "0.333333" },
		{ PV( 1e10 ), "1e+10" },
		{ PV( 3.14159265 ), "3.14159" },
		{ PV( 100000.0 ), "100000" },
		{ PV( 1e6 ), "1e+06" },
		{ PV( -0.0001 ), "-0.0001" },
		{ Bytes( "a\0b", 3 ), std::string( "a\0b", 3 ) },
	};
	for ( const auto& c : cases )
	{
		ConversionResult<SharedStringPtr> r = c.value.ToString();
		ASSERT_TRUE( r.IsSuccess() );
		// Compares whole strings and not C strings, so embedded NULs and the length count.
		EXPECT_EQ( c.text, *r.GetValue() ) << "kind " << c.value.GetType();
	}
}

namespace
{

// Thousands grouping with a comma, independent of the locales installed on the machine.
struct GroupingPunct : std::numpunct<char>
{
	char do_thousands_sep() const override { return ','; }
	// The characters of this string are group sizes, not digits: "\3" is the number three, whereas
	// "3" would mean 51. The last size repeats, which splits 1234567 into 1,234,567.
	std::string do_grouping() const override { return "\3"; }
};

} // anonymous namespace

TEST( PreferenceValue, TextFormUsesTheGivenLocale )
{
	// The locale takes ownership of the facet and deletes it with the last locale that uses it, so
	// there is no delete here. The classic locale supplies everything except the number
	// punctuation.
	std::locale grouping( std::locale::classic(), new GroupingPunct );
	const struct { PV value; const char* grouped; const char* classic; } cases[] =
	{
		{ PV( int32_t( 1234567 ) ), "1,234,567", "1234567" },
		{ PV( int64_t( -1234567890123ll ) ), "-1,234,567,890,123", "-1234567890123" },
		{ PV( uint16_t( 999 ) ), "999", "999" },
	};
	for ( const auto& c : cases )
	{
		EXPECT_EQ( c.grouped, *c.value.ToString( grouping ).GetValue() );
		// Without an argument the text has no separators, which keeps it independent of the locale
		// used one line above.
		EXPECT_EQ( c.classic, *c.value.ToString().GetValue() );
	}
}

TEST( PreferenceValue, StringTextFormIsTheSharedString )
{
	PV value( "hello" );
	// Two calls answer the same object, so reading the text of a string value makes no new string.
	EXPECT_EQ( value.ToString().GetValue().Get(), value.ToString().GetValue().Get() );
	PreferenceValueResult asString = value.ToValueType( PV::kTypeString );
	// Converting a string to the string kind goes through a new value, and that value still refers
	// to the same characters.
	EXPECT_EQ( value.ToString().GetValue().Get(), asString.GetValue().ToString().GetValue().Get() );
}

TEST( PreferenceValue, Equality )
{
	const double d = 1.0;
	PV nan( kNaN );
	PV shared( "same" );
	// Floating values are equal when they differ by no more than the epsilon of their type, 2^-52
	// for double: 1 + 2^-52 equals 1 and 1 + 2^-51 does not. Because the tolerance does not grow
	// with the numbers, 1000.0 and 1000.0 + 1e-13 differ. Integers have no tolerance, strings
	// compare by length and bytes past any NUL, and different kinds are unequal even for the same
	// number.
	const struct { PV a; PV b; bool equal; } cases[] =
	{
		{ PV( 1.0 ), PV( d + std::ldexp( 1.0, -52 ) ), true },
		{ PV( 1.0 ), PV( d + std::ldexp( 1.0, -51 ) ), false },
		{ PV( 1.0f ), PV( 1.0f + FLT_EPSILON ), true },
		{ PV( 1.0f ), PV( 1.0f + 2 * FLT_EPSILON ), false },
		{ PV( 1000.0 ), PV( 1000.0 + 1e-13 ), false }, // the tolerance is absolute
		{ PV( 1.0 ), PV( 1.0f ), false },
		{ nan, PV( kNaN ), false },
		{ PV( int32_t( 5 ) ), PV( int32_t( 5 ) ), true },
		{ PV( int32_t( 5 ) ), PV( int64_t( 5 ) ), false },
		{ PV( uint8_t( 1 ) ), PV( true ), false },
		{ PV( UINT64_MAX ), PV( UINT64_MAX - 1 ), false },
		{ PV( true ), PV( true ), true },
		{ PV( "a" ), PV( "a" ), true },
		{ PV( "a" ), PV( "A" ), false },
		{ PV( "a" ), PV( "ab" ), false },
		{ Bytes( "a\0b", 3 ), Bytes( "a\0c", 3 ), false },
		{ Bytes( "a\0b", 3 ), Bytes( "a\0b", 3 ), true },
		{ Bytes( "a\0b", 3 ), PV( "a" ), false },
		{ shared, shared, true },
		{ PV( "1" ), PV( int32_t( 1 ) ), false },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( Describe( c.a ) + " vs " + Describe( c.b ) );
		EXPECT_EQ( c.equal, c.a.Equals( c.b ) );
		// The operands are swapped on purpose, so the table also checks that equality is
		// symmetric.
		EXPECT_EQ( c.equal, c.b == c.a );
		EXPECT_EQ( ! c.equal, c.a != c.b );
	}
	// Both operands are the same object, and that decides it: two separate NaN values are unequal
	// in the table above.
	EXPECT_TRUE( nan == nan ) << "a value equals itself";
}

namespace
{

// Ties the Lua state to the scope of a test, so that it is closed even when an ASSERT leaves the
// test early.
struct LuaState
{
	// Member initialisers run before the constructor body, so the state exists by the time the
	// libraries are opened.
	lua_State* L = luaL_newstate();
	// The libraries are needed because the expressions under test use print, newproxy and
	// coroutine.create.
	LuaState() { luaL_openlibs( L ); }
	~LuaState() { lua_close( L ); }
};

} // anonymous namespace

TEST( PreferenceValue, FromLua )
{
	LuaState lua;
	lua_State* L = lua.L;
	// In 'a\\0b' the doubled backslash leaves the escape for Lua to resolve. A NUL put directly
	// into the chunk would end the source text early, as luaL_dostring takes a C string. Numbers
	// arrive as doubles, also for "3", and refused types come back with the default boolean false.
	const struct { const char* expression; bool success; PV value; const char* message; } cases[] =
	{
		{ "nil", false, PV(), "You cannot store nil to a preference." },
		{ "true", true, PV( true ), "" },
		{ "false", true, PV( false ), "" },
		{ "3", true, PV( 3.0 ), "" },
		{ "-0.25", true, PV( -0.25 ), "" },
		{ "'text'", true, PV( "text" ), "" },
		{ "''", true, PV( "" ), "" },
		{ "'a\\0b'", true, Bytes( "a\0b", 3 ), "" },
		{ "{}", false, PV(), "You cannot store a Lua table to a preference." },
		{ "print", false, PV(), "You cannot store a Lua function to a preference." },
		{ "newproxy()", false, PV(), "You cannot store Lua \"user data\" to a preference." },
		{ "coroutine.create(function() end)", false, PV(), "You cannot store a Lua thread to a preference." },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( c.expression );
		// Clears what the previous row left, so that the result of the expression lands at index
		// 1.
		lua_settop( L, 0 );
		// luaL_dostring answers 0 on success. Without the "return" the chunk would leave nothing
		// on the stack.
		ASSERT_EQ( 0, luaL_dostring( L, ( std::string( "return " ) + c.expression ).c_str() ) );
		lua_pushinteger( L, 7 ); // the value sits below the top: read it at -2 and at 1

		// With two entries on the stack, 1 and -2 name the same slot, so the positive and the
		// negative form must give the same answer.
		for ( int index : { 1, -2 } )
		{
			PreferenceValueResult r = PreferenceValueFromLua( L, index );
			EXPECT_EQ( c.success, r.IsSuccess() );
			EXPECT_STREQ( c.message, r.GetMessageText() );
			EXPECT_EQ( c.value.GetType(), r.GetValue().GetType() );
			EXPECT_TRUE( c.value == r.GetValue() ) << Describe( r.GetValue() );
		}
		// The stack is left as it was: same height, the number not turned into a string.
		EXPECT_EQ( 2, lua_gettop( L ) );
		// Lua's string access can turn a number into a string in place, which is why the type is
		// checked along with the height.
		EXPECT_EQ( LUA_TNUMBER, lua_type( L, 2 ) );
	}

	lua_settop( L, 0 );
	// A light userdata has a type code of its own in Lua and is created from C, so it cannot be a
	// row of the table. It must get the same message as the full kind.
	lua_pushlightuserdata( L, &lua );
	EXPECT_STREQ( "You cannot store Lua \"user data\" to a preference.", PreferenceValueFromLua( L, 1 ).GetMessageText() );
}

TEST( PreferenceValue, FromLuaRejectsBadIndexesAndStates )
{
	LuaState lua;
	lua_State* L = lua.L;
	// Two entries make 1, 2, -1 and -2 the valid indexes. The loop takes 0, the nearest index
	// beyond either end, and one far beyond on each side.
	lua_pushboolean( L, 1 );
	lua_pushboolean( L, 1 );
	for ( int index : { 0, 3, 100, -3, -100 } )
	{
		PreferenceValueResult r = PreferenceValueFromLua( L, index );
		EXPECT_TRUE( r.IsFailure() ) << index;
		EXPECT_STREQ( "Invalid Lua stack index.", r.GetMessageText() ) << index;
	}
	EXPECT_EQ( 2, lua_gettop( L ) );

	// A value reached through a pseudo-index is read like any other.
	lua_pushnumber( L, 8 );
	// lua_setfield pops the number and lua_getfield pushes it back, so it is the top entry that is
	// read at -1.
	lua_setfield( L, LUA_REGISTRYINDEX, "prefs.test" );
	lua_getfield( L, LUA_REGISTRYINDEX, "prefs.test" );
	EXPECT_TRUE( PV( 8.0 ) == PreferenceValueFromLua( L, -1 ).GetValue() );
	// The registry index is a large negative number, which a plain comparison with the stack
	// height would reject. The answer about a table shows that it was resolved to the registry
	// itself.
	EXPECT_STREQ( "You cannot store a Lua table to a preference.",
		PreferenceValueFromLua( L, LUA_REGISTRYINDEX ).GetMessageText() );

	EXPECT_STREQ( "Lua state pointer is null.", PreferenceValueFromLua( nullptr, 1 ).GetMessageText() );
}

namespace
{

PreferenceValueTypeSet SetOf( std::initializer_list<int32_t> types )
{
	PreferenceValueTypeSet set;
	// The order of the list has no effect, because the set sorts its kinds and drops duplicates.
	for ( int32_t t : types ) { set.Add( t ); }
	return set;
}

} // anonymous namespace

TEST( PreferenceValue, ToAcceptedType )
{
	const char* kFailed = "Failed to convert preference value to an accepted type.";
	// A value keeps its own kind when the set has it: 5 stays a 32-bit integer although double is
	// accepted too. The value 2.0 is not turned into an integer even when nothing else is
	// accepted, while the text "3.7" does become the integer 4, rounded as a number.
	const struct
	{
		PV value;
		std::initializer_list<int32_t> types;
		bool success;
		PV expected;
		const char* message;
	} cases[] =
	{
		{ PV( int32_t( 5 ) ), {}, false, PV(), "Given an empty type set." },
		{ PV( int32_t( 5 ) ), { PV::kTypeDouble }, true, PV( 5.0 ), "" },
		{ PV( int32_t( 5 ) ), { PV::kTypeString }, true, PV( "5" ), "" },
		{ PV( int32_t( 5 ) ), { PV::kTypeSignedInt32, PV::kTypeDouble }, true, PV( int32_t( 5 ) ), "" },
		// Same width first, then every integer kind in order, past kinds that cannot hold it.
		{ PV( int32_t( 7 ) ), { PV::kTypeUnsignedInt32, PV::kTypeSignedInt8 }, true, PV( uint32_t( 7 ) ), "" },
		{ PV( int32_t( -1 ) ), { PV::kTypeUnsignedInt32, PV::kTypeSignedInt16 }, true, PV( int16_t( -1 ) ), "" },
		{ PV( int32_t( 300 ) ), { PV::kTypeUnsignedInt8, PV::kTypeSignedInt64 }, true, PV( int64_t( 300 ) ), "" },
		{ PV( uint8_t( 200 ) ), { PV::kTypeSignedInt8, PV::kTypeUnsignedInt16 }, true, PV( uint16_t( 200 ) ), "" },
		{ PV( int64_t( 1ll << 40 ) ), { PV::kTypeSignedInt8, PV::kTypeString }, true, PV( "1099511627776" ), "" },
		{ PV( int32_t( 1000000 ) ), { PV::kTypeFloat }, false, PV(), kFailed },
		{ PV( int32_t( 999999 ) ), { PV::kTypeFloat }, true, PV( 999999.0f ), "" },
		{ PV( 1.5f ), { PV::kTypeDouble, PV::kTypeSignedInt32 }, true, PV( 1.5 ), "" },
		{ PV( 2.5 ), { PV::kTypeFloat }, true, PV( 2.5f ), "" },
		{ PV( 2.5 ), { PV::kTypeString, PV::kTypeFloat }, true, PV( "2.5" ), "" },
		{ PV( 2.0 ), { PV::kTypeSignedInt32 }, false, PV(), kFailed },
		// A boolean makes one attempt, at the first integer kind of the set.
		{ PV( true ), { PV::kTypeUnsignedInt16, PV::kTypeSignedInt64 }, true, PV( uint16_t( 1 ) ), "" },
		{ PV( true ), { PV::kTypeDouble }, true, PV( 1.0 ), "" },
		{ PV( true ), { PV::kTypeString }, true, PV( "true" ), "" },
		{ PV( "yes" ), { PV::kTypeBoolean, PV::kTypeSignedInt32 }, true, PV( true ), "" },
		{ PV( "yes" ), { PV::kTypeSignedInt32 }, false, PV(), kFailed },
		{ PV( "-3" ), { PV::kTypeUnsignedInt8, PV::kTypeSignedInt16 }, true, PV( int16_t( -3 ) ), "" },
		{ PV( "-3" ), { PV::kTypeUnsignedInt32 }, false, PV(), kFailed },
		{ PV( "3.7" ), { PV::kTypeSignedInt32 }, true, PV( int32_t( 4 ) ), "" },
		{ PV( "1e3" ), { PV::kTypeUnsignedInt16 }, true, PV( uint16_t( 1000 ) ), "" },
		{ PV( "12.5" ), { PV::kTypeFloat, PV::kTypeDouble }, true, PV( 12.5f ), "" },
		{ PV( "42" ), { PV::kTypeSignedInt16, PV::kTypeUnsignedInt32 }, true, PV( int16_t( 42 ) ), "" },
		{ PV( "99999999999" ), { PV::kTypeSignedInt32, PV::kTypeSignedInt64 }, true, PV( int64_t( 99999999999ll ) ), "" },
		{ PV( "42" ), { PV::kTypeDouble }, true, PV( 42.0 ), "" },
		{ PV( "abc" ), { PV::kTypeSignedInt32, PV::kTypeFloat }, false, PV(), kFailed },
	};
	for ( const auto& c : cases )
	{
		SCOPED_TRACE( Describe( c.value ) );
		// An integer that fits no accepted integer kind can still become text: 1ll << 40 is too
		// large for 8 bits and ends as "1099511627776". Numeric text also moves on to the next
		// kind that can hold it, so "-3" passes over the unsigned 8-bit kind and becomes a 16-bit
		// signed integer.
		PreferenceValueResult r = c.value.ToAcceptedType( SetOf( c.types ) );
		EXPECT_EQ( c.success, r.IsSuccess() );
		EXPECT_STREQ( c.message, r.GetMessageText() );
		// On failure the expected value is the default one, so the result must also have gone back
		// to the boolean kind.
		EXPECT_EQ( c.expected.GetType(), r.GetValue().GetType() );
		EXPECT_TRUE( c.expected == r.GetValue() ) << "got " << Describe( r.GetValue() );
	}
}

TEST( PreferenceValueTypeSet, KeepsKindsOrderedAndUnique )
{
	PreferenceValueTypeSet set;
	EXPECT_EQ( 0, set.GetCount() );
	// Four adds, out of order and with one kind repeated, must leave three kinds.
	for ( int32_t t : { PV::kTypeString, PV::kTypeSignedInt16, PV::kTypeBoolean, PV::kTypeSignedInt16 } )
	{
		set.Add( t );
	}
	// The loop below reads the indexes 0 to 2, so the test stops here when the count is different.
	ASSERT_EQ( 3, set.GetCount() );
	const int32_t ordered[] = { PV::kTypeBoolean, PV::kTypeSignedInt16, PV::kTypeString };
	for ( int32_t i = 0; i < 3; i++ )
	{
		ConversionResult<PV::Type> r = set.GetByIndex( i );
		EXPECT_TRUE( r.IsSuccess() );
		EXPECT_EQ( ordered[i], r.GetValue() );
	}
	// These are the two indexes just outside a set of three.
	for ( int32_t index : { -1, 3 } )
	{
		ConversionResult<PV::Type> r = set.GetByIndex( index );
		EXPECT_TRUE( r.IsFailure() );
		EXPECT_STREQ( "Index out of range.", r.GetMessageText() );
		// The status is what reports a bad index; the value is merely the zero of its type.
		EXPECT_EQ( 0, r.GetValue() );
	}

	set.Remove( PV::kTypeSignedInt16 );
	set.Remove( PV::kTypeDouble ); // absent: nothing happens
	EXPECT_EQ( 2, set.GetCount() );
	EXPECT_FALSE( set.Contains( PV::kTypeSignedInt16 ) );
	EXPECT_TRUE( set.Contains( PV::kTypeString ) );
	set.Clear();
	EXPECT_EQ( 0, set.GetCount() );
	// Checks the lookup as well as the count after clearing.
	EXPECT_FALSE( set.Contains( PV::kTypeBoolean ) );
}

TEST( PreferenceValueTypeSet, IntegerAndFloatingPointQueries )
{
	// One matching kind is enough, and the two queries are independent: a set with a 32-bit
	// integer and a double answers yes to both. Booleans and strings count as neither, and an
	// empty set answers no twice.
	const struct { std::initializer_list<int32_t> types; bool integer; bool floating; } cases[] =
	{
		{ {}, false, false },
		{ { PV::kTypeBoolean, PV::kTypeString }, false, false },
		{ { PV::kTypeSignedInt8 }, true, false },
		{ { PV::kTypeUnsignedInt64 }, true, false },
		{ { PV::kTypeBoolean, PV::kTypeUnsignedInt8 }, true, false },
		{ { PV::kTypeFloat }, false, true },
		{ { PV::kTypeDouble, PV::kTypeString }, false, true },
		{ { PV::kTypeSignedInt32, PV::kTypeDouble }, true, true },
	};
	for ( const auto& c : cases )
	{
		PreferenceValueTypeSet set = SetOf( c.types );
		// The count is printed because the rows have no names; it helps to find the row that
		// failed.
		EXPECT_EQ( c.integer, set.HasIntegerType() ) << set.GetCount();
		EXPECT_EQ( c.floating, set.HasFloatingPointType() ) << set.GetCount();
	}
}
