// One typed scalar of the application's persistent preferences: a boolean, a signed or
// unsigned integer of 8, 16, 32 or 64 bits, a float, a double or a string, with range-checked
// conversions to every other kind. Copies share the string value instead of copying it.
#ifndef _Rtt_PreferenceValue_H__
#define _Rtt_PreferenceValue_H__

#include "Preferences/Rtt_ConversionResult.h"

#include "Core/Rtt_Types.h"
#include <locale>
#include <string>

struct lua_State;

namespace Rtt
{

class PreferenceValueResult;
class PreferenceValueTypeSet;

class PreferenceValue
{
	public:
		// Kind codes; any other code is an unknown kind.
		enum Type : S32
		{
			kTypeBoolean = 0,
			kTypeSignedInt8,
			kTypeSignedInt16,
			kTypeSignedInt32,
			kTypeSignedInt64,
			kTypeUnsignedInt8,
			kTypeUnsignedInt16,
			kTypeUnsignedInt32,
			kTypeUnsignedInt64,
			kTypeFloat,
			kTypeDouble,
			kTypeString,

			kTypeCount
		};

		// The kind's name as the conversion messages write it; null for an unknown kind.
		static const char* GetTypeName( S32 type );

		// A boolean false.
		PreferenceValue();
		explicit PreferenceValue( bool value );
		explicit PreferenceValue( S8 value );
		explicit PreferenceValue( S16 value );
		explicit PreferenceValue( S32 value );
		explicit PreferenceValue( S64 value );
		explicit PreferenceValue( U8 value );
		explicit PreferenceValue( U16 value );
		explicit PreferenceValue( U32 value );
		explicit PreferenceValue( U64 value );
		explicit PreferenceValue( float value );
		explicit PreferenceValue( double value );
		// A string holding a copy of the text up to its NUL; null gives an empty string.
		explicit PreferenceValue( const char* text );
		// A string sharing the given one; a null or released pointer gives a new empty string.
		explicit PreferenceValue( const SharedStringPtr& text );

		PreferenceValue( const PreferenceValue& other ) = default;
		PreferenceValue& operator=( const PreferenceValue& other ) = default;
		virtual ~PreferenceValue();

		S32 GetType() const { return fType; }

		ConversionResult<bool> ToBoolean() const;
		ConversionResult<S8> ToSignedInt8() const;
		ConversionResult<S16> ToSignedInt16() const;
		ConversionResult<S32> ToSignedInt32() const;
		ConversionResult<S64> ToSignedInt64() const;
		ConversionResult<U8> ToUnsignedInt8() const;
		ConversionResult<U16> ToUnsignedInt16() const;
		ConversionResult<U32> ToUnsignedInt32() const;
		ConversionResult<U64> ToUnsignedInt64() const;
		ConversionResult<float> ToFloat() const;
		ConversionResult<double> ToDouble() const;

		// The text form in the classic "C" locale.
		ConversionResult<SharedStringPtr> ToString() const;
		// The text form written with the given locale (digit grouping and the like).
		ConversionResult<SharedStringPtr> ToString( const std::locale& locale ) const;

		// This value converted to the given kind, as a new value.
		PreferenceValueResult ToValueType( S32 type ) const;

		// This value converted to the first kind of the set that it can take.
		PreferenceValueResult ToAcceptedType( const PreferenceValueTypeSet& types ) const;

		bool Equals( const PreferenceValue& other ) const;
		bool operator==( const PreferenceValue& other ) const { return Equals( other ); }
		bool operator!=( const PreferenceValue& other ) const { return ! Equals( other ); }

	private:
		template< typename Target > ConversionResult<Target> ToInteger( S32 targetType ) const;
		template< typename Target > ConversionResult<Target> ToFloatingPoint( S32 targetType ) const;
		// Reads a number from the string value; an empty string reads as 0.
		template< typename Target > ConversionResult<Target> ParseText( S32 targetType ) const;

		// The string value, or null when this is not a string or holds none.
		const std::string* GetText() const;

	private:
		S32 fType;
		union
		{
			bool fBoolean;
			S8 fSignedInt8;
			S16 fSignedInt16;
			S32 fSignedInt32;
			S64 fSignedInt64;
			U8 fUnsignedInt8;
			U16 fUnsignedInt16;
			U32 fUnsignedInt32;
			U64 fUnsignedInt64;
			float fFloat;
			double fDouble;
		} fPayload;
		SharedStringPtr fText;
};

// Makes a preference value from the Lua value at the given stack index: booleans, numbers
// (always as a double) and strings (by their length, embedded NULs kept). The stack is left
// as it was.
PreferenceValueResult PreferenceValueFromLua( lua_State* L, int index );

} // namespace Rtt

#endif // _Rtt_PreferenceValue_H__
