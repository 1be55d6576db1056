// The advertising service as the plug-in uses it: the shared SDK's settings and
// initialisation, interstitial and rewarded ads, banner ad views, and the callbacks they
// make. On this host the service is a local simulation (ApplovinSimulation.cpp): it never
// touches the network, runs on the engine's clock and draws its ads as panels marked as
// simulated.
#ifndef _ApplovinService_H__
#define _ApplovinService_H__

#include <functional>

struct lua_State;
#include <memory>
#include <string>
#include <vector>

namespace Lumora
{
namespace Applovin
{

enum class AdFormat
{
	kBanner,
	kLeader,
	kMrec,
	kInterstitial,
	kRewarded
};

// What the service reports about an ad it loaded.
struct AdInfo
{
	AdFormat format = AdFormat::kInterstitial;
	double revenue = 0.0;
	std::string networkName;
	std::string adUnitIdentifier;
	std::string placement;
	std::string networkPlacement;
	std::string revenuePrecision;
};

struct AdReward
{
	long long amount = 0;
	std::string label;
};

// The callbacks of an ad object: its ad delegate and revenue delegate in one interface (the
// plug-in gives one object both roles).
class AdCallbacks
{
	public:
		virtual ~AdCallbacks() = default;

		virtual void DidLoad( const std::shared_ptr< const AdInfo >& ad ) = 0;
		virtual void DidFailToLoad( const std::string& adUnitIdentifier, const std::string& message ) = 0;
		virtual void DidDisplay( const AdInfo& ad ) = 0;
		virtual void DidHide( const AdInfo& ad ) = 0;
		virtual void DidClick( const AdInfo& ad ) = 0;
		virtual void DidFailToDisplay( const AdInfo& ad, const std::string& message ) = 0;
		virtual void DidPayRevenue( const AdInfo& ad ) = 0;
		virtual void DidExpand( const AdInfo& ad ) = 0;
		virtual void DidCollapse( const AdInfo& ad ) = 0;
		virtual void DidStartRewardedVideo( const AdInfo& ad ) = 0;
		virtual void DidCompleteRewardedVideo( const AdInfo& ad ) = 0;
		virtual void DidRewardUser( const AdInfo& ad, const AdReward& reward ) = 0;
};

// A rectangle in points of the host view.
struct AdRect
{
	double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// An ad object of the service: an interstitial, a rewarded ad, or a banner ad view.
class AdObject
{
	public:
		virtual ~AdObject() = default;

		void SetDelegate( AdCallbacks* delegate ) { fDelegate = delegate; }
		void SetRevenueDelegate( AdCallbacks* delegate ) { fRevenueDelegate = delegate; }
		AdCallbacks* GetDelegate() const { return fDelegate; }
		AdCallbacks* GetRevenueDelegate() const { return fRevenueDelegate; }

		virtual void Load() = 0;

	private:
		AdCallbacks* fDelegate = nullptr;
		AdCallbacks* fRevenueDelegate = nullptr;
};

class FullscreenAd : public AdObject
{
	public:
		virtual bool IsReady() const = 0;
		// placement: null for none.
		virtual void Show( const std::string* placement ) = 0;
};

// The container that holds the banner ad view in the host view (a plain view of the host).
class BannerContainer
{
	public:
		AdRect frame;
		bool hidden = true;
		bool clipsToBounds = false;
		bool inHostView = false;
		unsigned long order = 0; // larger is in front
};

class AdView : public AdObject
{
	public:
		AdRect frame; // in the container's coordinates
		bool hidden = false;
		int autoresizingMask = 0;
		std::string placement;
		bool hasPlacement = false;
		bool autoRefresh = false;
		std::shared_ptr< BannerContainer > container;

		virtual AdFormat GetFormat() const = 0;
		virtual void StartAutoRefresh() = 0;
};

struct InitConfiguration
{
	bool hasSdkKey = false;
	std::string sdkKey;
	std::string mediationProvider;
	std::vector< std::string > testDeviceIds;
};

// The host view the banner is placed in: its size and safe-area insets, in points.
struct HostViewGeometry
{
	double width = 0.0;
	double height = 0.0;
	double safeTop = 0.0;
	double safeBottom = 0.0;
};

class AdService
{
	public:
		static const char kMaxMediationProvider[];

		// The process's service, attached to the runtime of the Lua state (its host view,
		// point conversion and application settings); null when the host has none.
		static AdService* ForState( lua_State* L );

		virtual ~AdService() = default;

		virtual void SetVerboseLogging( bool value ) = 0;
		virtual void SetMuted( bool value ) = 0;
		virtual void SetUserIdentifier( const std::string& value ) = 0;
		virtual void SetCreativeDebuggerEnabled( bool value ) = 0;
		virtual void SetHasUserConsent( bool value ) = 0;
		virtual void SetIsAgeRestrictedUser( bool value ) = 0;
		virtual void Initialize( const InitConfiguration& configuration, std::function< void() > completion ) = 0;
		virtual void ShowMediationDebugger() = 0;

		virtual std::shared_ptr< FullscreenAd > NewInterstitial( const std::string& adUnitIdentifier ) = 0;
		virtual std::shared_ptr< FullscreenAd > SharedRewarded( const std::string& adUnitIdentifier ) = 0;
		virtual std::shared_ptr< AdView > NewAdView( const std::string& adUnitIdentifier, AdFormat format, bool adaptive ) = 0;
		virtual double AdaptiveBannerHeight( double width ) const = 0;
		virtual std::string CountryCode() const = 0;

		// The host side. Deliver: the operation gets the main Lua state at a later turn of the
		// main queue (never during the call that queued it), in a protected call whose error
		// is reported while the run goes on; it does not run once the state closed.
		virtual void Deliver( std::function< void( lua_State* ) > operation ) = 0;
		// The operation runs after the delay, on the engine clock.
		virtual void After( double seconds, std::function< void() > operation ) = 0;
		virtual HostViewGeometry GetHostView() const = 0;
		// A y in content units as points of the host view.
		virtual double ContentToViewY( double y ) const = 0;
		// A string property of the application's settings.
		virtual bool GetAppProperty( const char* key, std::string& value ) const = 0;
		// Writes a line to the system log.
		virtual void Log( const std::string& line ) = 0;
		// The plug-in changed a banner view or its container: what is drawn follows.
		virtual void ViewsChanged() = 0;
};

} // namespace Applovin
} // namespace Lumora

#endif // _ApplovinService_H__
