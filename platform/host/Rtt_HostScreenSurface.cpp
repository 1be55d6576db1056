/*
 * Forwards each surface call to the host screen, so the size is read afresh and a flush presents.
 */
#include "Rtt_HostScreenSurface.h"

#include "Rtt_HostScreen.h"

namespace Rtt
{

void HostScreenSurface::SetCurrent() const { fScreen.MakeCurrent(); }
void HostScreenSurface::Flush() const { fScreen.Present(); }
S32 HostScreenSurface::Width() const { return fScreen.GetWidth(); }
S32 HostScreenSurface::Height() const { return fScreen.GetHeight(); }

} // namespace Rtt
