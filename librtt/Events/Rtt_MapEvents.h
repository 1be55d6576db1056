// Events of the map view: reverse geocoding ("mapAddress"), a requested or tapped location
// ("mapLocation") and marker taps ("mapMarker"), delivered to the Runtime's listeners.
#ifndef _Rtt_MapEvents_H__
#define _Rtt_MapEvents_H__

#include "Events/Rtt_ErrorEvent.h"

namespace Rtt
{

class MapAddressEvent : public ErrorEvent
{
	public:
		MapAddressEvent( const char* street, const char* streetDetail, const char* city, const char* cityDetail,
			const char* region, const char* regionDetail, const char* postalCode, const char* country,
			const char* countryCode );
		MapAddressEvent( const char* errorMessage, int errorCode );

	public:
		const char* Name() const override;
		// The error fields when failed; otherwise the address strings; "isError".
		int Push( lua_State* L ) const override;

	private:
		enum { kNumFields = 9 };
		const char* fFields[kNumFields];
};

class MapLocationEvent : public ErrorEvent
{
	public:
		enum Type
		{
			kRequest = 0, // the answer to a location request
			kUI // a tap on the map
		};

	public:
		MapLocationEvent( double latitude, double longitude, int type = kRequest, const char* request = nullptr );
		MapLocationEvent( const char* errorMessage, int errorCode, const char* request = nullptr );

	public:
		const char* Name() const override;
		// The error fields when failed; otherwise "latitude" and "longitude"; "type";
		// "request" for a request (when set); "isError".
		int Push( lua_State* L ) const override;

	private:
		double fLatitude;
		double fLongitude;
		int fType;
		const char* fRequest;
};

class MapMarkerEvent : public MEvent
{
	public:
		MapMarkerEvent( int markerId, double latitude, double longitude );

	public:
		const char* Name() const override;
		// "type" ("mapMarker"), "markerId", "latitude", "longitude".
		int Push( lua_State* L ) const override;

	private:
		int fMarkerId;
		double fLatitude;
		double fLongitude;
};

} // namespace Rtt

#endif // _Rtt_MapEvents_H__
