// A StatusResult carrying a whole PreferenceValue: the result of converting a value to
// another kind and of reading one from Lua. A failed result holds a boolean false.
#ifndef _Rtt_PreferenceValueResult_H__
#define _Rtt_PreferenceValueResult_H__

#include "Preferences/Rtt_PreferenceValue.h"

namespace Rtt
{

class PreferenceValueResult : public StatusResult
{
	public:
		PreferenceValueResult( const PreferenceValueResult& ) = default;
		PreferenceValueResult& operator=( const PreferenceValueResult& ) = default;
		virtual ~PreferenceValueResult();

		PreferenceValue GetValue() const { return fValue; }

		static PreferenceValueResult MakeSuccess( const PreferenceValue& value );
		static PreferenceValueResult MakeFailure( const char* message );
		static PreferenceValueResult MakeFailure( const SharedStringPtr& message );

	protected:
		PreferenceValueResult( bool success, const char* message, const PreferenceValue& value );
		PreferenceValueResult( bool success, const SharedStringPtr& message, const PreferenceValue& value );

	private:
		PreferenceValue fValue;
};

} // namespace Rtt

#endif // _Rtt_PreferenceValueResult_H__
