// How the machine's sensor stand-ins are set up for a game: an optional JSON file
// "sensors.json" in the game's bundle and, overriding it key by key, one in the sandbox's
// Documents folder, read once before the game starts.
//
//   { "gyroscope": false, "heading": false, "location": { "authorization": "denied" } }
//
// "gyroscope" and "heading" tell whether the machine has them (true by default);
// "location"."authorization" is how the user answers the request for location access:
// "authorized" (the default), "denied", or "notDetermined" (the request is never answered,
// so no fixes arrive); "location"."enabled": false switches the machine's location
// services off (a map view then reports them disabled). "microphone"."authorization" answers the request to record:
// "granted" (the default), "denied" or "notDetermined" (never answered: nothing records).
// Every key is optional. A file that cannot be read, is not valid JSON
// or holds another key or another kind of value changes nothing.
#ifndef _Rtt_HostSensorSettings_H__
#define _Rtt_HostSensorSettings_H__

#include <string>

namespace Rtt
{

class HostSensors;

class HostSensorSettings
{
	public:
		static const char kFileName[];

	public:
		// The defaults: every sensor present, location access granted.
		HostSensorSettings();

	public:
		// The keys of the file at path replace these settings. A file that cannot be read or
		// is malformed changes nothing: false, with the problem.
		bool Read( const std::string& path, std::string& problem );
		// The same with the file's text.
		bool Parse( const std::string& content, std::string& problem );
		void ApplyTo( HostSensors& sensors ) const;

		// Reads the bundle's file, then the Documents folder's (sandboxRoot "": none), where
		// they exist, and applies the result; a symbolic link in the sandbox is not followed. Each file that could not be used prints one
		// warning line naming it and the problem on the standard error.
		static void Load( HostSensors& sensors, const std::string& resourceDir, const std::string& sandboxRoot );

	public:
		bool hasGyroscope;
		bool hasHeading;
		int authorizationAnswer; // a HostLocationManager status
		int microphoneAnswer; // a HostMicrophone::Authorization
		bool locationEnabled; // the machine's location services are on
};

} // namespace Rtt

#endif // _Rtt_HostSensorSettings_H__
