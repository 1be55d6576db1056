// The result of converting a preference value to one native type: a StatusResult that also
// carries the converted value (the type's zero when the conversion failed).
#ifndef _Rtt_ConversionResult_H__
#define _Rtt_ConversionResult_H__

#include "Preferences/Rtt_StatusResult.h"

namespace Rtt
{

class PreferenceValue;
class PreferenceValueTypeSet;

template< typename T >
class ConversionResult : public StatusResult
{
	public:
		ConversionResult( const ConversionResult& ) = default;
		ConversionResult& operator=( const ConversionResult& ) = default;
		virtual ~ConversionResult() {}

		T GetValue() const { return fValue; }

	private:
		// Only the conversions build these results.
		friend class PreferenceValue;
		friend class PreferenceValueTypeSet;

		ConversionResult( bool success, const SharedStringPtr& message, const T& value )
		:	StatusResult( success, message ),
			fValue( value )
		{
		}

		static ConversionResult Success( const T& value )
		{
			return ConversionResult( true, SharedStringPtr(), value );
		}

		static ConversionResult Failure( const SharedStringPtr& message )
		{
			return ConversionResult( false, message, T() );
		}

		T fValue;
};

} // namespace Rtt

#endif // _Rtt_ConversionResult_H__
