/*
 * Stores one tagged scalar and converts it between kinds. fType selects the payload field that
 * counts, or fText for a string, and the conversions switch on it. Numeric conversions run through
 * ToInteger or ToFloatingPoint and, for strings, ParseText; they return a failure with a message
 * when they cannot convert the value. ToValueType picks a conversion by kind code, and
 * ToAcceptedType tries several until one succeeds for a kind that the set accepts.
 * PreferenceValueFromLua creates values from a Lua stack.
 */
#include "Preferences/Rtt_PreferenceValue.h"

#include "Preferences/Rtt_PreferenceValueResult.h"
#include "Preferences/Rtt_PreferenceValueTypeSet.h"

#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <strings.h>
#include <type_traits>

namespace Rtt
{

namespace
{

// Indexed by kind code, so the order must follow the Type enum. The assertion below checks only
// the number of names and would not notice two of them swapped.
const char* const kTypeNames[] =
{
	"boolean",
	"8-bit signed integer",
	"16-bit signed integer",
	"32-bit signed integer",
	"64-bit signed integer",
	"8-bit unsigned integer",
	"16-bit unsigned integer",
	"32-bit unsigned integer",
	"64-bit unsigned integer",
	"single precision float",
	"double precision float",
	"string",
};
static_assert( sizeof( kTypeNames ) / sizeof( kTypeNames[0] ) == PreferenceValue::kTypeCount,
	"one name per kind" );

// targetType must be a known kind: GetTypeName answers null for others, and appending null to a
// std::string is undefined. The callers pass on the fixed codes of the typed conversions.
SharedStringPtr
MakeMessage( const char* prefix, S32 targetType, const char* suffix )
{
	std::string text( prefix );
	text += PreferenceValue::GetTypeName( targetType );
	text += suffix;
	return SharedStringNew( text.c_str(), text.size() );
}

SharedStringPtr
UnknownTypeMessage( S32 targetType )
{
	return MakeMessage( "Cannot convert to ", targetType, ". Preference value type is unknown." );
}

SharedStringPtr
BoundsMessage( S32 targetType )
{
	return MakeMessage( "Cannot convert to ", targetType, ". Preference value exceeds its bounds." );
}

SharedStringPtr
StringMessage( S32 targetType )
{
	return MakeMessage( "Preference's string value cannot be converted to ", targetType, "." );
}

// True when the signed value lies within Target's range.
template< typename Target >
bool
IntegerFits( S64 value )
{
	// A negative value fits no unsigned Target, so is_signed is tested before the minimum. For S8,
	// -128 passes and -129 does not.
	if ( value < 0 )
	{
		return std::numeric_limits<Target>::is_signed
			&& value >= static_cast<S64>( std::numeric_limits<Target>::min() );
	}
	// The value is not negative here, so both sides can be compared as U64, which can also hold
	// U64's own maximum.
	return static_cast<U64>( value ) <= static_cast<U64>( std::numeric_limits<Target>::max() );
}

// An unsigned source needs only the upper check: 200 fits U8 (at most 255) but not S8 (at most
// 127).
template< typename Target >
bool
IntegerFits( U64 value )
{
	return value <= static_cast<U64>( std::numeric_limits<Target>::max() );
}

template< typename Target, typename Source >
bool
IntegerToInteger( Source value, Target& out )
{
	if ( ! IntegerFits<Target>( value ) )
	{
		return false;
	}
	out = static_cast<Target>( value );
	return true;
}

// Rounds half away from zero and range-checks with both limits written in the floating type.
// A maximum that the floating type cannot hold rounds up to the next power of two, and that
// power itself stores the maximum. NaN never passes the comparisons.
template< typename Target, typename Floating >
bool
FloatingToInteger( Floating value, Target& out )
{
	// Rounding comes before the range check, so for S8 127.4 becomes 127 and fits, while 127.5
	// becomes 128 and fails. For an unsigned Target -0.4 becomes -0.0, which passes as 0, and -0.5
	// becomes -1 and fails.
	const Floating rounded = std::round( value );
	const Floating low = static_cast<Floating>( std::numeric_limits<Target>::min() );
	const Floating high = static_cast<Floating>( std::numeric_limits<Target>::max() );
	if ( ! ( rounded >= low && rounded <= high ) )
	{
		return false;
	}
	// Casting a floating value beyond Target's maximum is undefined, so the top is assigned
	// directly. With a float source and S32, high is 2147483648.0, one above the maximum, and that
	// value stores 2147483647.
	out = ( rounded >= high ) ? std::numeric_limits<Target>::max() : static_cast<Target>( rounded );
	return true;
}

bool
StartsWithMinus( const std::string& text )
{
	const std::locale& classic = std::locale::classic();
	// Leading white space is skipped because the stream extraction skips it too, so " -5" counts
	// as negative. A text of white space alone gives false.
	for ( char c : text )
	{
		if ( ! std::isspace( c, classic ) )
		{
			return '-' == c;
		}
	}
	return false;
}

// Reads text with a classic-locale input stream into exactly the Target type: numeric
// extraction for the wider types, character extraction for the 8-bit ones.
template< typename Target >
bool
ReadText( const std::string& text, Target& out )
{
	// The locale is fixed so that the global one cannot change how numbers are read. Numeric
	// extraction stops at the first character that cannot continue the number, so "12 apples"
	// reads as 12.
	std::istringstream stream( text );
	stream.imbue( std::locale::classic() );
	stream >> out;
	// A numeric overflow also sets the fail bit, after storing the type's limit in out; the reset
	// keeps that limit from the caller.
	if ( stream.fail() )
	{
		out = Target();
		return false;
	}

	// Numeric extraction into an unsigned type negates a leading minus sign, so "-1" would read
	// as the type's maximum; a negative number never fits an unsigned kind.
	if ( std::is_integral<Target>::value && std::is_unsigned<Target>::value && sizeof( Target ) > 1
		&& out != 0 && StartsWithMinus( text ) )
	{
		// The test on out lets "-0" through as 0. One-byte types are exempt because they read a
		// character, and a minus sign is then an ordinary one.
		out = Target();
		return false;
	}
	return true;
}

bool
IsIntegerType( S32 type )
{
	// Relies on the enum listing the eight integer kinds without a gap, as codes 1 to 8, with the
	// unsigned ones last.
	return type >= PreferenceValue::kTypeSignedInt8 && type <= PreferenceValue::kTypeUnsignedInt64;
}

// Integer kinds in the order in which a value tries them.
const S32 kIntegerOrder[] =
{
	PreferenceValue::kTypeSignedInt8,
	PreferenceValue::kTypeUnsignedInt8,
	PreferenceValue::kTypeSignedInt16,
	PreferenceValue::kTypeUnsignedInt16,
	PreferenceValue::kTypeSignedInt32,
	PreferenceValue::kTypeUnsignedInt32,
	PreferenceValue::kTypeSignedInt64,
	PreferenceValue::kTypeUnsignedInt64,
};

// The signed and unsigned kinds of an integer kind's width.
void
GetIntegerPair( S32 type, S32& signedType, S32& unsignedType )
{
	// The caller has checked that the kind is an integer. The default case stands for the two
	// 64-bit kinds and would also take a non-integer code.
	switch ( type )
	{
		case PreferenceValue::kTypeSignedInt8:
		case PreferenceValue::kTypeUnsignedInt8:
			signedType = PreferenceValue::kTypeSignedInt8;
			unsignedType = PreferenceValue::kTypeUnsignedInt8;
			break;
		case PreferenceValue::kTypeSignedInt16:
		case PreferenceValue::kTypeUnsignedInt16:
			signedType = PreferenceValue::kTypeSignedInt16;
			unsignedType = PreferenceValue::kTypeUnsignedInt16;
			break;
		case PreferenceValue::kTypeSignedInt32:
		case PreferenceValue::kTypeUnsignedInt32:
			signedType = PreferenceValue::kTypeSignedInt32;
			unsignedType = PreferenceValue::kTypeUnsignedInt32;
			break;
		default:
			signedType = PreferenceValue::kTypeSignedInt64;
			unsignedType = PreferenceValue::kTypeUnsignedInt64;
			break;
	}
}

bool
IsUnsignedIntegerType( S32 type )
{
	return type >= PreferenceValue::kTypeUnsignedInt8 && type <= PreferenceValue::kTypeUnsignedInt64;
}

// Builds a successful value result from a successful conversion, or passes its message on.
template< typename T >
PreferenceValueResult
ValueResultFrom( const ConversionResult<T>& conversion )
{
	if ( conversion.IsFailure() )
	{
		return PreferenceValueResult::MakeFailure( conversion.GetMessageString() );
	}
	// The type of the converted value picks the constructor and with it the kind of the result: an
	// S16 gives kTypeSignedInt16, a SharedStringPtr a string.
	return PreferenceValueResult::MakeSuccess( PreferenceValue( conversion.GetValue() ) );
}

} // anonymous namespace

const char*
PreferenceValue::GetTypeName( S32 type )
{
	return ( type >= 0 && type < kTypeCount ) ? kTypeNames[type] : nullptr;
}

PreferenceValue::PreferenceValue()
:	fType( kTypeBoolean ),
	fText()
{
	fPayload.fUnsignedInt64 = 0;
	fPayload.fBoolean = false;
}

// Defines the constructor for one native type. Zeroing the widest field first gives the bytes
// outside a narrower field a defined value. The type code and the field must belong together,
// because conversions read the field that the code selects.
#define Rtt_PREFERENCE_VALUE_CONSTRUCTOR( NativeType, TypeCode, Field ) \
	PreferenceValue::PreferenceValue( NativeType value ) \
	:	fType( TypeCode ), \
		fText() \
	{ \
		fPayload.fUnsignedInt64 = 0; \
		fPayload.Field = value; \
	}

Rtt_PREFERENCE_VALUE_CONSTRUCTOR( bool, kTypeBoolean, fBoolean )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( S8, kTypeSignedInt8, fSignedInt8 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( S16, kTypeSignedInt16, fSignedInt16 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( S32, kTypeSignedInt32, fSignedInt32 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( S64, kTypeSignedInt64, fSignedInt64 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( U8, kTypeUnsignedInt8, fUnsignedInt8 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( U16, kTypeUnsignedInt16, fUnsignedInt16 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( U32, kTypeUnsignedInt32, fUnsignedInt32 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( U64, kTypeUnsignedInt64, fUnsignedInt64 )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( float, kTypeFloat, fFloat )
Rtt_PREFERENCE_VALUE_CONSTRUCTOR( double, kTypeDouble, fDouble )

#undef Rtt_PREFERENCE_VALUE_CONSTRUCTOR

PreferenceValue::PreferenceValue( const char* text )
:	fType( kTypeString ),
	fText( SharedStringNew( text ) )
{
	fPayload.fUnsignedInt64 = 0;
}

PreferenceValue::PreferenceValue( const SharedStringPtr& text )
:	fType( kTypeString ),
	fText( SharedStringGet( text ) ? text : SharedStringNew() )
{
	fPayload.fUnsignedInt64 = 0;
}

PreferenceValue::~PreferenceValue()
{
}

const std::string*
PreferenceValue::GetText() const
{
	return ( kTypeString == fType ) ? SharedStringGet( fText ) : nullptr;
}

ConversionResult<bool>
PreferenceValue::ToBoolean() const
{
	typedef ConversionResult<bool> Result;
	switch ( fType )
	{
		case kTypeBoolean: return Result::Success( fPayload.fBoolean );
		case kTypeSignedInt8: return Result::Success( fPayload.fSignedInt8 != 0 );
		case kTypeSignedInt16: return Result::Success( fPayload.fSignedInt16 != 0 );
		case kTypeSignedInt32: return Result::Success( fPayload.fSignedInt32 != 0 );
		case kTypeSignedInt64: return Result::Success( fPayload.fSignedInt64 != 0 );
		case kTypeUnsignedInt8: return Result::Success( fPayload.fUnsignedInt8 != 0 );
		case kTypeUnsignedInt16: return Result::Success( fPayload.fUnsignedInt16 != 0 );
		case kTypeUnsignedInt32: return Result::Success( fPayload.fUnsignedInt32 != 0 );
		case kTypeUnsignedInt64: return Result::Success( fPayload.fUnsignedInt64 != 0 );
		// Magnitudes within the type's epsilon count as zero; NaN fails the comparison.
		case kTypeFloat: return Result::Success( std::fabs( fPayload.fFloat ) > FLT_EPSILON );
		case kTypeDouble: return Result::Success( std::fabs( fPayload.fDouble ) > DBL_EPSILON );
		case kTypeString:
		{
			// Only these four words count, in any letter case. "1", "on" and the empty string fail
			// here, although an empty string converts to 0 for the numeric kinds.
			const std::string* text = GetText();
			if ( text )
			{
				const char* chars = text->c_str();
				if ( 0 == strcasecmp( chars, "true" ) || 0 == strcasecmp( chars, "yes" ) )
				{
					return Result::Success( true );
				}
				if ( 0 == strcasecmp( chars, "false" ) || 0 == strcasecmp( chars, "no" ) )
				{
					return Result::Success( false );
				}
			}
			return Result::Failure( StringMessage( kTypeBoolean ) );
		}
		default:
			return Result::Failure( UnknownTypeMessage( kTypeBoolean ) );
	}
}

template< typename Target >
ConversionResult<Target>
PreferenceValue::ParseText( S32 targetType ) const
{
	typedef ConversionResult<Target> Result;
	const std::string* text = GetText();
	Target value = 0;
	// An empty string succeeds as 0 without reaching ReadText, which would fail on it. A text of
	// spaces does reach it and fails.
	if ( ! text || text->empty() )
	{
		return Result::Success( 0 );
	}
	if ( ! ReadText( *text, value ) )
	{
		return Result::Failure( StringMessage( targetType ) );
	}
	return Result::Success( value );
}

// Target and targetType must name the same kind: the first drives the range check, the second only
// the wording of messages. Integer and floating sources set fits and share the last line, while
// the other cases return at once.
template< typename Target >
ConversionResult<Target>
PreferenceValue::ToInteger( S32 targetType ) const
{
	typedef ConversionResult<Target> Result;
	bool fits = false;
	Target value = 0;
	switch ( fType )
	{
		case kTypeBoolean:
			return Result::Success( fPayload.fBoolean ? 1 : 0 );
		// Integer sources widen to 64 bits of their own signedness before the range check.
		case kTypeSignedInt8: fits = IntegerToInteger( S64( fPayload.fSignedInt8 ), value ); break;
		case kTypeSignedInt16: fits = IntegerToInteger( S64( fPayload.fSignedInt16 ), value ); break;
		case kTypeSignedInt32: fits = IntegerToInteger( S64( fPayload.fSignedInt32 ), value ); break;
		case kTypeSignedInt64: fits = IntegerToInteger( fPayload.fSignedInt64, value ); break;
		case kTypeUnsignedInt8: fits = IntegerToInteger( U64( fPayload.fUnsignedInt8 ), value ); break;
		case kTypeUnsignedInt16: fits = IntegerToInteger( U64( fPayload.fUnsignedInt16 ), value ); break;
		case kTypeUnsignedInt32: fits = IntegerToInteger( U64( fPayload.fUnsignedInt32 ), value ); break;
		case kTypeUnsignedInt64: fits = IntegerToInteger( fPayload.fUnsignedInt64, value ); break;
		case kTypeFloat:
			fits = FloatingToInteger( fPayload.fFloat, value );
			break;
		case kTypeDouble:
			fits = FloatingToInteger( fPayload.fDouble, value );
			break;
		case kTypeString:
			return ParseText<Target>( targetType );
		default:
			return Result::Failure( UnknownTypeMessage( targetType ) );
	}
	// A 16-bit 300 asked for as U8 is widened to S64, fails 300 <= 255 and gives the bounds
	// message; asked for as S32 it succeeds.
	return fits ? Result::Success( value ) : Result::Failure( BoundsMessage( targetType ) );
}

template< typename Target >
ConversionResult<Target>
PreferenceValue::ToFloatingPoint( S32 targetType ) const
{
	typedef ConversionResult<Target> Result;

	// The integer magnitudes that convert: six nines into a float, fifteen nines from a
	// 64-bit integer into a double; 32-bit integers convert to a double exactly.
	const bool isFloat = std::is_same<Target, float>::value;
	// For double this limit excludes nothing, and its negation below cannot overflow as that of
	// S64's minimum would. For float, an S32 of 999999 converts and 1000000 fails.
	const S64 limit32 = isFloat ? 999999 : std::numeric_limits<S64>::max();
	const S64 limit64 = isFloat ? 999999 : INT64_C( 999999999999999 );

	S64 source = 0;
	S64 limit = 0;
	switch ( fType )
	{
		case kTypeBoolean: return Result::Success( fPayload.fBoolean ? 1 : 0 );
		case kTypeSignedInt8: return Result::Success( fPayload.fSignedInt8 );
		case kTypeSignedInt16: return Result::Success( fPayload.fSignedInt16 );
		case kTypeUnsignedInt8: return Result::Success( fPayload.fUnsignedInt8 );
		case kTypeUnsignedInt16: return Result::Success( fPayload.fUnsignedInt16 );
		case kTypeSignedInt32: source = fPayload.fSignedInt32; limit = limit32; break;
		case kTypeSignedInt64: source = fPayload.fSignedInt64; limit = limit64; break;
		case kTypeUnsignedInt32: source = fPayload.fUnsignedInt32; limit = limit32; break;
		case kTypeUnsignedInt64:
			// Compared as U64 on its own, because a value above S64's maximum could not be held in
			// source.
			if ( fPayload.fUnsignedInt64 > static_cast<U64>( limit64 ) )
			{
				return Result::Failure( BoundsMessage( targetType ) );
			}
			return Result::Success( static_cast<Target>( fPayload.fUnsignedInt64 ) );
		case kTypeFloat: return Result::Success( static_cast<Target>( fPayload.fFloat ) );
		case kTypeDouble: return Result::Success( static_cast<Target>( fPayload.fDouble ) );
		case kTypeString:
			return ParseText<Target>( targetType );
		default:
			return Result::Failure( UnknownTypeMessage( targetType ) );
	}
	if ( source < -limit || source > limit )
	{
		return Result::Failure( BoundsMessage( targetType ) );
	}
	return Result::Success( static_cast<Target>( source ) );
}

ConversionResult<S8> PreferenceValue::ToSignedInt8() const { return ToInteger<S8>( kTypeSignedInt8 ); }
ConversionResult<S16> PreferenceValue::ToSignedInt16() const { return ToInteger<S16>( kTypeSignedInt16 ); }
ConversionResult<S32> PreferenceValue::ToSignedInt32() const { return ToInteger<S32>( kTypeSignedInt32 ); }
ConversionResult<S64> PreferenceValue::ToSignedInt64() const { return ToInteger<S64>( kTypeSignedInt64 ); }
ConversionResult<U8> PreferenceValue::ToUnsignedInt8() const { return ToInteger<U8>( kTypeUnsignedInt8 ); }
ConversionResult<U16> PreferenceValue::ToUnsignedInt16() const { return ToInteger<U16>( kTypeUnsignedInt16 ); }
ConversionResult<U32> PreferenceValue::ToUnsignedInt32() const { return ToInteger<U32>( kTypeUnsignedInt32 ); }
ConversionResult<U64> PreferenceValue::ToUnsignedInt64() const { return ToInteger<U64>( kTypeUnsignedInt64 ); }
ConversionResult<float> PreferenceValue::ToFloat() const { return ToFloatingPoint<float>( kTypeFloat ); }
ConversionResult<double> PreferenceValue::ToDouble() const { return ToFloatingPoint<double>( kTypeDouble ); }

ConversionResult<SharedStringPtr>
PreferenceValue::ToString() const
{
	// ReadText uses the classic locale too, so the number forms written and read agree whatever
	// the global locale is.
	return ToString( std::locale::classic() );
}

ConversionResult<SharedStringPtr>
PreferenceValue::ToString( const std::locale& locale ) const
{
	typedef ConversionResult<SharedStringPtr> Result;
	std::ostringstream stream;
	stream.imbue( locale );
	switch ( fType )
	{
		case kTypeBoolean: stream << ( fPayload.fBoolean ? "true" : "false" ); break;
		// 8-bit values are characters: the text holds the one character of that code.
		case kTypeSignedInt8: stream.put( static_cast<char>( fPayload.fSignedInt8 ) ); break;
		case kTypeUnsignedInt8: stream.put( static_cast<char>( fPayload.fUnsignedInt8 ) ); break;
		case kTypeSignedInt16: stream << fPayload.fSignedInt16; break;
		case kTypeSignedInt32: stream << fPayload.fSignedInt32; break;
		case kTypeSignedInt64: stream << fPayload.fSignedInt64; break;
		case kTypeUnsignedInt16: stream << fPayload.fUnsignedInt16; break;
		case kTypeUnsignedInt32: stream << fPayload.fUnsignedInt32; break;
		case kTypeUnsignedInt64: stream << fPayload.fUnsignedInt64; break;
		// Floating values use the stream's default of six significant digits: in the classic
		// locale 3.14159265 gives "3.14159" and 1234567.0 gives "1.23457e+06".
		case kTypeFloat: stream << fPayload.fFloat; break;
		case kTypeDouble: stream << fPayload.fDouble; break;
		case kTypeString: return Result::Success( fText );
		default: return Result::Failure( UnknownTypeMessage( kTypeString ) );
	}
	const std::string text = stream.str();
	// Passing the size keeps a NUL: an 8-bit 0 gives a text of length one, not an empty one.
	return Result::Success( SharedStringNew( text.data(), text.size() ) );
}

PreferenceValueResult
PreferenceValue::ToValueType( S32 type ) const
{
	switch ( type )
	{
		case kTypeBoolean: return ValueResultFrom( ToBoolean() );
		case kTypeSignedInt8: return ValueResultFrom( ToSignedInt8() );
		case kTypeSignedInt16: return ValueResultFrom( ToSignedInt16() );
		case kTypeSignedInt32: return ValueResultFrom( ToSignedInt32() );
		case kTypeSignedInt64: return ValueResultFrom( ToSignedInt64() );
		case kTypeUnsignedInt8: return ValueResultFrom( ToUnsignedInt8() );
		case kTypeUnsignedInt16: return ValueResultFrom( ToUnsignedInt16() );
		case kTypeUnsignedInt32: return ValueResultFrom( ToUnsignedInt32() );
		case kTypeUnsignedInt64: return ValueResultFrom( ToUnsignedInt64() );
		case kTypeFloat: return ValueResultFrom( ToFloat() );
		case kTypeDouble: return ValueResultFrom( ToDouble() );
		case kTypeString: return ValueResultFrom( ToString() );
		default:
			return PreferenceValueResult::MakeFailure(
				"PreferenceValue::ToValueType() method was given an unknown type to convert to." );
	}
}

// The order of preference is fixed here; the set is only asked what it contains. The value's own
// kind wins, then kinds chosen by its type, then string, then float and double. An S32 of 300 with
// a set of S8, U16 and double is out of bounds for S8 and becomes a U16 of 300.
PreferenceValueResult
PreferenceValue::ToAcceptedType( const PreferenceValueTypeSet& types ) const
{
	if ( types.GetCount() <= 0 )
	{
		return PreferenceValueResult::MakeFailure( "Given an empty type set." );
	}
	if ( types.Contains( fType ) )
	{
		return PreferenceValueResult::MakeSuccess( *this );
	}

	// Starts as a failure because attempt acts only while result is one. After the first success
	// further attempts do nothing, so kinds can be listed in order without checks in between.
	PreferenceValueResult result = PreferenceValueResult::MakeFailure( SharedStringPtr() );

	// Converts source to the kind when nothing has succeeded yet and the set accepts the kind.
	auto attempt = [&]( const PreferenceValue& source, S32 type )
	{
		if ( result.IsFailure() && types.Contains( type ) )
		{
			result = source.ToValueType( type );
		}
	};
	auto attemptIntegers = [&]( const PreferenceValue& source )
	{
		for ( S32 type : kIntegerOrder )
		{
			attempt( source, type );
		}
	};

	if ( IsIntegerType( fType ) )
	{
		S32 signedType, unsignedType;
		GetIntegerPair( fType, signedType, unsignedType );
		// The same width comes first, so an S32 of 5 with U8 and U32 accepted becomes a U32.
		// attemptIntegers may try these two again, which changes nothing: a success stops it and a
		// failure just repeats.
		attempt( *this, signedType );
		attempt( *this, unsignedType );
		attemptIntegers( *this );
	}
	else if ( kTypeFloat == fType || kTypeDouble == fType )
	{
		// This method does not turn a floating value into an integer or a boolean. Double goes
		// first since it holds every float value; a double whose set has only float is converted
		// by the attempts at the end.
		if ( types.Contains( kTypeDouble ) )
		{
			result = ToValueType( kTypeDouble );
		}
	}
	else if ( kTypeBoolean == fType )
	{
		// 0 and 1 fit every integer kind, so the first accepted one is final.
		for ( S32 type : kIntegerOrder )
		{
			if ( types.Contains( type ) )
			{
				result = ToValueType( type );
				break;
			}
		}
	}
	else if ( kTypeString == fType && GetText() )
	{
		attempt( *this, kTypeBoolean );
		if ( result.IsFailure() )
		{
			const std::string& text = *GetText();
			// A point or exponent keeps the text away from direct integer reading, which would
			// stop at the point and take "3.7" as 3.
			if ( text.find_first_of( ".Ee" ) != std::string::npos )
			{
				attempt( *this, kTypeFloat );
				attempt( *this, kTypeDouble );
				if ( result.IsFailure() )
				{
					// A text such as "3.7" reaches an integer kind through its double value.
					PreferenceValueResult asDouble = ToValueType( kTypeDouble );
					// With a set of only S16, "3.7" is read as the double 3.7, which rounds to 4
					// and is stored as an S16. The double is just a step on the way, so the set
					// need not accept it.
					if ( asDouble.IsSuccess() )
					{
						attemptIntegers( asDouble.GetValue() );
					}
				}
			}
			else
			{
				// A minus sign anywhere rules out the unsigned kinds: "-5" with U16 and float
				// accepted skips U16 and becomes the float -5.
				const bool negative = ( text.find( '-' ) != std::string::npos );
				for ( S32 type : kIntegerOrder )
				{
					if ( ! ( negative && IsUnsignedIntegerType( type ) ) )
					{
						attempt( *this, type );
					}
				}
				attempt( *this, kTypeFloat );
				attempt( *this, kTypeDouble );
			}
		}
	}

	if ( result.IsSuccess() )
	{
		return result;
	}
	// String comes before the last floating attempts, so an S32 of 300 with string and double
	// accepted becomes "300".
	if ( types.Contains( kTypeString ) )
	{
		return ToValueType( kTypeString );
	}
	// Catches values whose earlier kinds were not accepted or did not fit. An S32 of 1000000 with
	// float and double accepted fails for float, whose limit is 999999, and becomes a double.
	attempt( *this, kTypeFloat );
	attempt( *this, kTypeDouble );
	if ( result.IsSuccess() )
	{
		return result;
	}
	return PreferenceValueResult::MakeFailure( "Failed to convert preference value to an accepted type." );
}

bool
PreferenceValue::Equals( const PreferenceValue& other ) const
{
	// An object equals itself even when it holds NaN, which the comparison below would call
	// unequal.
	if ( this == &other )
	{
		return true;
	}
	// Kinds are not converted for the comparison: an S16 of 5 differs from an S32 of 5.
	if ( fType != other.fType )
	{
		return false;
	}
	switch ( fType )
	{
		case kTypeBoolean: return fPayload.fBoolean == other.fPayload.fBoolean;
		case kTypeSignedInt8: return fPayload.fSignedInt8 == other.fPayload.fSignedInt8;
		case kTypeSignedInt16: return fPayload.fSignedInt16 == other.fPayload.fSignedInt16;
		case kTypeSignedInt32: return fPayload.fSignedInt32 == other.fPayload.fSignedInt32;
		case kTypeSignedInt64: return fPayload.fSignedInt64 == other.fPayload.fSignedInt64;
		case kTypeUnsignedInt8: return fPayload.fUnsignedInt8 == other.fPayload.fUnsignedInt8;
		case kTypeUnsignedInt16: return fPayload.fUnsignedInt16 == other.fPayload.fUnsignedInt16;
		case kTypeUnsignedInt32: return fPayload.fUnsignedInt32 == other.fPayload.fUnsignedInt32;
		case kTypeUnsignedInt64: return fPayload.fUnsignedInt64 == other.fPayload.fUnsignedInt64;
		// An absolute tolerance of the type's epsilon.
		case kTypeFloat: return std::fabs( fPayload.fFloat - other.fPayload.fFloat ) <= FLT_EPSILON;
		// From 2 upward neighbouring doubles lie further apart than this tolerance, so there only
		// identical values are equal; close to 0 it also joins values that differ.
		case kTypeDouble: return std::fabs( fPayload.fDouble - other.fPayload.fDouble ) <= DBL_EPSILON;
		case kTypeString:
		{
			const std::string* text = GetText();
			const std::string* otherText = other.GetText();
			// Equal pointers mean one shared text or two missing ones, and missing texts do not
			// count as equal.
			if ( text == otherText )
			{
				return nullptr != text;
			}
			return text && otherText && *text == *otherText;
		}
		default:
			return false;
	}
}

PreferenceValueResult
PreferenceValueFromLua( lua_State* L, int index )
{
	if ( ! L )
	{
		return PreferenceValueResult::MakeFailure( "Lua state pointer is null." );
	}

	// Index 0 and negative indexes below the stack bottom name no value; Lua does not check
	// them itself.
	const bool isStackIndex = ( index > LUA_REGISTRYINDEX );
	// Pseudo-indexes, from LUA_REGISTRYINDEX down, skip this test because they do not count stack
	// places. With two values on the stack -2 is accepted and -3 fails; a positive index above the
	// top gives LUA_TNONE below.
	if ( isStackIndex && ( 0 == index || ( index < 0 && -index > lua_gettop( L ) ) ) )
	{
		return PreferenceValueResult::MakeFailure( "Invalid Lua stack index." );
	}

	switch ( lua_type( L, index ) )
	{
		case LUA_TNONE:
			return PreferenceValueResult::MakeFailure( "Invalid Lua stack index." );
		case LUA_TNIL:
			return PreferenceValueResult::MakeFailure( "You cannot store nil to a preference." );
		case LUA_TBOOLEAN:
			return PreferenceValueResult::MakeSuccess( PreferenceValue( lua_toboolean( L, index ) != 0 ) );
		case LUA_TNUMBER:
			return PreferenceValueResult::MakeSuccess( PreferenceValue( static_cast<double>( lua_tonumber( L, index ) ) ) );
		case LUA_TSTRING:
		{
			size_t length = 0;
			// lua_tolstring turns a number into a string in place, so it is called only for a
			// value that already is a string, which leaves the stack unchanged.
			const char* text = lua_tolstring( L, index, &length );
			return PreferenceValueResult::MakeSuccess( PreferenceValue( SharedStringNew( text, length ) ) );
		}
		case LUA_TTABLE:
			return PreferenceValueResult::MakeFailure( "You cannot store a Lua table to a preference." );
		case LUA_TFUNCTION:
			return PreferenceValueResult::MakeFailure( "You cannot store a Lua function to a preference." );
		case LUA_TLIGHTUSERDATA:
		case LUA_TUSERDATA:
			return PreferenceValueResult::MakeFailure( "You cannot store Lua \"user data\" to a preference." );
		case LUA_TTHREAD:
			return PreferenceValueResult::MakeFailure( "You cannot store a Lua thread to a preference." );
		default:
			return PreferenceValueResult::MakeFailure( "Unknown Lua value type cannot be stored to a preference." );
	}
}

} // namespace Rtt
