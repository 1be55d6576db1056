// The application's platform: the embedded platform plus the status-bar mode the
// application's view controller keeps and the store (in-app purchases).
#ifndef _Rtt_IPhonePlatform_H__
#define _Rtt_IPhonePlatform_H__

#include "Rtt_IPhoneEmbeddedPlatform.h"

#include <memory>

namespace Rtt
{

class AppViewController;
class AppleStoreProvider;

class IPhonePlatform : public IPhoneEmbeddedPlatform
{
	public:
		IPhonePlatform( LumoraView& view, AppViewController& controller );
		~IPhonePlatform() override;

	public:
		// 0 hidden, 1 default, 2 translucent, 3 dark, 4 light transparent, 5 dark transparent.
		void SetStatusBarMode( int mode ) override;
		int GetStatusBarMode() const override;
		// The engine view keeps the tap delay.
		void SetTapDelay( float seconds ) override;
		float GetTapDelay() const override;
		// The "apple" store over the simulated purchase service, made on first use; null
		// when services.json says the store is not available.
		PlatformStoreProvider* GetStoreProvider( const LuaStateHandle& handle ) override;

	private:
		AppViewController& fController;
		int fStatusBarStyle; // 0 default, 1 translucent, 2 dark
		std::unique_ptr< AppleStoreProvider > fStoreProvider;
};

} // namespace Rtt

#endif // _Rtt_IPhonePlatform_H__
