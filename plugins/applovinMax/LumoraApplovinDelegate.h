// The plug-in's side of the advertising service's callbacks: one delegate per ad type keeps
// that type's status record, retries failed loads, and turns each callback into an
// "adsRequest" event for the game's listener. Also the process-wide ad state (delegates and
// the ad registry) that the library functions read and write.
#ifndef _LumoraApplovinDelegate_H__
#define _LumoraApplovinDelegate_H__

#include "ApplovinService.h"

#include "Lua/Rtt_LumoraLua.h"
#include "Lua/Rtt_NativeValue.h"

#include <memory>
#include <string>

namespace Lumora
{
namespace Applovin
{

struct AdState;

// What the plug-in knows about the ads of one type.
class LumoraApplovinAdStatus
{
	public:
		LumoraApplovinAdStatus() = default;
		~LumoraApplovinAdStatus() { invalidateInfo(); }

		void invalidateInfo() { ad.reset(); }

	public:
		std::shared_ptr< const AdInfo > ad; // the ad the service last reported as loaded
		bool isLoaded = false;
		bool bannerIsVisible = false;
};

class LumoraApplovinDelegate : public AdCallbacks
{
	public:
		// state: the process-wide ad state the delegate belongs to (it outlives the delegate).
		LumoraApplovinDelegate( const char* adType, AdService* service, AdState* state );
		~LumoraApplovinDelegate() override;

	public:
		const std::string& GetAdType() const { return fAdType; }
		LumoraLuaRef GetListener() const { return fListener; }
		void SetListener( LumoraLuaRef listener ) { fListener = listener; }

		// Queues the event for the listener: it reaches Lua at a later turn of the main
		// queue, never during the call that caused it. fields: a dictionary with string keys.
		void dispatchLuaEvent( const Rtt::NativeValue& fields );

		// Builds the event of the fields on the Lua stack ("adsRequest", the fields in order,
		// isError false when the fields have none, provider "applovinMax").
		static void PushEvent( lua_State* L, const Rtt::NativeValue& fields );

	public:
		void DidLoad( const std::shared_ptr< const AdInfo >& ad ) override;
		void DidFailToLoad( const std::string& adUnitIdentifier, const std::string& message ) override;
		void DidDisplay( const AdInfo& ad ) override;
		void DidHide( const AdInfo& ad ) override;
		void DidClick( const AdInfo& ad ) override;
		void DidFailToDisplay( const AdInfo& ad, const std::string& message ) override;
		void DidPayRevenue( const AdInfo& ad ) override;
		void DidExpand( const AdInfo& ad ) override;
		void DidCollapse( const AdInfo& ad ) override;
		void DidStartRewardedVideo( const AdInfo& ad ) override;
		void DidCompleteRewardedVideo( const AdInfo& ad ) override;
		void DidRewardUser( const AdInfo& ad, const AdReward& reward ) override;

	private:
		Rtt::NativeValue Fields( const char* phase ) const;
		void Send( const char* phase );

	private:
		std::string fAdType;
		LumoraLuaRef fListener; // released by the library's finalizer, else freed at the delegate's end
		AdService* fService;
		AdState* fState;
		// Queued deliveries hold this; the delegate's end makes them drop their events.
		std::shared_ptr< LumoraApplovinDelegate* > fAlive;
};

// The process-wide ad state: the three delegates, the ad registry, and the load-retry
// counters (one per ad type: a failed load retries the type that failed).
struct AdState
{
	enum Type { kInterstitial = 0, kRewarded, kBanner, kTypeCount };

	std::unique_ptr< LumoraApplovinDelegate > delegates[kTypeCount];

	// The ad registry.
	std::shared_ptr< FullscreenAd > userInterstitial;
	std::shared_ptr< FullscreenAd > userRewardedVideo;
	std::shared_ptr< AdView > userBanner;
	std::shared_ptr< BannerContainer > userBannerContainer;
	std::unique_ptr< LumoraApplovinAdStatus > status[kTypeCount];

	int loadRetries[kTypeCount] = { 0, 0, 0 };

	// Expires when the state goes: scheduled reloads then do nothing.
	std::shared_ptr< AdState* > alive;

	AdState() : alive( std::make_shared< AdState* >( this ) ) {}
	~AdState() { *alive = nullptr; }

	static Type TypeOf( const std::string& adType );
	// Asks the service to load the type's registry entry again (nothing when it is absent).
	void Reload( Type type );
	// The delay before the next retry of a type after a failed load: 2, 4, 8, 16, 32, then
	// 64 seconds.
	static double RetryDelay( int failures );
};

} // namespace Applovin
} // namespace Lumora

#endif // _LumoraApplovinDelegate_H__
