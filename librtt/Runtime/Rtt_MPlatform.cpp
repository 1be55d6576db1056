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

void
MPlatform::SetStatusBarMode( int mode )
{
	fStatusBarMode = mode;
}

int
MPlatform::GetStatusBarMode() const
{
	return fStatusBarMode;
}

int
MPlatform::GetStatusBarHeight() const
{
	return 0;
}

int
MPlatform::GetTopStatusBarHeightPixels() const
{
	return 0;
}

int
MPlatform::GetBottomStatusBarHeightPixels() const
{
	return 0;
}

void
MPlatform::GetSafeAreaInsetsPixels( float& top, float& left, float& bottom, float& right ) const
{
	top = left = bottom = right = 0.0f;
}

bool
MPlatform::SaveBitmap( BitmapSource*, const char*, float ) const
{
	return false;
}

bool
MPlatform::AddBitmapToPhotoLibrary( BitmapSource* ) const
{
	return false;
}

} // namespace Rtt
