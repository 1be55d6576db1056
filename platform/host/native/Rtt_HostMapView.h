// A map view model for hosts without an online map service: a panel of the native layer
// that draws the visible region as a plain equirectangular chart (a background per map
// type, a graticule whose spacing follows the span, pins or marker images, the user's
// location as a dot). No tiles and no network. Taps on a marker or on the map reach the
// owner through the delegate with the tapped marker or the tapped coordinate.
#ifndef _Rtt_HostMapView_H__
#define _Rtt_HostMapView_H__

#include "Core/Rtt_Types.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <string>
#include <vector>

namespace Rtt
{

class HostMapView
{
	public:
		class Delegate
		{
			public:
				virtual ~Delegate() {}
				virtual void DidTapMarker( int markerId, double latitude, double longitude ) = 0;
				virtual void DidTapMap( double latitude, double longitude ) = 0;
		};

		struct Marker
		{
			int id = 0;
			double latitude = 0.0, longitude = 0.0;
			std::string title, subtitle;
			std::vector< U8 > image; // straight-alpha RGBA, empty for a pin
			int imageWidth = 0, imageHeight = 0;
		};

		// Map types.
		enum { kStandard = 0, kSatellite, kHybrid };

	public:
		HostMapView();

		HostNativePanel& GetPanel() { return fPanel; }
		void SetDelegate( Delegate* delegate ) { fDelegate = delegate; }

		void SetMapType( int type );
		int GetMapType() const { return fMapType; }
		void SetRegion( double latitude, double longitude, double latitudeSpan, double longitudeSpan );
		void SetCenter( double latitude, double longitude );
		double GetCenterLatitude() const { return fLatitude; }
		double GetCenterLongitude() const { return fLongitude; }

		void AddMarker( Marker marker );
		// Removes the marker with the id; answers whether there was one.
		bool RemoveMarker( int id );
		void RemoveAllMarkers();
		size_t GetMarkerCount() const { return fMarkers.size(); }

		// The user-location dot: shown only while enabled and a fix is known.
		void SetShowsUserLocation( bool shows );
		bool ShowsUserLocation() const { return fShowsUser; }
		void SetUserLocation( double latitude, double longitude );
		// Whether the user's known location lies inside the visible region.
		bool IsUserLocationVisible() const;

		// Panel pixels (origin top-left) to a coordinate and back.
		void PointToCoordinate( float x, float y, double& latitude, double& longitude ) const;
		void CoordinateToPoint( double latitude, double longitude, float& x, float& y ) const;

		// Draws the model at the panel's current size.
		void Redraw();

		// Grid spacing in degrees for a span: the largest of 1, 2, 5 x 10^k that fits at
		// least twice into it.
		static double GridStep( double span );

	private:
		bool Touch( int phase, float x, float y );
		const Marker* MarkerAt( float x, float y ) const;

	private:
		HostNativePanel fPanel;
		Delegate* fDelegate;
		int fMapType;
		double fLatitude, fLongitude, fLatitudeSpan, fLongitudeSpan;
		std::vector< Marker > fMarkers;
		bool fShowsUser;
		bool fHasUser;
		double fUserLatitude, fUserLongitude;
		std::vector< U8 > fPixels;
		bool fTouchBegan;
};

} // namespace Rtt

#endif // _Rtt_HostMapView_H__
