// The screen surface the display draws on: the host screen's current size, made current and
// presented through it.
#ifndef _Rtt_HostScreenSurface_H__
#define _Rtt_HostScreenSurface_H__

#include "Platform/Rtt_PlatformSurface.h"

namespace Rtt
{

class HostScreen;

class HostScreenSurface : public PlatformSurface
{
	public:
		// The screen must outlive the surface.
		explicit HostScreenSurface( HostScreen& screen ) : fScreen( screen ) {}

	public:
		void SetCurrent() const override;
		void Flush() const override;
		S32 Width() const override;
		S32 Height() const override;

	private:
		HostScreen& fScreen;
};

} // namespace Rtt

#endif // _Rtt_HostScreenSurface_H__
