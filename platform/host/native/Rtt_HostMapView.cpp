/*
 * Keeps a region, markers and a user position, and paints them into an RGBA buffer that is handed
 * to the panel. Setters and gestures that alter the picture end in Invalidate; the panel's refresh
 * callback then reaches Redraw through Refresh. Drawing and hit testing share CoordinateToPoint,
 * so a tap is matched against the place where a marker was projected, while PointToCoordinate is
 * the inverse that taps and zooming use. SetRegion is where centre and spans are limited, and
 * panning and zooming go through it.
 */
#include "platform/host/native/Rtt_HostMapView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Rtt
{

namespace
{

const int kMaxSide = 4096;
const float kPinRadius = 6.0f;
const float kPinHeight = 18.0f; // tip at the coordinate, head above it
// Used twice: as the distance a pointer may stray before a tap becomes a drag, and as extra room
// around a pin when it is hit.
const float kTapSlop = 4.0f;
// The smallest span the wheel zooms into, in degrees (about a metre).
const double kMinSpan = 1.0e-5;

struct Colour { U8 r, g, b; };

// A longitude as the globe has it, in [-180, 180): a map dragged or set past the
// antimeridian goes on round the world.
double
WrapLongitude( double longitude )
{
	// fmod keeps the sign of its first operand, hence the correction below: -190 gives -10, then
	// 350, and so 170. 180 itself becomes -180.
	double wrapped = std::fmod( longitude + 180.0, 360.0 );
	if ( wrapped < 0.0 ) { wrapped += 360.0; }
	return wrapped - 180.0;
}

// Both tables are indexed by fMapType without a check, so they need an entry for each map type, in
// the order of the enum.
const Colour kBackgrounds[] = { { 236, 232, 220 }, { 38, 70, 52 }, { 52, 80, 60 } };
const Colour kGrid[] = { { 190, 200, 214 }, { 70, 110, 90 }, { 230, 220, 150 } };

void
Plot( std::vector< U8 >& pixels, int w, int h, int x, int y, Colour c, U8 a = 255 )
{
	// Clipping happens here, so callers may pass positions outside the surface.
	if ( x < 0 || y < 0 || x >= w || y >= h ) { return; }
	U8* p = &pixels[( (size_t)y * w + x ) * 4];
	// Straight-alpha blending over what is already there; the result is kept opaque.
	p[0] = (U8)( ( c.r * a + p[0] * ( 255 - a ) ) / 255 );
	p[1] = (U8)( ( c.g * a + p[1] * ( 255 - a ) ) / 255 );
	p[2] = (U8)( ( c.b * a + p[2] * ( 255 - a ) ) / 255 );
	p[3] = 255;
}

// A surface coordinate as a pixel index; far-off values (a region centred at 2^63) stay just
// outside the surface instead of overflowing the conversion.
int
Pixel( float v, int limit )
{
	// Written as a negation so that NaN also ends up outside the surface.
	if ( ! ( v > -2.0f ) ) { return -2; }
	return v < (float)limit + 2.0f ? (int)v : limit + 2;
}

void
Disc( std::vector< U8 >& pixels, int w, int h, float cx, float cy, float r, Colour c )
{
	// Besides skipping discs out of sight, this turns away NaN and huge centres before they are
	// converted to int for the loop bounds.
	if ( ! ( cx > -r && cx < w + r && cy > -r && cy < h + r ) ) { return; }
	for ( int y = (int)std::floor( cy - r ); y <= (int)std::ceil( cy + r ); ++y )
	{
		for ( int x = (int)std::floor( cx - r ); x <= (int)std::ceil( cx + r ); ++x )
		{
			// Distance is measured from the pixel's centre, half a pixel in from its corner.
			float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
			if ( dx * dx + dy * dy <= r * r ) { Plot( pixels, w, h, x, y, c ); }
		}
	}
}

} // namespace

HostMapView::HostMapView()
:	fPanel(),
	fDelegate( nullptr ),
	fMapType( kStandard ),
	fLatitude( 0.0 ),
	fLongitude( 0.0 ),
	fLatitudeSpan( 1.0 ),
	fLongitudeSpan( 1.0 ),
	fMarkers(),
	fMarkerIndex(),
	fShowsUser( false ),
	fHasUser( false ),
	fUserLatitude( 0.0 ),
	fUserLongitude( 0.0 ),
	fPixels(),
	fDirty( true ),
	fDrawnWidth( -1 ),
	fDrawnHeight( -1 ),
	fTouchBegan( false ),
	fDragging( false ),
	fTouchX( 0.0f ),
	fTouchY( 0.0f ),
	fScrollEnabled( true ),
	fZoomEnabled( true )
{
	// The handlers hold this, so the view has to stay at one address for as long as the panel can
	// call them.
	fPanel.SetTouchHandler( [this]( int phase, float x, float y ) { return Touch( phase, x, y ); } );
	fPanel.SetScrollHandler( [this]( float x, float y, float, float notches ) { return Scroll( x, y, notches ); } );
	fPanel.SetRefresh( [this]() { Refresh(); } );
}

void
HostMapView::Invalidate()
{
	fDirty = true;
	HostNativeLayer::Shared().MarkChanged();
}

void
HostMapView::Refresh()
{
	int w = (int)std::lround( fPanel.GetWidth() ), h = (int)std::lround( fPanel.GetHeight() );
	// Comparing sizes catches a resized panel, which sets no flag here.
	if ( fDirty || w != fDrawnWidth || h != fDrawnHeight ) { Redraw(); }
}

void
HostMapView::SetMapType( int type )
{
	// An unknown type falls back to the standard map, which keeps the colour tables' index in
	// range.
	fMapType = ( type >= kStandard && type <= kHybrid ) ? type : kStandard;
	Invalidate();
}

void
HostMapView::SetRegion( double latitude, double longitude, double latitudeSpan, double longitudeSpan )
{
	// The centre is taken as a pair: if either value is not finite, both old ones stay. Each span
	// is judged on its own. Latitude stops at the poles while longitude wraps, so 190 becomes
	// -170.
	if ( std::isfinite( latitude ) && std::isfinite( longitude ) )
	{
		fLatitude = std::max( -90.0, std::min( 90.0, latitude ) );
		fLongitude = WrapLongitude( longitude );
	}
	// Spans stay above zero because the projection divides by them.
	if ( std::isfinite( latitudeSpan ) && latitudeSpan > 0.0 ) { fLatitudeSpan = std::min( 180.0, latitudeSpan ); }
	if ( std::isfinite( longitudeSpan ) && longitudeSpan > 0.0 ) { fLongitudeSpan = std::min( 360.0, longitudeSpan ); }
	Invalidate();
}

void
HostMapView::SetCenter( double latitude, double longitude )
{
	SetRegion( latitude, longitude, fLatitudeSpan, fLongitudeSpan );
}

void
HostMapView::AddMarker( Marker marker )
{
	int id = marker.id;
	// Without this an earlier marker with the id would stay in the list with no index entry to
	// remove it by. The replacement goes to the end, and so on top.
	RemoveMarker( id );
	fMarkers.push_back( std::move( marker ) );
	fMarkerIndex[id] = std::prev( fMarkers.end() );
	Invalidate();
}

bool
HostMapView::RemoveMarker( int id )
{
	auto found = fMarkerIndex.find( id );
	if ( found == fMarkerIndex.end() ) { return false; }
	// The list entry goes first, since its iterator is read from the index entry erased next.
	// Other iterators in the index stay valid, as std::list guarantees.
	fMarkers.erase( found->second );
	fMarkerIndex.erase( found );
	Invalidate();
	return true;
}

void
HostMapView::RemoveAllMarkers()
{
	fMarkers.clear();
	fMarkerIndex.clear();
	Invalidate();
}

void
HostMapView::SetShowsUserLocation( bool shows )
{
	fShowsUser = shows;
	Invalidate();
}

void
HostMapView::SetUserLocation( double latitude, double longitude )
{
	fHasUser = true;
	fUserLatitude = latitude;
	fUserLongitude = longitude;
	// While the dot is off, the position is only stored; SetShowsUserLocation asks for the redraw
	// when it is turned on.
	if ( fShowsUser ) { Invalidate(); }
}

bool
HostMapView::IsUserLocationVisible() const
{
	if ( ! fShowsUser || ! fHasUser ) { return false; }
	return std::fabs( fUserLatitude - fLatitude ) <= fLatitudeSpan * 0.5
		&& std::fabs( fUserLongitude - fLongitude ) <= fLongitudeSpan * 0.5;
}

void
HostMapView::PointToCoordinate( float x, float y, double& latitude, double& longitude ) const
{
	// A panel without a size counts as one pixel, so the divisions below never meet zero.
	double w = std::max( 1.0f, fPanel.GetWidth() ), h = std::max( 1.0f, fPanel.GetHeight() );
	longitude = WrapLongitude( fLongitude + ( x / w - 0.5 ) * fLongitudeSpan );
	// Subtracted because y grows downwards and latitude northwards. The result is not clamped: a
	// point above the pole yields more than 90.
	latitude = fLatitude - ( y / h - 0.5 ) * fLatitudeSpan;
}

void
HostMapView::CoordinateToPoint( double latitude, double longitude, float& x, float& y ) const
{
	double w = std::max( 1.0f, fPanel.GetWidth() ), h = std::max( 1.0f, fPanel.GetHeight() );
	// The shorter way round from the centre: a point just past the antimeridian is beside it.
	x = (float)( ( WrapLongitude( longitude - fLongitude ) / fLongitudeSpan + 0.5 ) * w );
	y = (float)( ( 0.5 - ( latitude - fLatitude ) / fLatitudeSpan ) * h );
}

double
HostMapView::GridStep( double span )
{
	if ( ! ( span > 0.0 ) || ! std::isfinite( span ) ) { return 1.0; }
	// Starts from the power of ten at or below the span and tries factors from large to small. For
	// a span of 30 the step is 10: 50 and 20 do not fit twice, 10 does. For a span of 1 the answer
	// is 0.5.
	double step = std::pow( 10.0, std::floor( std::log10( span ) ) );
	const double factors[] = { 5.0, 2.0, 1.0, 0.5, 0.2, 0.1 };
	for ( double f : factors )
	{
		if ( step * f * 2.0 <= span ) { return step * f; }
	}
	return step * 0.05;
}

void
HostMapView::Redraw()
{
	int w = (int)std::lround( fPanel.GetWidth() ), h = (int)std::lround( fPanel.GetHeight() );
	// Recorded before the size check, so a panel that is empty or too large is not tried again
	// until its size or the model changes.
	fDirty = false;
	fDrawnWidth = w;
	fDrawnHeight = h;
	if ( w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide )
	{
		fPanel.ClearImage();
		return;
	}
	// The 255 also sets the alpha bytes, which the loop below leaves alone.
	fPixels.assign( (size_t)w * h * 4, 255 );
	Colour back = kBackgrounds[fMapType], grid = kGrid[fMapType];
	for ( size_t i = 0; i < (size_t)w * h; ++i )
	{
		fPixels[i * 4] = back.r;
		fPixels[i * 4 + 1] = back.g;
		fPixels[i * 4 + 2] = back.b;
	}

	// Graticule: meridians and parallels at a round spacing.
	double lonStep = GridStep( fLongitudeSpan ), latStep = GridStep( fLatitudeSpan );
	double west = fLongitude - fLongitudeSpan * 0.5, south = fLatitude - fLatitudeSpan * 0.5;
	// Counted lines: far from zero a step adds nothing to the coordinate (2^53 + 1 == 2^53).
	int meridians = (int)( fLongitudeSpan / lonStep ) + 2, parallels = (int)( fLatitudeSpan / latStep ) + 2;
	// Rounding up to a multiple of the step ties the lines to the globe, so they move with the
	// map. With centre 179 and span 10, west is 174 and the step 5: lines fall at 175 and 180, and
	// 185 lies past the edge.
	double firstLon = std::ceil( west / lonStep ) * lonStep, firstLat = std::ceil( south / latStep ) * latStep;
	for ( int i = 0; i < meridians; ++i )
	{
		double lon = firstLon + i * lonStep;
		if ( lon > west + fLongitudeSpan ) { break; }
		float x, y;
		CoordinateToPoint( fLatitude, lon, x, y );
		for ( int py = 0; py < h; ++py ) { Plot( fPixels, w, h, Pixel( x, w ), py, grid ); }
	}
	for ( int i = 0; i < parallels; ++i )
	{
		double lat = firstLat + i * latStep;
		if ( lat > south + fLatitudeSpan ) { break; }
		float x, y;
		CoordinateToPoint( lat, fLongitude, x, y );
		for ( int px = 0; px < w; ++px ) { Plot( fPixels, w, h, px, Pixel( y, h ), grid ); }
	}

	// List order puts later markers over earlier ones; MarkerAt searches the other way round to
	// match.
	for ( const Marker& m : fMarkers )
	{
		float x, y;
		CoordinateToPoint( m.latitude, m.longitude, x, y );
		if ( ! m.image.empty() )
		{
			// The image's bottom centre sits on the coordinate.
			int left = Pixel( std::round( x - m.imageWidth * 0.5f ), w ), top = Pixel( std::round( y - m.imageHeight ), h );
			for ( int iy = 0; iy < m.imageHeight; ++iy )
			{
				for ( int ix = 0; ix < m.imageWidth; ++ix )
				{
					// The image must hold imageWidth * imageHeight * 4 bytes, as those two sizes
					// alone bound the index.
					const U8* s = &m.image[( (size_t)iy * m.imageWidth + ix ) * 4];
					Plot( fPixels, w, h, left + ix, top + iy, Colour{ s[0], s[1], s[2] }, s[3] );
				}
			}
		}
		else
		{
			// A pin: a stem from the coordinate up to a red head.
			for ( int py = Pixel( y - kPinHeight + kPinRadius, h ); py <= Pixel( y, h ); ++py )
			{
				Plot( fPixels, w, h, Pixel( x, w ), py, Colour{ 60, 60, 60 } );
			}
			// Drawn after the stem to cover its upper end. For a tip at y = 100 the head is
			// centred at 88 and reaches up to 82, kPinHeight above the tip.
			Disc( fPixels, w, h, x, y - kPinHeight + kPinRadius, kPinRadius, Colour{ 214, 40, 40 } );
		}
	}

	if ( fShowsUser && fHasUser )
	{
		float x, y;
		CoordinateToPoint( fUserLatitude, fUserLongitude, x, y );
		// The smaller blue disc on top leaves a white ring two pixels wide.
		Disc( fPixels, w, h, x, y, 8.0f, Colour{ 255, 255, 255 } );
		Disc( fPixels, w, h, x, y, 6.0f, Colour{ 0, 122, 255 } );
	}
	fPanel.SetImage( fPixels.data(), w, h );
}

const HostMapView::Marker*
HostMapView::MarkerAt( float px, float py ) const
{
	// Topmost (last added) first.
	for ( auto it = fMarkers.rbegin(); it != fMarkers.rend(); ++it )
	{
		float x, y;
		CoordinateToPoint( it->latitude, it->longitude, x, y );
		// A pin answers 10 pixels to either side and 22 above its tip; an image answers its own
		// width and height. Both reach kTapSlop below the coordinate.
		float halfW = it->image.empty() ? kPinRadius + kTapSlop : it->imageWidth * 0.5f;
		float height = it->image.empty() ? kPinHeight + kTapSlop : (float)it->imageHeight;
		if ( px >= x - halfW && px <= x + halfW && py >= y - height && py <= y + kTapSlop ) { return &*it; }
	}
	return nullptr;
}

void
HostMapView::ZoomAbout( float x, float y, float notches )
{
	if ( ! std::isfinite( notches ) || 0.0f == notches ) { return; }
	double latitude, longitude;
	// Has to be read while the old spans still hold, as it is the coordinate to keep in place.
	PointToCoordinate( x, y, latitude, longitude );
	const double factor = std::pow( 2.0, (double)notches );
	// The limits also absorb a factor that overflowed to infinity or sank to zero after a huge
	// notch count.
	const double latitudeSpan = std::max( kMinSpan, std::min( 180.0, fLatitudeSpan * factor ) );
	const double longitudeSpan = std::max( kMinSpan, std::min( 360.0, fLongitudeSpan * factor ) );
	double w = std::max( 1.0f, fPanel.GetWidth() ), h = std::max( 1.0f, fPanel.GetHeight() );
	// Solves PointToCoordinate for the centre. On a panel 200 wide with centre 0 and span 10, x =
	// 150 is longitude 2.5; one notch in makes the span 5 and the centre 2.5 - 0.25 * 5 = 1.25.
	// Near a pole SetRegion's clamp wins, and the point may slip.
	SetRegion( latitude + ( y / h - 0.5 ) * latitudeSpan, longitude - ( x / w - 0.5 ) * longitudeSpan, latitudeSpan,
		longitudeSpan );
}

bool
HostMapView::Scroll( float x, float y, float notches )
{
	if ( fZoomEnabled ) { ZoomAbout( x, y, notches ); }
	return true;
}

bool
HostMapView::Touch( int phase, float x, float y )
{
	if ( HostNativePanel::kBegan == phase )
	{
		fTouchBegan = true;
		fDragging = false;
		fTouchX = x;
		fTouchY = y;
		return true;
	}
	if ( HostNativePanel::kCancelled == phase )
	{
		fTouchBegan = false;
		return true;
	}
	// Once set, this stays until the next press, so bringing the pointer back to its start does
	// not make a tap of it.
	if ( fTouchBegan && ! fDragging && std::hypot( x - fTouchX, y - fTouchY ) > kTapSlop ) { fDragging = true; }
	if ( fTouchBegan && fDragging )
	{
		// The coordinate under the pointer follows it.
		if ( fScrollEnabled && ( x != fTouchX || y != fTouchY ) )
		{
			double w = std::max( 1.0f, fPanel.GetWidth() ), h = std::max( 1.0f, fPanel.GetHeight() );
			// The centre moves against the pointer: 50 pixels to the right on a panel 200 wide
			// with a span of 10 shifts it 2.5 degrees west.
			SetCenter( fLatitude + ( y - fTouchY ) / h * fLatitudeSpan, fLongitude - ( x - fTouchX ) / w * fLongitudeSpan );
		}
		// Updated even while scrolling is disabled, so enabling it in the middle of a drag causes
		// no jump.
		fTouchX = x;
		fTouchY = y;
		if ( HostNativePanel::kEnded == phase ) { fTouchBegan = false; }
		return true;
	}
	if ( HostNativePanel::kEnded == phase && fTouchBegan )
	{
		fTouchBegan = false;
		if ( fDelegate )
		{
			if ( const Marker* m = MarkerAt( x, y ) )
			{
				// Passes values rather than the marker, so the delegate may remove that marker
				// during the call.
				fDelegate->DidTapMarker( m->id, m->latitude, m->longitude );
			}
			else
			{
				double latitude, longitude;
				PointToCoordinate( x, y, latitude, longitude );
				fDelegate->DidTapMap( latitude, longitude );
			}
		}
	}
	return true;
}

} // namespace Rtt
