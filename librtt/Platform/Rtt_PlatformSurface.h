// A drawing surface of the platform (the screen, an off-screen buffer): its size in pixels
// and the derived sizes the display's content scaling reads.
#ifndef _Rtt_PlatformSurface_H__
#define _Rtt_PlatformSurface_H__

#include "Core/Rtt_Types.h"
#include "Events/Rtt_DeviceOrientation.h"

namespace Rtt
{

class PlatformSurface
{
	public:
		virtual ~PlatformSurface() = 0;

	public:
		virtual void SetCurrent() const = 0;
		// Presents what was drawn.
		virtual void Flush() const = 0;

		virtual S32 Width() const = 0;
		virtual S32 Height() const = 0;

		// The device's size; the base answers Width and Height.
		virtual S32 DeviceWidth() const;
		virtual S32 DeviceHeight() const;

		// Content units for the "adaptive" scale mode; the base answers the scaled sizes.
		virtual S32 AdaptiveWidth() const;
		virtual S32 AdaptiveHeight() const;

		// The base answers portrait.
		virtual DeviceOrientation::Type GetOrientation() const;

		// Pixels behind Width and Height; the base answers Width and Height.
		virtual S32 ScaledWidth() const;
		virtual S32 ScaledHeight() const;

		// The base answers 0.
		virtual S32 Query() const;
		// Does nothing.
		virtual void Hook();
};

} // namespace Rtt

#endif // _Rtt_PlatformSurface_H__
