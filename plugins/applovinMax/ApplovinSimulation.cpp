/*
 * Plays the part of an ad service from a JSON script: loads end in scripted outcomes, shown ads
 * pay, reward and close on timers, and script events stand in for the user. The configuration is
 * parsed into one script per ad unit, which the ad objects look up by unit id through the
 * simulation. A load picks its outcome at once and books a timer with the host; the timer's
 * callback fills the ad and tells its delegate. One full-screen ad shows at a time, held as a raw
 * pointer that the ad clears when it leaves or is destroyed. Ads may outlive the simulation, so
 * they reach it through a shared link that its destructor nulls.
 */
#include "ApplovinSimulation.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Lumora
{
namespace Applovin
{

const char AdService::kMaxMediationProvider[] = "max";

namespace
{

// A number of the section, when it is one and finite.
void
ReadNumber( const nlohmann::json& section, const char* key, double& value )
{
	// A missing, mistyped or non-finite entry leaves value untouched, so the caller puts the
	// fallback into value before the call.
	auto it = section.find( key );
	if ( it != section.end() && it->is_number() && std::isfinite( it->get< double >() ) ) { value = it->get< double >(); }
}

void
ReadString( const nlohmann::json& section, const char* key, std::string& value )
{
	auto it = section.find( key );
	if ( it != section.end() && it->is_string() ) { value = it->get< std::string >(); }
}

// The state's count under key plus one; a count the state holds as something other than a
// whole number in range (a state file edited by hand) starts again.
int
NextCount( const nlohmann::json& state, const char* key )
{
	auto it = state.find( key );
	// A stored 4 gives 5. A missing key, -3, 2.5 or INT_MAX gives 1, so the cast and the addition
	// below cannot overflow an int.
	const long long count = it != state.end() && it->is_number_integer() ? it->get< long long >() : 0;
	return count >= 0 && count < INT_MAX ? (int)count + 1 : 1;
}

// Lays a section over a unit that already holds its fallback values: what the section leaves out
// stays as it was. FromJson relies on this, first for the defaults and then for each unit's copy
// of them.
void
ReadUnit( const nlohmann::json& section, UnitScript& unit )
{
	if ( ! section.is_object() ) { return; }
	auto fills = section.find( "fills" );
	if ( fills != section.end() && fills->is_array() )
	{
		// A given list replaces the inherited one instead of extending it. An empty list therefore
		// makes the unit fill on each load, even when the defaults script failures.
		unit.fills.clear();
		for ( const nlohmann::json& item : *fills )
		{
			FillOutcome outcome;
			if ( item.is_string() )
			{
				// Reading is lenient: a string other than "noFill" counts as a fill, and so does
				// an item that is neither a string nor an object with "noFill". Check is the
				// strict counterpart.
				outcome.fill = "noFill" != item.get< std::string >();
				if ( ! outcome.fill ) { outcome.message = "No fill"; }
			}
			else if ( item.is_object() && item.contains( "noFill" ) )
			{
				outcome.fill = false;
				outcome.message = item["noFill"].is_string() ? item["noFill"].get< std::string >() : std::string( "No fill" );
			}
			unit.fills.push_back( outcome );
		}
	}
	ReadNumber( section, "loadDelay", unit.loadDelay );
	ReadNumber( section, "duration", unit.duration );
	ReadNumber( section, "refresh", unit.refresh );
	// Negative times become 0, so no timer is booked in the past. The refresh interval needs no
	// clamp, because ScheduleRefresh takes 0 or less as no refresh.
	unit.loadDelay = std::max( 0.0, unit.loadDelay );
	unit.duration = std::max( 0.0, unit.duration );
	ReadNumber( section, "revenue", unit.info.revenue );
	ReadString( section, "network", unit.info.networkName );
	ReadString( section, "placement", unit.info.placement );
	ReadString( section, "networkPlacement", unit.info.networkPlacement );
	ReadString( section, "precision", unit.info.revenuePrecision );
	auto reward = section.find( "reward" );
	if ( reward != section.end() && reward->is_object() )
	{
		double amount = (double)unit.reward.amount;
		ReadNumber( *reward, "amount", amount );
		// The amount passes through a double and loses its fraction, so 2.7 becomes 2. Beyond 1e15
		// either way it becomes 0, which keeps the cast to long long defined.
		unit.reward.amount = ( amount >= -1e15 && amount <= 1e15 ) ? (long long)amount : 0;
		ReadString( *reward, "label", unit.reward.label );
	}
}

// Sets the reason and returns false, so that a check can report and fail in one return statement.
bool
Refuse( std::string& problem, const std::string& what )
{
	problem = what;
	return false;
}

bool
CheckNumber( const nlohmann::json& value, const std::string& where, std::string& problem )
{
	if ( value.is_number() && std::isfinite( value.get< double >() ) && value.get< double >() >= 0.0 ) { return true; }
	return Refuse( problem, where + " must be a number, 0 or more" );
}

// Accepts a unit's section only if each key is known and its value has the right type, stopping at
// the first problem. The path in where leads the message, as in "units.abc.fills must be a list".
// Unknown keys are refused so that a misspelt setting is reported rather than ignored, as ReadUnit
// would do.
bool
CheckUnit( const nlohmann::json& unit, const std::string& where, std::string& problem )
{
	if ( ! unit.is_object() ) { return Refuse( problem, where + " must be an object" ); }
	for ( auto it = unit.begin(); it != unit.end(); ++it )
	{
		const std::string key = where + "." + it.key();
		const nlohmann::json& value = it.value();
		if ( "fills" == it.key() )
		{
			if ( ! value.is_array() ) { return Refuse( problem, key + " must be a list" ); }
			for ( const nlohmann::json& outcome : value )
			{
				const bool named = outcome.is_string() && ( "fill" == outcome.get< std::string >() || "noFill" == outcome.get< std::string >() );
				// The failure object must hold "noFill" and nothing else, with a string message;
				// ReadUnit would also take one without a string and use "No fill".
				const bool failure = outcome.is_object() && 1 == outcome.size() && outcome.contains( "noFill" ) && outcome["noFill"].is_string();
				if ( ! named && ! failure ) { return Refuse( problem, key + " holds an outcome that is not \"fill\", \"noFill\" or {\"noFill\": message}" ); }
			}
		}
		else if ( "loadDelay" == it.key() || "duration" == it.key() || "revenue" == it.key() || "refresh" == it.key() )
		{
			if ( ! CheckNumber( value, key, problem ) ) { return false; }
		}
		else if ( "network" == it.key() || "placement" == it.key() || "networkPlacement" == it.key() || "precision" == it.key() )
		{
			if ( ! value.is_string() ) { return Refuse( problem, key + " must be a string" ); }
		}
		else if ( "reward" == it.key() )
		{
			if ( ! value.is_object() ) { return Refuse( problem, key + " must be an object" ); }
			// The test is on the JSON type, not the value: 1 passes, while 1.0 is a floating-point
			// number and is refused.
			if ( value.contains( "amount" ) && ! ( value["amount"].is_number_integer() ) ) { return Refuse( problem, key + ".amount must be a whole number" ); }
			if ( value.contains( "label" ) && ! value["label"].is_string() ) { return Refuse( problem, key + ".label must be a string" ); }
		}
		else
		{
			return Refuse( problem, key + " is not a setting of an ad unit" );
		}
	}
	return true;
}

// Gives the name that script lines use as adType, for HandleEvent to compare with. Formats other
// than the two full-screen ones share "banner".
const char*
TypeName( AdFormat format )
{
	switch ( format )
	{
		case AdFormat::kInterstitial: return "interstitial";
		case AdFormat::kRewarded: return "rewardedVideo";
		default: return "banner";
	}
}

} // namespace

// ----------------------------------------------------------------------------

SimulationConfig
SimulationConfig::FromJson( const nlohmann::json& section )
{
	// The built-in values go in first, then "defaults" is laid over them, then each unit over a
	// copy of the result. With a built-in revenue of 0.001, defaults of 0.02 and a unit that sets
	// only its network, that unit reports 0.02.
	SimulationConfig config;
	config.defaults.info.networkName = "Simulated Network";
	config.defaults.info.revenuePrecision = "exact";
	config.defaults.info.revenue = 0.001;
	config.defaults.reward = { 1, "coins" };
	if ( ! section.is_object() ) { return config; }
	ReadString( section, "countryCode", config.countryCode );
	ReadNumber( section, "initDelay", config.initDelay );
	config.initDelay = std::max( 0.0, config.initDelay );
	ReadNumber( section, "adaptiveHeight", config.adaptiveHeight );
	// This has to come before the units are read, since they copy config.defaults as it stands at
	// that moment. A missing section arrives as null, which ReadUnit leaves alone.
	ReadUnit( section.value( "defaults", nlohmann::json() ), config.defaults );
	auto units = section.find( "units" );
	if ( units != section.end() && units->is_object() )
	{
		for ( auto it = units->begin(); it != units->end(); ++it )
		{
			// A unit whose value is not an object is still entered, as a plain copy of the
			// defaults.
			UnitScript unit = config.defaults;
			ReadUnit( it.value(), unit );
			config.units[it.key()] = unit;
		}
	}
	return config;
}

// The strict gate for a section: it refuses unknown keys and wrong types that FromJson would pass
// over. It changes nothing but problem, and problem is set only when the answer is false.
bool
SimulationConfig::Check( const nlohmann::json& section, std::string& problem )
{
	if ( ! section.is_object() ) { return Refuse( problem, "\"ads\" must be an object" ); }
	for ( auto it = section.begin(); it != section.end(); ++it )
	{
		const std::string& key = it.key();
		const nlohmann::json& value = it.value();
		if ( "countryCode" == key )
		{
			if ( ! value.is_string() ) { return Refuse( problem, "countryCode must be a string" ); }
		}
		else if ( "initDelay" == key || "adaptiveHeight" == key )
		{
			if ( ! CheckNumber( value, key, problem ) ) { return false; }
		}
		else if ( "defaults" == key )
		{
			if ( ! CheckUnit( value, key, problem ) ) { return false; }
		}
		else if ( "units" == key )
		{
			if ( ! value.is_object() ) { return Refuse( problem, "units must be an object of ad units" ); }
			for ( auto unit = value.begin(); unit != value.end(); ++unit )
			{
				if ( ! CheckUnit( unit.value(), "units." + unit.key(), problem ) ) { return false; }
			}
		}
		else
		{
			return Refuse( problem, key + " is not a setting of the ads service" );
		}
	}
	return true;
}

// A unit the configuration does not list plays by the defaults, so an unknown id is no error. The
// reference points into this config and lives as long as it does.
const UnitScript&
SimulationConfig::Unit( const std::string& id ) const
{
	auto it = units.find( id );
	return it == units.end() ? defaults : it->second;
}

// ----------------------------------------------------------------------------

// Loading, shared by the full-screen ads and the banners: each load takes the unit's next
// outcome and reports it after the unit's delay on the engine clock.
struct AdSimulation::Loader
{
	Loader( AdSimulation& sim, const std::string& adUnit, AdFormat adFormat )
	:	simulation( sim.fAlive ), unit( adUnit ), format( adFormat )
	{
	}

	// Held weakly, so an ad does not keep the link alive; its target is the simulation's address,
	// not the simulation itself.
	std::weak_ptr< AdSimulation* > simulation;
	std::string unit;
	AdFormat format;
	std::shared_ptr< const AdInfo > loaded; // the ad of the last filled load
	bool ready = false;

	// Null once the simulation is gone, in either of two ways: the link has expired, or someone
	// still holds it and the destructor has nulled the address inside. Callers must test the
	// result before use.
	AdSimulation* Simulation() const
	{
		std::shared_ptr< AdSimulation* > link = simulation.lock();
		return link ? *link : nullptr;
	}

	// Takes the concrete ad type because the timer has to find fLoader again through a weak
	// pointer. Holding the owner weakly lets a released ad die before its load ends; the timer
	// then does nothing.
	template < typename T >
	void Load( const std::shared_ptr< T >& owner )
	{
		AdSimulation* sim = Simulation();
		if ( ! sim ) { return; }
		const UnitScript& script = sim->fConfig.Unit( unit );
		// An outcome is a fill unless the script says otherwise, which is what an empty list
		// relies on.
		FillOutcome outcome;
		if ( ! script.fills.empty() )
		{
			// The position belongs to the unit, not to the ad object: two interstitials of one
			// unit draw from the same sequence. With ["fill", "noFill"], successive loads give
			// fill, noFill, fill. The outcome is fixed here, when the load is asked for, so
			// overlapping loads keep the order of their requests.
			size_t& next = sim->fFillIndex[unit];
			outcome = script.fills[next % script.fills.size()];
			next = ( next + 1 ) % script.fills.size();
		}
		std::weak_ptr< T > weak = owner;
		sim->After( script.loadDelay, [weak, outcome]()
		{
			std::shared_ptr< T > self = weak.lock();
			if ( ! self ) { return; }
			self->fLoader.Finish( *self, outcome );
		} );
	}

	void Finish( AdObject& owner, const FillOutcome& outcome )
	{
		AdSimulation* sim = Simulation();
		if ( ! sim ) { return; }
		// A failed load leaves loaded and ready as they were, so an ad that was ready before the
		// attempt can still be shown.
		if ( ! outcome.fill )
		{
			if ( AdCallbacks* d = owner.GetDelegate() ) { d->DidFailToLoad( unit, outcome.message ); }
			return;
		}
		// A new record is made for each fill instead of changing the old one, because delegates
		// may still hold the earlier pointer.
		std::shared_ptr< AdInfo > info = std::make_shared< AdInfo >( sim->fConfig.Unit( unit ).info );
		info->format = format;
		info->adUnitIdentifier = unit;
		loaded = info;
		// The state is complete before the delegate is called, so a delegate that asks IsReady or
		// shows the ad from inside DidLoad finds it ready.
		ready = true;
		if ( AdCallbacks* d = owner.GetDelegate() ) { d->DidLoad( loaded ); }
	}
};

class AdSimulation::Fullscreen : public FullscreenAd, public std::enable_shared_from_this< Fullscreen >
{
	public:
		Fullscreen( AdSimulation& sim, const std::string& unit, AdFormat format ) : fLoader( sim, unit, format ) {}
		// The simulation keeps the showing ad as a raw pointer. Without this reset, an ad released
		// while on screen would leave it dangling for GetPanels and HandleEvent.
		~Fullscreen() override
		{
			AdSimulation* sim = fLoader.Simulation();
			if ( sim && this == sim->fShowing ) { sim->fShowing = nullptr; sim->PanelsChanged(); }
		}

		void Load() override { fLoader.Load( shared_from_this() ); }
		bool IsReady() const override { return fLoader.ready; }

		// Starts a showing or reports why it cannot. On success the ad is used up, the showing is
		// recorded, the delegates hear of display and revenue, and a timer is booked to close it.
		// A null placement keeps the one from the configuration.
		void Show( const std::string* placement ) override
		{
			AdSimulation* sim = fLoader.Simulation();
			if ( ! sim ) { return; }
			if ( ! fLoader.ready || ! fLoader.loaded || sim->fShowing )
			{
				AdInfo info = fLoader.loaded ? *fLoader.loaded : AdInfo();
				// The format is set even when nothing was loaded, because the delegate picks what
				// to reload by it.
				info.format = fLoader.format;
				if ( AdCallbacks* d = GetDelegate() ) { d->DidFailToDisplay( info, sim->fShowing ? "Another ad is showing" : "Ad is not ready" ); }
				return;
			}
			// One load gives one showing: another Show needs a new fill first.
			fLoader.ready = false;
			// A copy, so that a load finishing during the showing cannot change what the later
			// click, reward and hide callbacks report.
			fShown = *fLoader.loaded;
			if ( placement ) { fShown.placement = *placement; }
			fRewarded = false;
			// Set before the callbacks below, since a close, click or reward that comes from
			// inside one of them is ignored unless the ad counts as showing.
			sim->fShowing = this;
			sim->PanelsChanged();
			sim->Note( std::string( "showing " ) + ( AdFormat::kRewarded == fLoader.format ? "a rewarded video" : "an interstitial" )
				+ " of unit '" + fLoader.unit + "'" );
			sim->fState["shows"] = NextCount( sim->fState, "shows" );
			sim->Record();
			if ( AdCallbacks* d = GetDelegate() ) { d->DidDisplay( fShown ); }
			if ( AdCallbacks* d = GetRevenueDelegate() ) { d->DidPayRevenue( fShown ); }
			if ( AdFormat::kRewarded == fLoader.format )
			{
				if ( AdCallbacks* d = GetDelegate() ) { d->DidStartRewardedVideo( fShown ); }
			}
			// Ties the timer to this showing. If the first showing gets 1 and is hidden by hand,
			// Leave makes it 2 and the next showing gets 3, so the old timer, still carrying 1,
			// cannot close the new ad early.
			const unsigned long generation = ++fGeneration;
			std::weak_ptr< Fullscreen > weak = shared_from_this();
			sim->After( sim->fConfig.Unit( fLoader.unit ).duration, [weak, generation]()
			{
				std::shared_ptr< Fullscreen > self = weak.lock();
				if ( self && generation == self->fGeneration ) { self->Close( true ); }
			} );
		}

		bool IsShowing() const
		{
			AdSimulation* sim = fLoader.Simulation();
			return sim && this == sim->fShowing;
		}

		// Ends the showing: a rewarded ad that played to its end rewards first.
		void Close( bool playedToEnd )
		{
			if ( ! IsShowing() ) { return; }
			// Has to precede Leave, because Reward does nothing once the ad no longer counts as
			// showing. A "hide" event passes false and so ends the showing without this step.
			if ( playedToEnd ) { Reward(); }
			Leave();
			if ( AdCallbacks* d = GetDelegate() ) { d->DidHide( fShown ); }
		}

		// Gives the reward at most once per showing. A "reward" event halfway through uses it up,
		// and the timer's later Close then hides the ad without rewarding again. For an
		// interstitial it does nothing.
		void Reward()
		{
			if ( ! IsShowing() || AdFormat::kRewarded != fLoader.format || fRewarded ) { return; }
			fRewarded = true;
			AdSimulation* sim = fLoader.Simulation();
			if ( AdCallbacks* d = GetDelegate() )
			{
				d->DidCompleteRewardedVideo( fShown );
				d->DidRewardUser( fShown, sim->fConfig.Unit( fLoader.unit ).reward );
			}
		}

		void Click()
		{
			if ( ! IsShowing() ) { return; }
			if ( AdCallbacks* d = GetDelegate() ) { d->DidClick( fShown ); }
		}

		void FailToDisplay( const std::string& message )
		{
			if ( ! IsShowing() ) { return; }
			// The screen is freed before the delegate is told, here as in Close, so that a
			// callback which shows another ad is not refused with "Another ad is showing".
			Leave();
			if ( AdCallbacks* d = GetDelegate() ) { d->DidFailToDisplay( fShown, message ); }
		}

		AdFormat GetFormat() const { return fLoader.format; }

	private:
		// Takes the ad off the screen and outdates its pending timer. Callers must have checked
		// IsShowing, which also proves that the simulation pointer used here is not null.
		void Leave()
		{
			++fGeneration;
			AdSimulation* sim = fLoader.Simulation();
			sim->fShowing = nullptr;
			sim->PanelsChanged();
		}

	public:
		Loader fLoader;

	private:
		AdInfo fShown;
		bool fRewarded = false;
		unsigned long fGeneration = 0;
};

class AdSimulation::Banner : public AdView, public std::enable_shared_from_this< Banner >
{
	public:
		Banner( AdSimulation& sim, const std::string& unit, AdFormat format ) : fLoader( sim, unit, format ) {}
		// By the time this runs the weak entry in fBanners has expired, so panels fetched in
		// answer to the notice no longer include this banner.
		~Banner() override
		{
			if ( AdSimulation* sim = fLoader.Simulation() ) { sim->PanelsChanged(); }
		}

		void Load() override { fLoader.Load( shared_from_this() ); }
		AdFormat GetFormat() const override { return fLoader.format; }

		// The first refresh with a loaded ad puts it on screen: soon after, the service
		// reports the display and its revenue (with the placement the plug-in gave by then).
		void StartAutoRefresh() override
		{
			autoRefresh = true;
			AdSimulation* sim = fLoader.Simulation();
			// Without a loaded ad only the flag is kept: no display is reported and no refresh is
			// booked until a later call finds an ad.
			if ( ! sim || ! fLoader.loaded ) { return; }
			sim->PanelsChanged();
			sim->Note( "showing a banner of unit '" + fLoader.unit + "'" );
			std::weak_ptr< Banner > weak = shared_from_this();
			sim->After( 0.0, [weak]()
			{
				std::shared_ptr< Banner > self = weak.lock();
				if ( ! self || ! self->fLoader.loaded ) { return; }
				const AdInfo info = self->Shown();
				if ( AdCallbacks* d = self->GetDelegate() ) { d->DidDisplay( info ); }
				if ( AdCallbacks* d = self->GetRevenueDelegate() ) { d->DidPayRevenue( info ); }
			} );
			ScheduleRefresh();
		}

		// While the banner is on screen, each refresh interval loads it again.
		void ScheduleRefresh()
		{
			AdSimulation* sim = fLoader.Simulation();
			// A simulation that is gone counts as interval 0, so past the next test sim is known
			// to be valid.
			const double interval = sim ? sim->fConfig.Unit( fLoader.unit ).refresh : 0.0;
			if ( interval <= 0.0 || fRefreshing ) { return; }
			// Keeps one timer pending at a time. With a refresh of 30, calls at 0 and at 10
			// seconds still give loads at 30 and 60, not a second series from 40.
			fRefreshing = true;
			std::weak_ptr< Banner > weak = shared_from_this();
			sim->After( interval, [weak]()
			{
				std::shared_ptr< Banner > self = weak.lock();
				if ( ! self ) { return; }
				// Cleared first, or the ScheduleRefresh below would see a pending timer and end
				// the chain.
				self->fRefreshing = false;
				// A banner that is off screen when its timer fires ends the chain. Nothing here
				// restarts it when it comes back; that takes another StartAutoRefresh.
				if ( ! self->autoRefresh || ! self->IsOnScreen() ) { return; }
				self->Load();
				self->ScheduleRefresh();
			} );
		}

		// The loaded ad as shown: with the placement the plug-in gave.
		AdInfo Shown() const
		{
			AdInfo info = *fLoader.loaded;
			if ( hasPlacement ) { info.placement = placement; }
			return info;
		}

		bool IsOnScreen() const
		{
			return container && container->inHostView && ! container->hidden && ! hidden;
		}

		// A callback of the service about the banner on screen.
		void Report( const std::string& event, const std::string& message )
		{
			AdCallbacks* d = GetDelegate();
			if ( ! d || ! fLoader.loaded ) { return; }
			const AdInfo info = Shown();
			if ( "click" == event ) { d->DidClick( info ); }
			else if ( "hide" == event ) { d->DidHide( info ); }
			else if ( "expand" == event ) { d->DidExpand( info ); }
			else if ( "collapse" == event ) { d->DidCollapse( info ); }
			else if ( "displayFailed" == event ) { d->DidFailToDisplay( info, message ); }
		}

	public:
		Loader fLoader;

	private:
		bool fRefreshing = false;
};

// ----------------------------------------------------------------------------

AdSimulation::AdSimulation( const SimulationConfig& config, const SimulationHost& host )
:	fConfig( config ),
	fHost( host ),
	fAlive( std::make_shared< AdSimulation* >( this ) ),
	fState( nlohmann::json::object() ),
	fShowing( nullptr )
{
}

// Timers and ads may remain after this. They look through the link, find null and return without
// touching the destroyed object.
AdSimulation::~AdSimulation()
{
	*fAlive = nullptr;
}

// Called after fState is changed, so a host that answers by fetching the state gets the new
// values.
void
AdSimulation::Record()
{
	if ( fHost.stateChanged ) { fHost.stateChanged(); }
}

void
AdSimulation::PanelsChanged()
{
	if ( fHost.panelsChanged ) { fHost.panelsChanged(); }
}

nlohmann::json
AdSimulation::GetState() const
{
	return fState;
}

// Restores recorded settings without notifying the host, as nothing new was recorded. Anything but
// an object becomes an empty state. The position in the fill sequences is not part of it.
void
AdSimulation::SetState( const nlohmann::json& state )
{
	fState = state.is_object() ? state : nlohmann::json::object();
}

// These six settings are recorded for the host to read; loading and showing do not depend on them.
void AdSimulation::SetVerboseLogging( bool value ) { fState["verboseLogging"] = value; Record(); }
void AdSimulation::SetMuted( bool value ) { fState["muted"] = value; Record(); }
void AdSimulation::SetUserIdentifier( const std::string& value ) { fState["userId"] = value; Record(); }
void AdSimulation::SetCreativeDebuggerEnabled( bool value ) { fState["creativeDebuggerEnabled"] = value; Record(); }
void AdSimulation::SetHasUserConsent( bool value ) { fState["hasUserConsent"] = value; Record(); }
void AdSimulation::SetIsAgeRestrictedUser( bool value ) { fState["isAgeRestrictedUser"] = value; Record(); }

void
AdSimulation::ShowMediationDebugger()
{
	fState["mediationDebuggerShown"] = NextCount( fState, "mediationDebuggerShown" );
	Record();
	Note( "the mediation debugger would open now" );
}

void
AdSimulation::Initialize( const InitConfiguration& configuration, std::function< void() > completion )
{
	// Only the note that a key was given: the key itself is kept nowhere.
	fState["sdkKeyGiven"] = configuration.hasSdkKey && ! configuration.sdkKey.empty();
	fState["mediationProvider"] = configuration.mediationProvider;
	fState["testDeviceIds"] = configuration.testDeviceIds;
	fState["initializations"] = NextCount( fState, "initializations" );
	Record();
	Note( fState["sdkKeyGiven"].get< bool >() ? "initialising with an SDK key" : "initialising without an SDK key" );
	// The completion runs on the engine clock, not inside this call. Ads do not wait for it: a
	// load asked for earlier goes ahead by its own delay.
	After( fConfig.initDelay, std::move( completion ) );
}

std::shared_ptr< FullscreenAd >
AdSimulation::NewInterstitial( const std::string& adUnitIdentifier )
{
	return std::make_shared< Fullscreen >( *this, adUnitIdentifier, AdFormat::kInterstitial );
}

// Hands out the same ad for a unit as long as someone holds it. The map's pointer is weak, so
// after the last holder lets go the next call makes a new ad with nothing loaded.
std::shared_ptr< FullscreenAd >
AdSimulation::SharedRewarded( const std::string& adUnitIdentifier )
{
	std::shared_ptr< Fullscreen > ad = fRewarded[adUnitIdentifier].lock();
	if ( ! ad )
	{
		ad = std::make_shared< Fullscreen >( *this, adUnitIdentifier, AdFormat::kRewarded );
		fRewarded[adUnitIdentifier] = ad;
	}
	return ad;
}

std::shared_ptr< AdView >
AdSimulation::NewAdView( const std::string& adUnitIdentifier, AdFormat format, bool )
{
	std::shared_ptr< Banner > view = std::make_shared< Banner >( *this, adUnitIdentifier, format );
	// Expired entries are dropped whenever a banner is added, which keeps the list from growing
	// with each one created and released.
	fBanners.erase( std::remove_if( fBanners.begin(), fBanners.end(),
		[]( const std::weak_ptr< Banner >& b ) { return b.expired(); } ), fBanners.end() );
	fBanners.push_back( view );
	return view;
}

double
AdSimulation::AdaptiveBannerHeight( double ) const
{
	return fConfig.adaptiveHeight;
}

std::string
AdSimulation::CountryCode() const
{
	return fConfig.countryCode;
}

void
AdSimulation::Deliver( std::function< void( lua_State* ) > operation )
{
	if ( fHost.deliver ) { fHost.deliver( std::move( operation ) ); }
}

// Timers exist only as far as the host provides them: without an after function the operation is
// dropped, so loads do not finish and shown ads stay until an event closes them.
void
AdSimulation::After( double seconds, std::function< void() > operation )
{
	if ( fHost.after ) { fHost.after( seconds, std::move( operation ) ); }
}

HostViewGeometry
AdSimulation::GetHostView() const
{
	return fHost.hostView ? fHost.hostView() : HostViewGeometry();
}

double
AdSimulation::ContentToViewY( double y ) const
{
	return fHost.contentToViewY ? fHost.contentToViewY( y ) : y;
}

bool
AdSimulation::GetAppProperty( const char* key, std::string& value ) const
{
	return fHost.appProperty && fHost.appProperty( key, value );
}

void
AdSimulation::Log( const std::string& line )
{
	if ( fHost.log ) { fHost.log( line ); }
}

// Returns false only for a line it cannot understand. A valid event that finds no matching ad on
// screen is accepted and has no effect, so a script need not know what is showing.
bool
AdSimulation::HandleEvent( const nlohmann::json& line, std::string& error )
{
	// Fields of another type count as absent: the checks below then name what is missing.
	std::string event, adType, message = "Simulated display failure";
	ReadString( line, "event", event );
	ReadString( line, "adType", adType );
	ReadString( line, "message", message );
	static const char* const kEvents[] = { "click", "hide", "displayFailed", "reward", "expand", "collapse" };
	if ( std::none_of( std::begin( kEvents ), std::end( kEvents ), [&event]( const char* e ) { return event == e; } ) )
	{
		error = "unknown ads event '" + event + "'";
		return false;
	}
	if ( "banner" == adType )
	{
		// The banner on screen: the one whose container is in front.
		std::shared_ptr< Banner > front;
		for ( const std::weak_ptr< Banner >& weak : fBanners )
		{
			std::shared_ptr< Banner > b = weak.lock();
			// The highest container order wins, and on a tie the banner created first stays. A
			// banner without a loaded ad can be picked too; Report then ignores the event.
			if ( b && b->IsOnScreen() && ( ! front || b->container->order > front->container->order ) ) { front = b; }
		}
		if ( front ) { front->Report( event, message ); }
		return true;
	}
	if ( "interstitial" != adType && "rewardedVideo" != adType )
	{
		error = "ads event needs an adType of banner, interstitial or rewardedVideo";
		return false;
	}
	Fullscreen* showing = fShowing;
	if ( ! showing || adType != TypeName( showing->GetFormat() ) ) { return true; } // nothing of that type on screen
	// A callback may release the last outside reference to the ad. This one keeps it alive until
	// its method has returned.
	std::shared_ptr< Fullscreen > keep = showing->shared_from_this();
	if ( "click" == event ) { keep->Click(); }
	else if ( "hide" == event ) { keep->Close( false ); }
	else if ( "reward" == event ) { keep->Reward(); }
	else if ( "displayFailed" == event ) { keep->FailToDisplay( message ); }
	return true;
}

// Lists the banners from back to front and then the full-screen ad, which is thus drawn over them.
// A banner that is on screen but has no loaded ad gets no panel.
std::vector< AdPanel >
AdSimulation::GetPanels() const
{
	std::vector< std::shared_ptr< Banner > > shown;
	for ( const std::weak_ptr< Banner >& weak : fBanners )
	{
		std::shared_ptr< Banner > b = weak.lock();
		if ( b && b->IsOnScreen() && b->fLoader.loaded ) { shown.push_back( b ); }
	}
	std::sort( shown.begin(), shown.end(), []( const std::shared_ptr< Banner >& a, const std::shared_ptr< Banner >& b )
	{
		return a->container->order < b->container->order;
	} );
	std::vector< AdPanel > panels;
	for ( const std::shared_ptr< Banner >& b : shown )
	{
		AdPanel panel;
		const AdRect& c = b->container->frame;
		// The banner's frame is relative to its container. A container at (0, 400) holding a
		// banner at (10, 0) of 320 by 50 gives a panel at (10, 400) of the same size.
		panel.frame = { c.x + b->frame.x, c.y + b->frame.y, b->frame.width, b->frame.height };
		panel.label = "Simulated ad: banner";
		panels.push_back( panel );
	}
	if ( fShowing )
	{
		AdPanel panel;
		const HostViewGeometry view = GetHostView();
		panel.frame = { 0.0, 0.0, view.width, view.height };
		panel.label = AdFormat::kRewarded == fShowing->GetFormat() ? "Simulated ad: rewarded video" : "Simulated ad: interstitial";
		panel.fullScreen = true;
		panels.push_back( panel );
	}
	return panels;
}

} // namespace Applovin
} // namespace Lumora
