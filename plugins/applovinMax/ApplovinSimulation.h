// The advertising service on this host: a deterministic simulation that never touches the
// network. Its "ads" configuration gives, per ad unit, the outcomes of successive loads
// (used in turn), the load delay on the engine clock, and what a filled ad reports (revenue,
// network, placement, precision); a banner on screen refreshes (loads again) at the unit's
// refresh interval; shown full-screen ads close after their duration (a
// rewarded one first ends its playback and rewards the user). Script lines act for the user
// or the service: "click", "hide", "displayFailed", "reward", "expand", "collapse".
// The settings the game gives (consent, age restriction, user id, verbose logging, muting,
// test devices, debugger calls) are kept in the simulation's state; the SDK key never is, only
// the note that one was given.
#ifndef _ApplovinSimulation_H__
#define _ApplovinSimulation_H__

#include "ApplovinService.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Lumora
{
namespace Applovin
{

// One outcome of a load.
struct FillOutcome
{
	bool fill = true;
	std::string message; // a failed load's message
};

struct UnitScript
{
	std::vector< FillOutcome > fills; // empty: every load fills
	double loadDelay = 0.5;
	double duration = 5.0; // how long a shown full-screen ad stays
	double refresh = 0.0; // a banner on screen loads again after this long; 0: never
	AdInfo info; // revenue, network, placement, network placement, precision
	AdReward reward;
};

struct SimulationConfig
{
	std::string countryCode = "US";
	double initDelay = 0.1;
	double adaptiveHeight = 50.0;
	UnitScript defaults;
	std::map< std::string, UnitScript > units;

	// The "ads" section; fields that are missing or of the wrong type keep their defaults.
	static SimulationConfig FromJson( const nlohmann::json& section );
	// Whether an "ads" section can be used; problem: what is wrong with it.
	static bool Check( const nlohmann::json& section, std::string& problem );
	const UnitScript& Unit( const std::string& id ) const;
};

// What the simulation shows on screen: a panel marked as a simulated ad, in points of the
// host view, in drawing order.
struct AdPanel
{
	AdRect frame;
	std::string label;
	bool fullScreen = false;
};

// What the simulation needs from the host.
struct SimulationHost
{
	std::function< void( std::function< void( lua_State* ) > ) > deliver; // answers for Lua
	std::function< void( double, std::function< void() > ) > after; // the engine clock
	std::function< HostViewGeometry() > hostView;
	std::function< double( double ) > contentToViewY;
	std::function< bool( const char*, std::string& ) > appProperty;
	std::function< void( const std::string& ) > log; // the system log
	std::function< void( const std::string& ) > note; // a line marked as the simulation's
	std::function< void() > stateChanged; // the recorded settings changed
	std::function< void() > panelsChanged; // what is on screen may have changed
};

class AdSimulation : public AdService
{
	public:
		AdSimulation( const SimulationConfig& config, const SimulationHost& host );
		~AdSimulation() override;

	public:
		// A script line (or a control-module post) for the service; answers false with a
		// reason for a line it cannot take.
		bool HandleEvent( const nlohmann::json& line, std::string& error );
		// The recorded settings and counts.
		nlohmann::json GetState() const;
		void SetState( const nlohmann::json& state );
		// The panels to draw now.
		std::vector< AdPanel > GetPanels() const;

	public:
		void SetVerboseLogging( bool value ) override;
		void SetMuted( bool value ) override;
		void SetUserIdentifier( const std::string& value ) override;
		void SetCreativeDebuggerEnabled( bool value ) override;
		void SetHasUserConsent( bool value ) override;
		void SetIsAgeRestrictedUser( bool value ) override;
		void Initialize( const InitConfiguration& configuration, std::function< void() > completion ) override;
		void ShowMediationDebugger() override;

		std::shared_ptr< FullscreenAd > NewInterstitial( const std::string& adUnitIdentifier ) override;
		std::shared_ptr< FullscreenAd > SharedRewarded( const std::string& adUnitIdentifier ) override;
		std::shared_ptr< AdView > NewAdView( const std::string& adUnitIdentifier, AdFormat format, bool adaptive ) override;
		double AdaptiveBannerHeight( double width ) const override;
		std::string CountryCode() const override;

		void Deliver( std::function< void( lua_State* ) > operation ) override;
		void After( double seconds, std::function< void() > operation ) override;
		HostViewGeometry GetHostView() const override;
		double ContentToViewY( double y ) const override;
		bool GetAppProperty( const char* key, std::string& value ) const override;
		void Log( const std::string& line ) override;
		void ViewsChanged() override { PanelsChanged(); }

	public:
		class Fullscreen;
		class Banner;
		struct Loader;

		const SimulationConfig& GetConfig() const { return fConfig; }
		const SimulationHost& GetHost() const { return fHost; }
		std::shared_ptr< AdSimulation* > GetAlive() const { return fAlive; }
		void PanelsChanged();
		void Note( const std::string& line ) const { if ( fHost.note ) { fHost.note( line ); } }
		void SetShowing( Fullscreen* ad ) { fShowing = ad; }
		Fullscreen* GetShowing() const { return fShowing; }

	private:
		void Record();

	private:
		SimulationConfig fConfig;
		SimulationHost fHost;
		std::shared_ptr< AdSimulation* > fAlive;

		// Recorded settings.
		nlohmann::json fState;

		std::map< std::string, std::weak_ptr< Fullscreen > > fRewarded; // shared per unit
		std::vector< std::weak_ptr< Banner > > fBanners;
		std::map< std::string, size_t > fFillIndex; // the next outcome of each unit
		Fullscreen* fShowing; // the full-screen ad on screen, if any
};

} // namespace Applovin
} // namespace Lumora

#endif // _ApplovinSimulation_H__
