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

float
MPlatform::GetStandardFontSize() const
{
	return 17.0f;
}

S32
MPlatform::GetFontNames( lua_State*, int ) const
{
	return 0;
}

PlatformFont*
MPlatform::CreateSystemFont( int, float ) const
{
	return nullptr;
}

PlatformFont*
MPlatform::CreateFont( const char*, float ) const
{
	return nullptr;
}

BitmapSource*
MPlatform::CreateBitmapMask( const char*, const PlatformFont&, float, float, const char*, float& baselineOffset ) const
{
	baselineOffset = 0.0f;
	return nullptr;
}

void
MPlatform::GetFontMetrics( const PlatformFont&, std::map< std::string, float >& ) const
{
}

} // namespace Rtt
