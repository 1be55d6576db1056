// The drawing surface the rendering stream measures: the engine view's size in pixels and
// in points and the interface orientation. The adaptive and device sizes are measured as
// if the interface were upright: in landscape they exchange the view's width and height.
// The view's context is the host screen's, made current and presented through it (the
// host's stand-in of the view managing its own context).
#ifndef _Rtt_IPhoneScreenSurface_H__
#define _Rtt_IPhoneScreenSurface_H__

#include "Platform/Rtt_PlatformSurface.h"

namespace Rtt
{

class LumoraView;

class IPhoneScreenSurface : public PlatformSurface
{
	public:
		// What the surface answers for a view of boundsWidth x boundsHeight points at scale
		// pixels per point, in an interface orientation (1 portrait, 2 upside down,
		// 3 landscape right, 4 landscape left). Sizes are truncated to whole units.
		struct Measures
		{
			S32 pixelWidth, pixelHeight;
			S32 pointWidth, pointHeight;
			S32 adaptiveWidth, adaptiveHeight; // points, upright
			S32 deviceWidth, deviceHeight; // pixels, upright
			DeviceOrientation::Type orientation;
		};
		static Measures Measure( double boundsWidth, double boundsHeight, double scale, int interfaceOrientation );

	public:
		// The view must outlive the surface; its scale factor is read now.
		explicit IPhoneScreenSurface( LumoraView& view );

	public:
		void SetCurrent() const override;
		void Flush() const override;
		S32 Width() const override;
		S32 Height() const override;
		S32 AdaptiveWidth() const override;
		S32 AdaptiveHeight() const override;
		DeviceOrientation::Type GetOrientation() const override;
		S32 DeviceWidth() const override;
		S32 DeviceHeight() const override;

		S32 PointWidth() const;
		S32 PointHeight() const;

	private:
		Measures Now() const;

	private:
		LumoraView& fView;
		float fScale;
};

} // namespace Rtt

#endif // _Rtt_IPhoneScreenSurface_H__
