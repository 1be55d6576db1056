/*
 * Supplies default answers that all derive from Width and Height, for platforms to override where
 * sizes differ.
 */
#include "Platform/Rtt_PlatformSurface.h"

namespace Rtt
{

PlatformSurface::~PlatformSurface()
{
}

S32 PlatformSurface::DeviceWidth() const { return Width(); }
S32 PlatformSurface::DeviceHeight() const { return Height(); }
// Goes through the virtual ScaledWidth, so a platform that overrides only that one changes the
// adaptive width too.
S32 PlatformSurface::AdaptiveWidth() const { return ScaledWidth(); }
S32 PlatformSurface::AdaptiveHeight() const { return ScaledHeight(); }
DeviceOrientation::Type PlatformSurface::GetOrientation() const { return DeviceOrientation::kUpright; }
S32 PlatformSurface::ScaledWidth() const { return Width(); }
S32 PlatformSurface::ScaledHeight() const { return Height(); }
S32 PlatformSurface::Query() const { return 0; }
void PlatformSurface::Hook() {}

} // namespace Rtt
