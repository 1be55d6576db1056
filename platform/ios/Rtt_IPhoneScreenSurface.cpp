/*
 * Turns the host screen's current size and the controller's interface orientation into the numbers
 * the renderer asks for. Measure does the arithmetic on plain values, Now feeds it the live ones,
 * and the size and orientation getters each pick one field from a fresh result. Nothing is cached,
 * so a resize or a rotation shows at the next call.
 */
#include "Rtt_IPhoneScreenSurface.h"

#include "Core/Rtt_NumberConversion.h"
#include "Rtt_LumoraView.h"
#include "Rtt_LumoraViewController.h"
#include "platform/host/Rtt_HostScreen.h"

namespace Rtt
{

IPhoneScreenSurface::Measures
IPhoneScreenSurface::Measure( double boundsWidth, double boundsHeight, double scale, int interfaceOrientation )
{
	Measures m;
	m.pixelWidth = Rtt_ToInt32( boundsWidth * scale );
	m.pixelHeight = Rtt_ToInt32( boundsHeight * scale );
	m.pointWidth = Rtt_ToInt32( boundsWidth );
	m.pointHeight = Rtt_ToInt32( boundsHeight );
	// Upright: portrait or portrait upside down. The view provides its orientation, so the
	// upright measures exchange the sides in landscape.
	const bool upright = 1 == interfaceOrientation || 2 == interfaceOrientation;
	// Example: a view of 480 x 320 points at scale 2 in orientation 3 has 960 x 640 pixels; its
	// adaptive size is 320 x 480 and its device size 640 x 960.
	m.adaptiveWidth = upright ? m.pointWidth : m.pointHeight;
	m.adaptiveHeight = upright ? m.pointHeight : m.pointWidth;
	m.deviceWidth = upright ? m.pixelWidth : m.pixelHeight;
	m.deviceHeight = upright ? m.pixelHeight : m.pixelWidth;
	switch ( interfaceOrientation )
	{
		case 2: m.orientation = DeviceOrientation::kUpsideDown; break;
		case 3: m.orientation = DeviceOrientation::kSidewaysRight; break;
		case 4: m.orientation = DeviceOrientation::kSidewaysLeft; break;
		default: m.orientation = DeviceOrientation::kUpright; break;
	}
	return m;
}

IPhoneScreenSurface::IPhoneScreenSurface( LumoraView& view )
:	fView( view ),
	// A desktop window's pixels are its points.
	fScale( 1.0f )
{
}

IPhoneScreenSurface::Measures
IPhoneScreenSurface::Now() const
{
	const HostScreen& screen = fView.GetScreen();
	// The screen counts pixels and Measure expects points, so the size is divided by the scale
	// here and multiplied by it again there.
	return Measure( (double)screen.GetWidth() / fScale, (double)screen.GetHeight() / fScale, fScale,
		fView.GetController().InterfaceOrientation() );
}

void IPhoneScreenSurface::SetCurrent() const { fView.GetScreen().MakeCurrent(); }
void IPhoneScreenSurface::Flush() const { fView.GetScreen().Present(); }
S32 IPhoneScreenSurface::Width() const { return Now().pixelWidth; }
S32 IPhoneScreenSurface::Height() const { return Now().pixelHeight; }
S32 IPhoneScreenSurface::AdaptiveWidth() const { return Now().adaptiveWidth; }
S32 IPhoneScreenSurface::AdaptiveHeight() const { return Now().adaptiveHeight; }
DeviceOrientation::Type IPhoneScreenSurface::GetOrientation() const { return Now().orientation; }
S32 IPhoneScreenSurface::DeviceWidth() const { return Now().deviceWidth; }
S32 IPhoneScreenSurface::DeviceHeight() const { return Now().deviceHeight; }
S32 IPhoneScreenSurface::PointWidth() const { return Now().pointWidth; }
S32 IPhoneScreenSurface::PointHeight() const { return Now().pointHeight; }

} // namespace Rtt
