// What a preference store answers for one key: the value, or a failure that also says
// whether the key simply has no stored value.
#ifndef _Rtt_PreferenceLookupResult_H__
#define _Rtt_PreferenceLookupResult_H__

#include "Preferences/Rtt_PreferenceValueResult.h"

namespace Rtt
{

class PreferenceLookupResult : public PreferenceValueResult
{
	public:
		PreferenceLookupResult( bool success, const char* message, const PreferenceValue& value, bool notFound );
		PreferenceLookupResult(
			bool success, const SharedStringPtr& message, const PreferenceValue& value, bool notFound );
		PreferenceLookupResult( const PreferenceLookupResult& ) = default;
		PreferenceLookupResult& operator=( const PreferenceLookupResult& ) = default;
		virtual ~PreferenceLookupResult();

		// True only for the failure meaning that the key has no stored value.
		bool IsNotFound() const { return fNotFound; }

		static PreferenceLookupResult MakeSuccess( const PreferenceValue& value );
		static PreferenceLookupResult MakeFailure( const char* message );
		static PreferenceLookupResult MakeFailure( const SharedStringPtr& message );

		// The process-wide "Preference not found." failure; stores answer copies of it.
		static const PreferenceLookupResult& NotFoundResult();

	private:
		bool fNotFound;
};

} // namespace Rtt

#endif // _Rtt_PreferenceLookupResult_H__
