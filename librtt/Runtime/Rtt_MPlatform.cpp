#include "Runtime/Rtt_MPlatform.h"

#include "Core/Rtt_Time.h"

namespace Rtt
{

PlatformSurface*
MPlatform::CreateScreenSurface() const
{
	return nullptr;
}

BitmapSource*
MPlatform::CreateBitmap( const char*, bool ) const
{
	return nullptr;
}

U64
MPlatform::GetAbsoluteTime() const
{
	return Rtt_GetAbsoluteTime();
}

} // namespace Rtt
