// A map view model for hosts without an online map service: a panel of the native layer
// that draws the visible region as a plain equirectangular chart (a background per map
// type, a graticule whose spacing follows the span, pins or marker images, the user's
// location as a dot). No tiles and no network. A click or tap without movement on a marker
// or on the map reaches the owner through the delegate with the tapped marker or the tapped
// coordinate; a drag pans the map (while scrolling is enabled) and the mouse wheel zooms it
// about the pointer (while zooming is enabled), and neither is a tap.
//
// A change only marks the map: it is drawn once, just before the next frame (the panel's
// refresh), however many markers were added or removed meanwhile.
#ifndef _Rtt_HostMapView_H__
#define _Rtt_HostMapView_H__

#include "Core/Rtt_Types.h"
#include "platform/host/native/Rtt_HostNativeLayer.h"

#include <list>
#include <string>
#include <unordered_map>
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

		// Ids are unique: a marker added with an id in use replaces the one that had it.
		void AddMarker( Marker marker );
		// Removes the marker with the id, in constant time; answers whether there was one.
		bool RemoveMarker( int id );
		void RemoveAllMarkers();
		size_t GetMarkerCount() const { return fMarkers.size(); }

		// The user-location dot: shown only while enabled and a fix is known.
		// Whether a drag pans the map and the wheel zooms it (both by default). The map takes
		// the drag and the wheel either way.
		void SetScrollEnabled( bool enabled ) { fScrollEnabled = enabled; }
		bool IsScrollEnabled() const { return fScrollEnabled; }
		void SetZoomEnabled( bool enabled ) { fZoomEnabled = enabled; }
		bool IsZoomEnabled() const { return fZoomEnabled; }
		// The spans of the visible region, in degrees.
		double GetLatitudeSpan() const { return fLatitudeSpan; }
		double GetLongitudeSpan() const { return fLongitudeSpan; }
		// Zooms by the wheel's notches about a panel point (negative: in, each notch halves
		// the spans; positive: out), the coordinate under the point staying there.
		void ZoomAbout( float x, float y, float notches );

		void SetShowsUserLocation( bool shows );
		bool ShowsUserLocation() const { return fShowsUser; }
		void SetUserLocation( double latitude, double longitude );
		// Whether the user's known location lies inside the visible region.
		bool IsUserLocationVisible() const;

		// Panel pixels (origin top-left) to a coordinate and back.
		void PointToCoordinate( float x, float y, double& latitude, double& longitude ) const;
		void CoordinateToPoint( double latitude, double longitude, float& x, float& y ) const;

		// Draws the model at the panel's current size now.
		void Redraw();
		// Asks for a redraw before the next frame is drawn (and for that frame).
		void Invalidate();

		// Grid spacing in degrees for a span: the largest of 1, 2, 5 x 10^k that fits at
		// least twice into it.
		static double GridStep( double span );

	private:
		bool Touch( int phase, float x, float y );
		bool Scroll( float x, float y, float notches );
		const Marker* MarkerAt( float x, float y ) const;
		// Draws the model when it changed, or the panel's size did, since it was last drawn.
		void Refresh();

	private:
		HostNativePanel fPanel;
		Delegate* fDelegate;
		int fMapType;
		double fLatitude, fLongitude, fLatitudeSpan, fLongitudeSpan;
		std::list< Marker > fMarkers; // in the order added: drawn bottom to top
		std::unordered_map< int, std::list< Marker >::iterator > fMarkerIndex; // by id
		bool fShowsUser;
		bool fHasUser;
		double fUserLatitude, fUserLongitude;
		std::vector< U8 > fPixels;
		bool fDirty; // changed since it was last drawn
		int fDrawnWidth, fDrawnHeight; // the size it was last drawn at
		bool fTouchBegan;
		bool fDragging; // the pointer moved beyond the tap slop since it went down
		float fTouchX, fTouchY; // where it went down, then where it was last
		bool fScrollEnabled;
		bool fZoomEnabled;
};

} // namespace Rtt

#endif // _Rtt_HostMapView_H__
