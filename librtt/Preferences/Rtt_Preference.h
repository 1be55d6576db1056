// One named preference: a key and its typed value. Copies share the key string and the
// value's string.
#ifndef _Rtt_Preference_H__
#define _Rtt_Preference_H__

#include "Preferences/Rtt_PreferenceValue.h"

namespace Rtt
{

class Preference
{
	public:
		// The key text is copied; a null key gives an empty one. The value is a boolean false.
		explicit Preference( const char* keyName );
		// The key string is shared; a null or released pointer gives a new empty key.
		explicit Preference( const SharedStringPtr& keyName );
		Preference( const char* keyName, const PreferenceValue& value );
		Preference( const SharedStringPtr& keyName, const PreferenceValue& value );
		Preference( const Preference& ) = default;
		Preference& operator=( const Preference& ) = default;
		virtual ~Preference();

		const char* GetKeyName() const { return fKeyName->c_str(); }
		SharedStringPtr GetKeyNameString() const { return fKeyName; }

		PreferenceValue GetValue() const { return fValue; }
		void SetValue( const PreferenceValue& value ) { fValue = value; }

	private:
		SharedStringPtr fKeyName;
		PreferenceValue fValue;
};

} // namespace Rtt

#endif // _Rtt_Preference_H__
