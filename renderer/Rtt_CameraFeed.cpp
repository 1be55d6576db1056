/*
 * Holds one shared pointer to the registered feed and never deletes it.
 */
#include "renderer/Rtt_CameraFeed.h"

namespace Rtt
{

namespace
{
CameraFeed* sCurrent = nullptr;
} // namespace

void CameraFeed::SetCurrent( CameraFeed* feed )
{
	sCurrent = feed;
}

CameraFeed* CameraFeed::GetCurrent()
{
	return sCurrent;
}

} // namespace Rtt
