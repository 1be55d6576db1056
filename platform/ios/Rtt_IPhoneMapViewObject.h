// The map view: a native display object over the host's map model (platform/host/native).
// Lua sets the map type, region and centre, the zoom, scroll and user-location switches,
// reads the user's location (from the location service, after authorisation), places and
// removes markers, and geocodes addresses from the gazetteer of services.json "geocoding"
// ("places": objects with "address", "latitude", "longitude" and the address fields).
// Answers arrive as "mapLocation", "mapAddress" and "mapMarker" events.
#ifndef _Rtt_IPhoneMapViewObject_H__
#define _Rtt_IPhoneMapViewObject_H__

#include "Rtt_IPhoneDisplayObject.h"
#include "platform/host/Rtt_HostSensors.h"
#include "platform/host/native/Rtt_HostMapView.h"

#include <memory>
#include <unordered_map>

namespace Rtt
{

class LuaResource;
class MapLocationObserver;

class IPhoneMapViewObject : public IPhoneDisplayObject, public HostMapView::Delegate
{
	public:
		explicit IPhoneMapViewObject( const Rect& bounds );
		~IPhoneMapViewObject() override;

	public:
		bool Initialize() override;
		const LuaProxyVTable& ProxyVTable() const override { return GetProxyVTable( kMapView ); }
		int ValueForKey( lua_State* L, const char* key ) const override;
		bool SetValueForKey( lua_State* L, const char* key, int valueIndex ) override;

		// HostMapView::Delegate
		void DidTapMarker( int markerId, double latitude, double longitude ) override;
		void DidTapMap( double latitude, double longitude ) override;

		// The location service's answer to an authorisation request.
		void AuthorizationChanged( int status );
		void LocationChanged( const HostLocation& location );

		HostMapView& GetMapView() { return fMap; }

	protected:
		void ViewDidResize() override { fMap.Invalidate(); }

	private:
		static IPhoneMapViewObject* Check( lua_State* L );
		static int getUserLocation( lua_State* L );
		static int setRegion( lua_State* L );
		static int setCenter( lua_State* L );
		static int requestLocation( lua_State* L );
		static int getAddressLocation( lua_State* L );
		static int addMarker( lua_State* L );
		static int removeMarker( lua_State* L );
		static int removeAllMarkers( lua_State* L );
		static int nearestAddress( lua_State* L );

		// Registers with the location service for an authorisation answer.
		void AskForPermission();
		// Observes the location service while waiting for permission or showing the user.
		void UpdateObserving();
		void ShowUserLocation( bool shows );
		static bool LocationAuthorized( int status );

	private:
		HostMapView fMap;
		int fNextMarkerId;
		bool fTrackAfterAuthorization;
		bool fAwaitingAuthorization;
		std::shared_ptr< MapLocationObserver > fObserver;
		std::unordered_map< int, std::shared_ptr< LuaResource > > fMarkerListeners; // shared with a call under way
		HostLocation fFix; // the last fix while the user's location is shown
};

} // namespace Rtt

#endif // _Rtt_IPhoneMapViewObject_H__
