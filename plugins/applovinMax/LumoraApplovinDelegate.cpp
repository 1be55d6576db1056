/*
 * Turns the ad service's callbacks into Lua "adsRequest" events and keeps ads loaded after
 * failures and showings. Each callback builds a set of fields and hands it to the service, which
 * later supplies the Lua state on which the event is pushed and dispatched. A shared AdState holds
 * the load status, the failure counts and the ad objects to reload. Queued events and retries hold
 * weak links instead of plain pointers, so the delegate or the state may be gone when they run.
 */
#include "LumoraApplovinDelegate.h"

#include "Lua/Rtt_LumoraLuaObjC.h"

#include <algorithm>
#include <cmath>

namespace Lumora
{
namespace Applovin
{

using Rtt::NativeValue;

namespace
{

bool
IsBannerFormat( AdFormat format )
{
	return AdFormat::kBanner == format || AdFormat::kLeader == format || AdFormat::kMrec == format;
}

} // namespace

// The service and the state are borrowed: the destructor leaves both alone. A null ad type becomes
// an empty string, for which TypeOf finds no slot.
LumoraApplovinDelegate::LumoraApplovinDelegate( const char* adType, AdService* service, AdState* state )
:	fAdType( adType ? adType : "" ),
	fListener( nullptr ),
	fService( service ),
	fState( state ),
	fAlive( std::make_shared< LumoraApplovinDelegate* >( this ) )
{
}

// The link is nulled first, so events still queued for this delegate are dropped when they are
// delivered.
LumoraApplovinDelegate::~LumoraApplovinDelegate()
{
	*fAlive = nullptr;
	// The library's finalizer releases the listener while Lua runs. A delegate ending with the
	// process after os.exit (which does not close Lua) frees the reference's record only: the
	// registry goes with the process.
	if ( fListener ) { LumoraLuaDeleteRef( nullptr, fListener ); }
}

// Builds the event table and leaves it on top of the stack for the dispatch. A value that cannot
// be pushed is skipped, and isError is filled in as false when the fields do not set it, so a
// listener can test it on each event.
void
LumoraApplovinDelegate::PushEvent( lua_State* L, const NativeValue& fields )
{
	LumoraLuaNewEvent( L, "adsRequest" );
	bool hasIsError = false;
	for ( const auto& entry : fields.GetDictionary() )
	{
		const std::string& key = entry.first.GetString();
		if ( ! Rtt::LumoraLuaObjC::PushLuaValue( L, entry.second ) ) { continue; }
		lua_setfield( L, -2, key.c_str() );
		hasIsError = hasIsError || "isError" == key;
	}
	if ( ! hasIsError )
	{
		lua_pushboolean( L, 0 );
		lua_setfield( L, -2, "isError" );
	}
	// Written last, so a field named "provider" could not replace it.
	lua_pushstring( L, "applovinMax" );
	lua_setfield( L, -2, "provider" );
}

void
LumoraApplovinDelegate::dispatchLuaEvent( const NativeValue& fields )
{
	if ( ! fService ) { return; }
	std::weak_ptr< LumoraApplovinDelegate* > alive = fAlive;
	// The listener is looked up at delivery, not here, so an event queued before the listener was
	// removed goes nowhere. The weak link is captured because this object may be destroyed in
	// between.
	fService->Deliver( [alive, fields]( lua_State* L )
	{
		std::shared_ptr< LumoraApplovinDelegate* > link = alive.lock();
		LumoraApplovinDelegate* self = link ? *link : nullptr;
		// A delegate that went with its library, or holds no listener: the event is dropped.
		if ( ! self || ! self->fListener || ! L ) { return; }
		PushEvent( L, fields );
		// A listener that raises, or a table listener without an "adsRequest" function,
		// raises here: the delivery's protected call reports it and the run goes on.
		LumoraLuaDispatchEvent( L, self->fListener, 0 );
	} );
}

NativeValue
LumoraApplovinDelegate::Fields( const char* phase ) const
{
	NativeValue fields = NativeValue::NewDictionary();
	fields.Set( "phase", NativeValue::String( phase ) );
	fields.Set( "type", NativeValue::String( fAdType ) );
	return fields;
}

void
LumoraApplovinDelegate::Send( const char* phase )
{
	dispatchLuaEvent( Fields( phase ) );
}

void
LumoraApplovinDelegate::DidLoad( const std::shared_ptr< const AdInfo >& ad )
{
	AdState::Type type = AdState::TypeOf( fAdType );
	// TypeOf gives kTypeCount for an unknown ad type, which would index past the arrays; the
	// status entry may also be null.
	if ( fState && type < AdState::kTypeCount && fState->status[type] )
	{
		fState->status[type]->ad = ad;
		fState->status[type]->isLoaded = true;
	}
	// Sent after the status is updated, so a listener that checks for a loaded ad on this event
	// finds it.
	Send( "loaded" );
	if ( fState && type < AdState::kTypeCount ) { fState->loadRetries[type] = 0; }
}

void
LumoraApplovinDelegate::DidFailToLoad( const std::string&, const std::string& message )
{
	NativeValue fields = Fields( "failed" );
	fields.Set( "isError", NativeValue::Boolean( true ) );
	fields.Set( "response", NativeValue::String( message ) );
	dispatchLuaEvent( fields );

	// The type that failed is loaded again after a delay that doubles with each failure in a
	// row; its next successful load starts the count again.
	AdState::Type type = AdState::TypeOf( fAdType );
	// The event above goes out even for a type without a retry slot; only the retry is left out.
	if ( ! fState || ! fService || type >= AdState::kTypeCount ) { return; }
	int& failures = fState->loadRetries[type];
	// Stops the counter from overflowing in a long run without fills. The delay stopped growing at
	// the sixth failure, so the cap changes nothing else.
	if ( failures < 1000 ) { ++failures; }
	std::weak_ptr< AdState* > alive = fState->alive;
	// The first failure waits 2 seconds, the second 4 and the sixth 64, which then stays. The
	// timer holds the state's link rather than this delegate, so the retry still works if the
	// delegate has gone.
	fService->After( AdState::RetryDelay( failures ), [alive, type]()
	{
		std::shared_ptr< AdState* > link = alive.lock();
		if ( link && *link ) { ( *link )->Reload( type ); }
	} );
}

void
LumoraApplovinDelegate::DidDisplay( const AdInfo& ad )
{
	// The banner's "displayed" comes from the library's show.
	if ( IsBannerFormat( ad.format ) ) { return; }
	Send( "displayed" );
}

void
LumoraApplovinDelegate::DidHide( const AdInfo& ad )
{
	// An MREC ad closes without an event. A rewarded ad is loaded again at once for its next
	// showing; hiding an interstitial loads nothing here.
	if ( AdFormat::kMrec != ad.format ) { Send( "hidden" ); }
	if ( AdFormat::kRewarded == ad.format && fState ) { fState->Reload( AdState::kRewarded ); }
}

void
LumoraApplovinDelegate::DidClick( const AdInfo& )
{
	Send( "clicked" );
}

// Reports with the same "failed" phase as a load failure, then replaces a full-screen ad without
// the retry delay. The choice goes by the ad's format, which must therefore be set even when no ad
// was loaded. Banners are not reloaded here.
void
LumoraApplovinDelegate::DidFailToDisplay( const AdInfo& ad, const std::string& message )
{
	NativeValue fields = Fields( "failed" );
	fields.Set( "isError", NativeValue::Boolean( true ) );
	fields.Set( "response", NativeValue::String( message ) );
	dispatchLuaEvent( fields );
	if ( ! fState ) { return; }
	if ( AdFormat::kRewarded == ad.format ) { fState->Reload( AdState::kRewarded ); }
	else if ( AdFormat::kInterstitial == ad.format ) { fState->Reload( AdState::kInterstitial ); }
}

void
LumoraApplovinDelegate::DidPayRevenue( const AdInfo& ad )
{
	NativeValue fields = Fields( "impressionData" );
	fields.Set( "isError", NativeValue::Boolean( false ) );
	fields.Set( "value", NativeValue::Number( ad.revenue ) );
	fields.Set( "adSource", NativeValue::String( ad.networkName ) );
	fields.Set( "adFormat", NativeValue::String( fAdType ) );
	fields.Set( "adUnitName", NativeValue::String( ad.adUnitIdentifier ) );
	// Listeners get "unknown" rather than an empty placement name.
	fields.Set( "placementName", NativeValue::String( ad.placement.empty() ? std::string( "unknown" ) : ad.placement ) );
	fields.Set( "impressionID", NativeValue::String( ad.networkPlacement ) );
	fields.Set( "countryCode", NativeValue::String( fService ? fService->CountryCode() : std::string() ) );
	fields.Set( "revenuePrecision", NativeValue::String( ad.revenuePrecision ) );
	dispatchLuaEvent( fields );
}

void
LumoraApplovinDelegate::DidExpand( const AdInfo& )
{
	Send( "expanded" );
}

void
LumoraApplovinDelegate::DidCollapse( const AdInfo& )
{
	Send( "collapsed" );
}

void
LumoraApplovinDelegate::DidStartRewardedVideo( const AdInfo& )
{
	Send( "playbackBegan" );
}

void
LumoraApplovinDelegate::DidCompleteRewardedVideo( const AdInfo& )
{
	NativeValue fields = Fields( "playbackEnded" );
	NativeValue data = NativeValue::NewDictionary();
	// Fixed values, as this callback stands for a video watched to its end.
	data.Set( "percentPlayed", NativeValue::Number( 100 ) );
	data.Set( "fullyWatched", NativeValue::Boolean( true ) );
	fields.Set( "data", data );
	dispatchLuaEvent( fields );
}

void
LumoraApplovinDelegate::DidRewardUser( const AdInfo&, const AdReward& reward )
{
	NativeValue fields = Fields( "userReceivedReward" );
	NativeValue data = NativeValue::NewDictionary();
	// Converted because Lua gets it as a double; whole amounts stay exact up to 2 to the power of
	// 53.
	data.Set( "amount", NativeValue::Number( (double)reward.amount ) );
	data.Set( "label", NativeValue::String( reward.label ) );
	fields.Set( "data", data );
	dispatchLuaEvent( fields );
}

// ----------------------------------------------------------------------------

AdState::Type
AdState::TypeOf( const std::string& adType )
{
	if ( "interstitial" == adType ) { return kInterstitial; }
	if ( "rewardedVideo" == adType ) { return kRewarded; }
	if ( "banner" == adType ) { return kBanner; }
	return kTypeCount;
}

// Starts a new load of the type's current ad. Nothing happens when the game has not created one,
// or when a late retry finds that it has gone.
void
AdState::Reload( Type type )
{
	switch ( type )
	{
		case kInterstitial: if ( userInterstitial ) { userInterstitial->Load(); } break;
		case kRewarded: if ( userRewardedVideo ) { userRewardedVideo->Load(); } break;
		case kBanner: if ( userBanner ) { userBanner->Load(); } break;
		default: break;
	}
}

// Gives 2 to the power of the failure count in seconds, with the count held between 1 and 6: 0 and
// 1 give 2, 3 gives 8, and 10 gives 64.
double
AdState::RetryDelay( int failures )
{
	int n = std::min( std::max( failures, 1 ), 6 );
	return std::ldexp( 1.0, n );
}

} // namespace Applovin
} // namespace Lumora
