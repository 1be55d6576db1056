#include "Rtt_IPhonePlatform.h"

#include "Rtt_AppViewController.h"
#include "Rtt_AppleStoreProvider.h"
#include "Rtt_LumoraView.h"

#include "platform/host/services/Rtt_HostServices.h"
#include "platform/host/services/Rtt_HostStoreSimulation.h"

namespace Rtt
{

IPhonePlatform::IPhonePlatform( LumoraView& view, AppViewController& controller )
:	IPhoneEmbeddedPlatform( view ),
	fController( controller ),
	fStatusBarStyle( 0 ),
	fStoreProvider()
{
}

IPhonePlatform::~IPhonePlatform()
{
}

void
IPhonePlatform::SetStatusBarMode( int mode )
{
	if ( 0 == mode )
	{
		fController.SetPrefersStatusBarHidden( true );
		return;
	}
	fController.SetPrefersStatusBarHidden( false );
	switch ( mode )
	{
		case 1:
		case 4:
			fStatusBarStyle = 0;
			fController.SetPreferredStatusBarStyle( 1 );
			break;
		case 2:
			fStatusBarStyle = 1;
			fController.SetPreferredStatusBarStyle( 1 );
			break;
		case 3:
		case 5:
			fStatusBarStyle = 2;
			fController.SetPreferredStatusBarStyle( 0 );
			break;
		default:
			break;
	}
}

int
IPhonePlatform::GetStatusBarMode() const
{
	if ( fController.PrefersStatusBarHidden() ) { return 0; }
	return ( fStatusBarStyle >= 0 && fStatusBarStyle <= 2 ) ? fStatusBarStyle + 1 : 0;
}

void
IPhonePlatform::SetTapDelay( float seconds )
{
	GetView().SetTapDelay( seconds );
}

float
IPhonePlatform::GetTapDelay() const
{
	return (float)GetView().GetTapDelay();
}

PlatformStoreProvider*
IPhonePlatform::GetStoreProvider( const LuaStateHandle& handle )
{
	if ( ! fStoreProvider )
	{
		HostStoreSimulation& queue = HostServices::Shared().Get< HostStoreSimulation >();
		if ( ! queue.IsAvailable() ) { return nullptr; }
		fStoreProvider.reset( new AppleStoreProvider( handle, queue ) );
	}
	return fStoreProvider.get();
}

} // namespace Rtt
