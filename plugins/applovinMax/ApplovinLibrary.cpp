/*
 * Implements the Lua functions of the "plugin.applovinMax" module on top of an AdService. Open
 * creates the library record and the process-wide ad state, and binds the record to each function
 * as its first upvalue. A call passes through Enter, checks its arguments, then acts on the state
 * and the service; a refused argument is logged and the call returns no result to Lua. The
 * listener must be set by init before the other functions work, and an ad must be loaded before it
 * is shown. Finalizer undoes all this when the record's userdata is collected.
 */
#include "ApplovinLibrary.h"

#include "ApplovinBannerPlacement.h"
#include "ApplovinService.h"
#include "LumoraApplovinDelegate.h"

#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Lumora
{
namespace Applovin
{

namespace
{

// Names the metatable that carries the finaliser. Open must register it and push the userdata
// under the same name, or collection would not reach Finalizer.
const char kMetatableName[] = "plugin.applovinMax.library";
const char kModuleName[] = "plugin.applovinMax";

// The accepted names, compared exactly and with case. The functions below branch on the same
// literals and let the last case fall through: a size added here without a branch in BuildBanner
// would be built as a standard banner, and an ad type without one in load would be treated as a
// banner.
const char* const kAdTypes[] = { "banner", "interstitial", "rewardedVideo" };
const char* const kBannerSizes[] = { "standard", "leader", "mrec", "adaptive" };
const char* const kBannerAlignments[] = { "top", "center", "bottom" };

// The process-wide ad state: made when the library opens, gone when it is collected.
std::unique_ptr< AdState > sState;
// Orders the containers in the host view: the one shown last is in front.
unsigned long sFrontOrder = 0;

// The list's length is deduced from the array, so these lists need no terminator and no count to
// keep in step. The comparison is of the text, not of pointers, because value is a std::string.
template < size_t N >
bool
InList( const char* const ( &list )[N], const std::string& value )
{
	for ( const char* item : list )
	{
		if ( value == item ) { return true; }
	}
	return false;
}

// Logs the text with the count of arguments and answers false when the count is refused.
bool
CountIs( lua_State* L, bool accepted, const char* text )
{
	if ( ! accepted ) { ApplovinLibrary::logMsg( L, "ERROR: ", text + std::to_string( lua_gettop( L ) ) ); }
	return accepted;
}

std::string
TypeName( lua_State* L, int index )
{
	return luaL_typename( L, index );
}

std::string
Quoted( const char* head, const std::string& value, const char* tail )
{
	return std::string( head ) + value + tail;
}

// Fixed six decimals, used for the service's log lines: 50 comes out as "50.000000".
std::string
Number( double value )
{
	char buffer[64];
	snprintf( buffer, sizeof( buffer ), "%f", value );
	return buffer;
}

// A rectangle as origin, then size: x 0, y 430, width 320 and height 50 give "{{0, 430}, {320,
// 50}}".
std::string
RectText( const AdRect& r )
{
	char buffer[160];
	snprintf( buffer, sizeof( buffer ), "{{%g, %g}, {%g, %g}}", r.x, r.y, r.width, r.height );
	return buffer;
}

// The ad type argument at index 1: absent or nil is "interstitial", a boolean chooses between
// "rewardedVideo" and "interstitial", a string is taken as given (looked up later, see
// isString).
struct AdTypeArgument
{
	bool ok = false;
	bool isString = false;
	std::string type;
};

// Tests the Lua type itself, so a number is refused and not converted to text. The ok flag stays
// false only on that refusal, which has been logged by then; the caller just returns.
AdTypeArgument
ReadAdType( lua_State* L )
{
	AdTypeArgument result;
	switch ( lua_type( L, 1 ) )
	{
		case LUA_TNONE:
		case LUA_TNIL:
			result.type = "interstitial";
			break;
		case LUA_TBOOLEAN:
			result.type = lua_toboolean( L, 1 ) ? "rewardedVideo" : "interstitial";
			break;
		case LUA_TSTRING:
			result.type = lua_tostring( L, 1 );
			result.isString = true;
			break;
		default:
			ApplovinLibrary::logMsg( L, "ERROR: ", "adType (string) expected, got: " + TypeName( L, 1 ) );
			return result;
	}
	result.ok = true;
	return result;
}

bool
CheckAdType( lua_State* L, const AdTypeArgument& adType )
{
	// Only a string can hold an unknown name: the other accepted forms were turned into names of
	// the list by ReadAdType.
	if ( adType.isString && ! InList( kAdTypes, adType.type ) )
	{
		ApplovinLibrary::logMsg( L, "ERROR: ", Quoted( "Invalid adType '", adType.type, "'" ) );
		return false;
	}
	return true;
}

// A string ad type must be one of the list, and a chosen value (a banner size or an
// alignment) one of its own list.
template < size_t N >
bool
CheckChoices( lua_State* L, const AdTypeArgument& adType, bool hasChoice, const std::string& choice,
	const char* const ( &choices )[N], const char* head, const char* tail )
{
	// An ad type that was not given as a string is always a full-screen one, for which a banner
	// size or alignment has no use, so the choice is not checked either.
	if ( ! adType.isString ) { return true; }
	if ( ! CheckAdType( L, adType ) ) { return false; }
	if ( hasChoice && ! InList( choices, choice ) )
	{
		ApplovinLibrary::logMsg( L, "ERROR: ", Quoted( head, choice, tail ) );
		return false;
	}
	return true;
}

// Returns 0 so that a Lua function can end with "return InvalidOption( ... )", meaning no results.
// It may be called in the middle of a lua_next loop: Lua discards the key and value left on the
// stack when the C function returns.
int
InvalidOption( lua_State* L, const std::string& key )
{
	ApplovinLibrary::logMsg( L, "ERROR: ", Quoted( "Invalid option '", key, "'" ) );
	return 0;
}

// The key of the entry that lua_next just pushed, when it is a string.
bool
StringKey( lua_State* L )
{
	// The type is tested before anyone calls lua_tostring on the key, since lua_tostring changes a
	// number into a string in place and lua_next would then lose its position in the table.
	if ( LUA_TSTRING == lua_type( L, -2 ) ) { return true; }
	ApplovinLibrary::logMsg( L, "ERROR: ", "options must be a key/value table" );
	return false;
}

// The pointer is borrowed: the state owns the delegates, so it is good only until Finalizer resets
// the state. Null when no library is open.
LumoraApplovinDelegate*
Delegate( AdState::Type type )
{
	return sState ? sState->delegates[type].get() : nullptr;
}

// Takes the banner off the host view but leaves the state's own pointers alone: hide clears them
// afterwards and BuildBanner replaces them. It does not tell the service, so the caller has to
// call ViewsChanged once its changes are complete.
void
RemoveBannerViews( AdState& state )
{
	if ( state.userBannerContainer ) { state.userBannerContainer->inHostView = false; }
	else if ( state.userBanner && state.userBanner->container ) { state.userBanner->container.reset(); }
}

// A dictionary of event fields: the phase and, for the banner's own events, the type.
Rtt::NativeValue
BannerEvent( const char* phase )
{
	Rtt::NativeValue fields = Rtt::NativeValue::NewDictionary();
	fields.Set( "phase", Rtt::NativeValue::String( phase ) );
	fields.Set( "type", Rtt::NativeValue::String( "banner" ) );
	return fields;
}

} // namespace

// ----------------------------------------------------------------------------

ApplovinLibrary::ApplovinLibrary()
:	fSignature(),
	fContext( nullptr ),
	fService( nullptr )
{
}

// Refuses when a state exists already and leaves that one untouched, which is how Open notices a
// second opening. The state is made before the delegates because each is given a plain pointer to
// it; the state in turn owns them, so they go together.
bool
ApplovinLibrary::Initialize( lua_State* L, void* context )
{
	if ( sState ) { return false; }
	fContext = context;
	fService = AdService::ForState( L );
	sState.reset( new AdState );
	sState->delegates[AdState::kInterstitial].reset( new LumoraApplovinDelegate( "interstitial", fService, sState.get() ) );
	sState->delegates[AdState::kRewarded].reset( new LumoraApplovinDelegate( "rewardedVideo", fService, sState.get() ) );
	sState->delegates[AdState::kBanner].reset( new LumoraApplovinDelegate( "banner", fService, sState.get() ) );
	return true;
}

int
ApplovinLibrary::Open( lua_State* L )
{
	LumoraLuaInitializeGCMetatable( L, kMetatableName, &Finalizer );
	void* context = LumoraLuaGetContext( L );

	// Owned by this function until it is pushed as userdata; from then on Finalizer deletes it.
	// The refused record is deleted here, having never been pushed.
	ApplovinLibrary* library = new ApplovinLibrary;
	if ( ! library->Initialize( L, context ) )
	{
		// The library is open already: answer its module table.
		delete library;
		lua_getfield( L, LUA_REGISTRYINDEX, "_LOADED" );
		lua_getfield( L, -1, kModuleName );
		return 1;
	}

	static const luaL_Reg kFunctions[] =
	{
		{ "init", init },
		{ "load", load },
		{ "isLoaded", isLoaded },
		{ "show", show },
		{ "hide", hide },
		{ "setUserDetails", setUserDetails },
		{ "setHasUserConsent", setHasUserConsent },
		{ "setIsAgeRestrictedUser", setIsAgeRestrictedUser },
		{ "showDebugger", showDebugger },
		{ "setCreativeDebuggerEnabled", setCreativeDebuggerEnabled },
		{ nullptr, nullptr }
	};
	LumoraLuaPushUserdata( L, library, kMetatableName );
	// The 1 makes luaL_openlib take the userdata off the stack and share it as the first upvalue
	// of every function in the list. That is where ToLibrary finds it, and it keeps the record
	// from being collected while one of the functions can still be reached.
	luaL_openlib( L, kModuleName, kFunctions, 1 );
	return 1;
}

// The order matters. The ads are held by shared pointers and could outlive the state, so their
// delegates are cleared before the state that owns those delegates goes. The listener references
// are released while the delegates still exist, and the record is deleted last. With the
// userdata's pointer set to null, a second call ends at the null check.
int
ApplovinLibrary::Finalizer( lua_State* L )
{
	ApplovinLibrary* library = static_cast< ApplovinLibrary* >( LumoraLuaToUserdata( L, 1 ) );
	if ( ! library ) { return 0; }
	if ( sState )
	{
		AdState& state = *sState;
		for ( const std::shared_ptr< FullscreenAd >& ad : { state.userInterstitial, state.userRewardedVideo } )
		{
			if ( ad ) { ad->SetDelegate( nullptr ); ad->SetRevenueDelegate( nullptr ); }
		}
		if ( state.userBannerContainer ) { state.userBannerContainer->inHostView = false; }
		if ( state.userBanner ) { state.userBanner->SetDelegate( nullptr ); state.userBanner->SetRevenueDelegate( nullptr ); }
		for ( std::unique_ptr< LumoraApplovinDelegate >& delegate : state.delegates )
		{
			if ( ! delegate ) { continue; }
			LumoraLuaDeleteRef( L, delegate->GetListener() );
			delegate->SetListener( nullptr );
		}
		sState.reset();
	}
	// The userdata no longer names the record.
	*static_cast< void** >( lua_touserdata( L, 1 ) ) = nullptr;
	delete library;
	return 0;
}

// Valid only while one of the module's functions is running, because the upvalue index refers to
// the function being called. Helpers that log through logMsg depend on this as well.
ApplovinLibrary*
ApplovinLibrary::ToLibrary( lua_State* L )
{
	return static_cast< ApplovinLibrary* >( LumoraLuaToUserdata( L, lua_upvalueindex( 1 ) ) );
}

// There is no separate flag: the library counts as initialised once the interstitial delegate
// holds a listener. init gives one to all three delegates together, so testing one is enough. This
// says nothing about whether the service has finished its own start.
bool
ApplovinLibrary::isSDKInitialized( lua_State* L )
{
	LumoraApplovinDelegate* delegate = Delegate( AdState::kInterstitial );
	bool initialized = delegate && delegate->GetListener();
	if ( ! initialized ) { logMsg( L, "ERROR: ", "applovin.init() must be called before calling other API methods" ); }
	return initialized;
}

void
ApplovinLibrary::logMsg( lua_State* L, const char* prefix, const std::string& message )
{
	// The signature is the one Enter stored last, so a message reads, for example, "applovin.hide(
	// adType ), Banner not loaded" after its prefix. A function must therefore call Enter before
	// it logs anything.
	ApplovinLibrary* library = ToLibrary( L );
	std::string text;
	if ( library && ! library->fSignature.empty() ) { text = library->fSignature + ", "; }
	text += message;
	// The text is an argument, never the format: a '%' in it comes out as it is.
	LumoraLuaLogPrefix( L, prefix, "%s", text.c_str() );
}

// The common start of the Lua functions. After true, library and sState are not null and the
// delegates exist, which the callers rely on without testing again; fService may still be null.
// The signature is stored before the init check so that the error names the function that was
// called.
bool
ApplovinLibrary::Enter( lua_State* L, const char* signature, bool needsInit, ApplovinLibrary*& library )
{
	library = ToLibrary( L );
	if ( ! library || ! sState ) { return false; }
	library->fSignature = signature;
	if ( needsInit && ! isSDKInitialized( L ) ) { return false; }
	return true;
}

// ----------------------------------------------------------------------------

int
ApplovinLibrary::init( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.init(listener, options)", false, library ) ) { return 0; }

	LumoraApplovinDelegate* interstitial = Delegate( AdState::kInterstitial );
	// A listener already held means an earlier init got this far. Setting it again would overwrite
	// references that Finalizer has to release.
	if ( interstitial->GetListener() )
	{
		logMsg( L, "WARNING: ", "init() should only be called once" );
		return 0;
	}
	if ( ! CountIs( L, 2 == lua_gettop( L ), "Expected 2 arguments, got " ) ) { return 0; }

	AdService* service = library->fService;
	InitConfiguration configuration;
	// The application's own property is the default key. An "sdkKey" or "iOSSdkKey" option read
	// below replaces it; with both present, the one lua_next reaches last counts.
	configuration.hasSdkKey = service && service->GetAppProperty( "AppLovinSdkKey", configuration.sdkKey );

	// Every event reaches the listener as "adsRequest": a table listener is one with an
	// "adsRequest" function, the method each delivery calls.
	if ( ! LumoraLuaIsListener( L, 1, "adsRequest" ) )
	{
		logMsg( L, "ERROR: ", "listener expected, got: " + TypeName( L, 1 ) );
		return 0;
	}
	for ( std::unique_ptr< LumoraApplovinDelegate >& delegate : sState->delegates )
	{
		// Each delegate gets a reference of its own to the same listener, matching Finalizer,
		// which releases one per delegate.
		delegate->SetListener( LumoraLuaNewRef( L, 1 ) );
	}

	if ( ! lua_istable( L, 2 ) )
	{
		logMsg( L, "ERROR: ", "options (table) expected, got " + TypeName( L, 2 ) );
		return 0;
	}
	bool verboseLogging = false, startMuted = false;
	// lua_next needs the previous key on top of the stack for its next step, so each round pops
	// only the value. Whatever the body pushes, it must pop again, as the loop over the device ids
	// does.
	for ( lua_pushnil( L ); lua_next( L, 2 ); lua_pop( L, 1 ) )
	{
		if ( ! StringKey( L ) ) { return 0; }
		const std::string key = lua_tostring( L, -2 );
		const int type = lua_type( L, -1 );
		if ( "sdkKey" == key || "iOSSdkKey" == key )
		{
			if ( LUA_TSTRING != type ) { logMsg( L, "ERROR: ", "options.sdkKey (string) expected, got: " + TypeName( L, -1 ) ); return 0; }
			configuration.hasSdkKey = true;
			configuration.sdkKey = lua_tostring( L, -1 );
		}
		else if ( "verboseLogging" == key || "startMuted" == key || "testMode" == key )
		{
			if ( LUA_TBOOLEAN != type )
			{
				logMsg( L, "ERROR: ", "options." + key + " (boolean) expected, got: " + TypeName( L, -1 ) );
				return 0;
			}
			if ( "verboseLogging" == key ) { verboseLogging = lua_toboolean( L, -1 ); }
			else if ( "startMuted" == key ) { startMuted = lua_toboolean( L, -1 ); }
			else { logMsg( L, "WARNING: ", "options.testMode (boolean) does not have effect anymore. Use testDeviceIds instead." ); }
		}
		else if ( "testDeviceIds" == key )
		{
			if ( LUA_TTABLE != type ) { logMsg( L, "ERROR: ", "options.testDeviceIds (table) expected, got: " + TypeName( L, -1 ) ); return 0; }
			// Reads the array part from 1 up to its length. Entries that are not strings are left
			// out without a message: { "a", 5, "b" } yields "a" and "b".
			const int count = (int)lua_objlen( L, -1 );
			for ( int i = 1; i <= count; i++ )
			{
				lua_rawgeti( L, -1, i );
				if ( LUA_TSTRING == lua_type( L, -1 ) ) { configuration.testDeviceIds.push_back( lua_tostring( L, -1 ) ); }
				lua_pop( L, 1 );
			}
		}
		else if ( "privacyPolicy" == key )
		{
			if ( LUA_TSTRING != type ) { logMsg( L, "ERROR: ", "options.privacyPolicy (string) expected, got: " + TypeName( L, -1 ) ); return 0; }
		}
		else
		{
			return InvalidOption( L, key );
		}
	}

	if ( ! service ) { return 0; }
	// The options were gathered in locals, so a table refused halfway has changed no setting of
	// the service. Logging and muting are set before Initialize so that they hold from its start.
	service->SetVerboseLogging( verboseLogging );
	service->SetMuted( startMuted );
	configuration.mediationProvider = AdService::kMaxMediationProvider;
	std::weak_ptr< AdState* > alive = sState->alive;
	// The callback keeps only a weak link to the state: it neither prolongs the state's life nor
	// touches it once the link is gone. The event goes out through one delegate only, since all
	// three hold the same listener and it would otherwise arrive three times.
	service->Initialize( configuration, [alive]()
	{
		std::shared_ptr< AdState* > link = alive.lock();
		if ( ! link || ! *link ) { return; }
		Rtt::NativeValue fields = Rtt::NativeValue::NewDictionary();
		fields.Set( "phase", Rtt::NativeValue::String( "init" ) );
		( *link )->delegates[AdState::kInterstitial]->dispatchLuaEvent( fields );
	} );
	return 0;
}

int
ApplovinLibrary::load( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovinMax.load( adType, options )", true, library ) ) { return 0; }
	if ( ! CountIs( L, lua_gettop( L ) < 3, "Expected 1 or 2 arguments, got " ) ) { return 0; }
	AdTypeArgument adType = ReadAdType( L );
	if ( ! adType.ok ) { return 0; }

	if ( lua_istable( L, 2 ) )
	{
		// Only a message: loading is refused further down, once the other options have been
		// checked. An empty table therefore logs this line and the later one.
		lua_getfield( L, 2, "iOSUnitId" );
		if ( lua_isnil( L, -1 ) ) { logMsg( L, "ERROR: ", "iOSUnitId expected, ads won't load without it" ); }
		lua_pop( L, 1 );
	}

	bool hasUnit = false, hasSize = false;
	std::string unit, bannerSize;
	if ( lua_istable( L, 2 ) )
	{
		for ( lua_pushnil( L ); lua_next( L, 2 ); lua_pop( L, 1 ) )
		{
			if ( ! StringKey( L ) ) { return 0; }
			const std::string key = lua_tostring( L, -2 );
			if ( "bannerSize" == key || "iOSUnitId" == key )
			{
				if ( LUA_TSTRING != lua_type( L, -1 ) )
				{
					logMsg( L, "ERROR: ", "options." + key + " (string) expected, got: " + TypeName( L, -1 ) );
					return 0;
				}
				( "bannerSize" == key ? hasSize : hasUnit ) = true;
				( "bannerSize" == key ? bannerSize : unit ) = lua_tostring( L, -1 );
			}
			else if ( "androidUnitId" != key )
			{
				return InvalidOption( L, key );
			}
		}
	}
	else if ( ! lua_isnoneornil( L, 2 ) )
	{
		logMsg( L, "ERROR: ", "options (table) expected, got " + TypeName( L, 2 ) );
		return 0;
	}

	// After this check an ad type that is neither "rewardedVideo" nor "interstitial" can only be
	// "banner", which the last branch below relies on.
	if ( ! CheckChoices( L, adType, hasSize, bannerSize, kBannerSizes, "Invalid banner size '", "'" ) ) { return 0; }
	if ( ! hasUnit )
	{
		logMsg( L, "ERROR: ", "iOSUnitId is param is required in options table but found nil" );
		return 0;
	}
	AdService* service = library->fService;
	if ( ! service ) { return 0; }

	AdState& state = *sState;
	if ( "rewardedVideo" == adType.type )
	{
		// The rewarded ad is made at the first load and reused by later ones, so the unit given
		// first stays in use. An interstitial, by contrast, is made anew with the unit of each
		// call.
		if ( ! state.userRewardedVideo )
		{
			std::shared_ptr< FullscreenAd > ad = service->SharedRewarded( unit );
			ad->SetDelegate( Delegate( AdState::kRewarded ) );
			ad->SetRevenueDelegate( Delegate( AdState::kRewarded ) );
			state.userRewardedVideo = ad;
		}
		// A new status forgets what an earlier load reported. It is put in place before Load
		// starts, because replacing it afterwards could throw away a result recorded in the
		// meantime.
		state.status[AdState::kRewarded].reset( new LumoraApplovinAdStatus );
		state.userRewardedVideo->Load();
	}
	else if ( "interstitial" == adType.type )
	{
		std::shared_ptr< FullscreenAd > ad = service->NewInterstitial( unit );
		ad->SetDelegate( Delegate( AdState::kInterstitial ) );
		ad->SetRevenueDelegate( Delegate( AdState::kInterstitial ) );
		state.userInterstitial = ad;
		state.status[AdState::kInterstitial].reset( new LumoraApplovinAdStatus );
		ad->Load();
	}
	else
	{
		BuildBanner( *library, unit, hasSize ? bannerSize : std::string( "standard" ) );
		state.status[AdState::kBanner].reset( new LumoraApplovinAdStatus );
		state.userBanner->Load();
	}
	return 0;
}

// Makes the banner's view and container, hidden, and puts them in the state in place of the
// previous pair. The caller must have checked that the service is not null. For a host view 400
// wide, "standard" gives 400 x 50, "leader" 400 x 90 and "mrec" 320 x 250, while "adaptive" is 400
// wide with the height the service answers.
void
ApplovinLibrary::BuildBanner( ApplovinLibrary& library, const std::string& unit, const std::string& size )
{
	AdState& state = *sState;
	AdService& service = *library.fService;
	// Must come before the state's pointers are replaced below: it finds the old container through
	// them.
	RemoveBannerViews( state );

	const double W = service.GetHostView().width;
	AdFormat format = AdFormat::kBanner;
	double width = W, height = 50.0;
	bool adaptive = false;
	if ( "leader" == size ) { format = AdFormat::kLeader; height = 90.0; }
	else if ( "mrec" == size ) { format = AdFormat::kMrec; width = 320.0; height = 250.0; }
	else if ( "adaptive" == size )
	{
		adaptive = true;
		height = service.AdaptiveBannerHeight( W );
		service.Log( "[ApplovinMax] Adaptive banner size: " + Number( width ) + "x" + Number( height ) );
	}

	std::shared_ptr< BannerContainer > container = std::make_shared< BannerContainer >();
	// Parked wholly above the view until show places it: with a height of 50 the top is at -100
	// and the lower edge at -50.
	container->frame = { 0.0, -2.0 * height, width, height };
	container->clipsToBounds = false;
	container->hidden = true;

	std::shared_ptr< AdView > view = service.NewAdView( unit, format, adaptive );
	view->frame = { 0.0, 0.0, width, height };
	view->autoresizingMask = 18; // flexible width and height
	view->SetDelegate( Delegate( AdState::kBanner ) );
	view->SetRevenueDelegate( Delegate( AdState::kBanner ) );
	view->container = container;
	// The container joins the host view while still hidden, so show only has to place and uncover
	// it. The raised order puts it in front of containers added before.
	container->inHostView = true;
	container->order = ++sFrontOrder;

	state.userBanner = view;
	state.userBannerContainer = container;
	service.ViewsChanged();
}

// Full-screen ads are asked directly whether they are ready, while the banner's answer comes from
// its status record. An ad that was not loaded yet gives false; a refused call returns no value at
// all, which Lua reads as nil.
int
ApplovinLibrary::isLoaded( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.isLoaded( adType )", true, library ) ) { return 0; }
	if ( ! CountIs( L, lua_gettop( L ) < 2, "Expected 1 argument, got " ) ) { return 0; }
	AdTypeArgument adType = ReadAdType( L );
	if ( ! adType.ok || ! CheckAdType( L, adType ) ) { return 0; }

	const AdState& state = *sState;
	bool loaded = false;
	if ( "rewardedVideo" == adType.type ) { loaded = state.userRewardedVideo && state.userRewardedVideo->IsReady(); }
	else if ( "interstitial" == adType.type ) { loaded = state.userInterstitial && state.userInterstitial->IsReady(); }
	else { loaded = state.status[AdState::kBanner] && state.status[AdState::kBanner]->isLoaded; }
	lua_pushboolean( L, loaded );
	return 1;
}

int
ApplovinLibrary::show( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.show( adType [, options] )", true, library ) ) { return 0; }
	if ( ! CountIs( L, lua_gettop( L ) < 3, "Expected 1 or 2 arguments, got " ) ) { return 0; }
	AdTypeArgument adType = ReadAdType( L );
	if ( ! adType.ok ) { return 0; }

	bool hasPlacement = false, hasAlignment = false, safeArea = true;
	std::string placement, alignment;
	double offset = 0.0;
	// A plain string as second argument is short for the placement: show( "interstitial", "shop" )
	// equals show( "interstitial", { placement = "shop" } ).
	if ( LUA_TSTRING == lua_type( L, 2 ) )
	{
		hasPlacement = true;
		placement = lua_tostring( L, 2 );
	}
	else if ( lua_istable( L, 2 ) )
	{
		for ( lua_pushnil( L ); lua_next( L, 2 ); lua_pop( L, 1 ) )
		{
			if ( ! StringKey( L ) ) { return 0; }
			const std::string key = lua_tostring( L, -2 );
			const int type = lua_type( L, -1 );
			if ( "placement" == key )
			{
				if ( LUA_TSTRING != type ) { logMsg( L, "ERROR: ", "options.placement (string) expected, got: " + TypeName( L, -1 ) ); return 0; }
				hasPlacement = true;
				placement = lua_tostring( L, -1 );
			}
			else if ( "y" == key )
			{
				// The Lua type decides what y means: a string names an alignment, checked after
				// the loop, and a number is an offset in content units, where 0 counts as none.
				// The test is on the type, so the string "20" is taken as an alignment name and
				// refused for a banner.
				if ( LUA_TSTRING == type ) { hasAlignment = true; alignment = lua_tostring( L, -1 ); }
				else if ( LUA_TNUMBER == type ) { offset = lua_tonumber( L, -1 ); }
				else { logMsg( L, "ERROR: ", "options.y (string or number) expected, got: " + TypeName( L, -1 ) ); return 0; }
			}
			else if ( "safeArea" == key )
			{
				if ( LUA_TBOOLEAN != type ) { logMsg( L, "ERROR: ", "options.safeArea (boolean) expected, got: " + TypeName( L, -1 ) ); return 0; }
				safeArea = lua_toboolean( L, -1 );
			}
			else
			{
				return InvalidOption( L, key );
			}
		}
	}
	else if ( ! lua_isnoneornil( L, 2 ) )
	{
		logMsg( L, "ERROR: ", "options (table) expected, got: " + TypeName( L, 2 ) );
		return 0;
	}

	if ( ! CheckChoices( L, adType, hasAlignment, alignment, kBannerAlignments, "y '", "' invalid" ) ) { return 0; }

	AdState& state = *sState;
	// Null stands for no placement, which differs from an empty one. It points to a local string,
	// so it is good only for the duration of the Show call.
	const std::string* where = hasPlacement ? &placement : nullptr;
	if ( "rewardedVideo" == adType.type || "interstitial" == adType.type )
	{
		const bool rewarded = "rewardedVideo" == adType.type;
		const AdState::Type type = rewarded ? AdState::kRewarded : AdState::kInterstitial;
		const LumoraApplovinAdStatus* status = state.status[type].get();
		const std::shared_ptr< FullscreenAd >& ad = rewarded ? state.userRewardedVideo : state.userInterstitial;
		if ( ! status || ! status->ad || ! status->isLoaded || ! ad )
		{
			logMsg( L, "ERROR: ", rewarded ? "Rewarded video not loaded" : "Interstitial not loaded" );
			return 0;
		}
		if ( rewarded ) { ad->SetDelegate( Delegate( AdState::kRewarded ) ); }
		ad->Show( where );
		return 0;
	}

	LumoraApplovinAdStatus* status = state.status[AdState::kBanner].get();
	// A visible banner passes this test even when it is not marked as loaded, so that it gets the
	// more exact message below.
	if ( ! status || ! status->ad || ! ( status->bannerIsVisible || status->isLoaded ) || ! state.userBanner )
	{
		logMsg( L, "ERROR: ", "Banner not loaded" );
		return 0;
	}
	if ( status->bannerIsVisible )
	{
		logMsg( L, "ERROR: ", "Banner already visable" );
		return 0;
	}

	AdService& service = *library->fService;
	AdView& view = *state.userBanner;
	std::shared_ptr< BannerContainer > container = state.userBannerContainer;
	const HostViewGeometry host = service.GetHostView();
	BannerPlacementInput input;
	input.viewWidth = host.width;
	input.viewHeight = host.height;
	// Without a container the height is 0, for which PlaceBanner uses 50.
	input.containerHeight = container ? container->frame.height : 0.0;
	input.safeTop = host.safeTop;
	input.safeBottom = host.safeBottom;
	if ( hasAlignment )
	{
		// Only a string ad type can lead here, so CheckChoices has vetted the alignment and the
		// last case can only be "bottom".
		input.alignment = "top" == alignment ? BannerAlignment::kTop
			: "center" == alignment ? BannerAlignment::kCenter : BannerAlignment::kBottom;
	}
	input.offset = offset;
	input.safeArea = safeArea;
	input.contentToViewY = [&service]( double y ) { return service.ContentToViewY( y ); };
	const BannerPlacement placed = PlaceBanner( input );
	// One warning for each correction, at most two. The second comes when the banner is taller
	// than the view: with a view of 40 and a banner of 50, offset 5 is first moved to -10, then to
	// 0.
	for ( int i = 0; i < placed.offScreenWarnings; i++ )
	{
		logMsg( L, "WARNING: ", "Banner y position off screen. Adjusting position." );
	}
	if ( ! hasAlignment && 0.0 != offset )
	{
		service.Log( "[ApplovinMax] SHOW numeric: lumoraY=" + Number( offset ) + " -> uikitY=" + Number( placed.convertedY )
			+ " -> bannerY=" + Number( placed.y ) );
	}

	if ( container )
	{
		// The container's frame is in the host view's points, while the ad view's is relative to
		// the container, hence its origin of 0, 0.
		container->frame = { 0.0, placed.y, placed.width, placed.height };
		container->order = ++sFrontOrder;
		container->hidden = false;
		view.frame = { 0.0, 0.0, placed.width, placed.height };
	}
	view.StartAutoRefresh();
	view.hidden = false;
	// Set before the service is told and the event dispatched, so that both happen with the banner
	// already marked as visible; a further show is then refused until hide has cleared the status.
	status->bannerIsVisible = true;
	service.ViewsChanged();

	service.Log( "[ApplovinMax] SHOW yAlign: " + ( hasAlignment ? alignment : std::string( "NULL" ) ) + ", yOffset: "
		+ Number( offset ) + ", useSafeArea: " + ( safeArea ? "1" : "0" ) );
	service.Log( "[ApplovinMax] SHOW bannerY: " + Number( placed.y ) + ", safeTop: " + Number( host.safeTop )
		+ ", safeBottom: " + Number( host.safeBottom ) );
	service.Log( "[ApplovinMax] SHOW orientedHeight: " + Number( host.height ) + ", bannerHeight: " + Number( placed.height )
		+ ", bannerWidth: " + Number( host.width ) );
	if ( container )
	{
		service.Log( "[ApplovinMax] SHOW container.frame: " + RectText( container->frame ) );
		service.Log( std::string( "[ApplovinMax] SHOW container.hidden: " ) + ( container->hidden ? "1" : "0" )
			+ ", container.superview: " + ( container->inHostView ? "<host view>" : "(null)" ) );
	}
	service.Log( "[ApplovinMax] SHOW bannerAd.frame: " + RectText( view.frame ) + ", bannerAd.hidden: " + ( view.hidden ? "1" : "0" ) );

	if ( hasPlacement )
	{
		view.placement = placement;
		view.hasPlacement = true;
	}
	Delegate( AdState::kBanner )->dispatchLuaEvent( BannerEvent( "displayed" ) );
	return 0;
}

int
ApplovinLibrary::hide( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.hide( adType )", true, library ) ) { return 0; }
	if ( ! CountIs( L, 1 == lua_gettop( L ), "Expected 1 argument, got " ) ) { return 0; }
	if ( LUA_TSTRING != lua_type( L, 1 ) )
	{
		logMsg( L, "ERROR: ", "adType (string) expected, got: " + TypeName( L, 1 ) );
		return 0;
	}
	const std::string adType = lua_tostring( L, 1 );
	// A full-screen ad has no hiding through this function, so the other valid ad types are
	// refused just like unknown names.
	if ( "banner" != adType )
	{
		logMsg( L, "ERROR: ", Quoted( "Invalid adType '", adType, "'. Only banners can be hidden" ) );
		return 0;
	}
	AdState& state = *sState;
	const LumoraApplovinAdStatus* status = state.status[AdState::kBanner].get();
	if ( ! status || ! status->ad || ! ( status->bannerIsVisible || status->isLoaded ) )
	{
		logMsg( L, "ERROR: ", "Banner not loaded" );
		return 0;
	}
	// The event goes out while the status and the banner still exist. The views are removed next,
	// since that needs the container pointer, and only then are the pointers dropped. Afterwards
	// isLoaded answers false and show reports "Banner not loaded" until the next load.
	Delegate( AdState::kBanner )->dispatchLuaEvent( BannerEvent( "hidden" ) );
	RemoveBannerViews( state );
	state.status[AdState::kBanner].reset();
	state.userBanner.reset();
	state.userBannerContainer.reset();
	if ( library->fService ) { library->fService->ViewsChanged(); }
	return 0;
}

int
ApplovinLibrary::setUserDetails( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.setUserDetails( options )", true, library ) ) { return 0; }
	if ( ! CountIs( L, 1 == lua_gettop( L ), "Expected 1 argument, got " ) ) { return 0; }
	if ( ! lua_istable( L, 1 ) )
	{
		logMsg( L, "ERROR: ", "options (table) expected, got " + TypeName( L, 1 ) );
		return 0;
	}
	bool hasUserId = false;
	std::string userId;
	for ( lua_pushnil( L ); lua_next( L, 1 ); lua_pop( L, 1 ) )
	{
		if ( ! StringKey( L ) ) { return 0; }
		const std::string key = lua_tostring( L, -2 );
		if ( "userId" != key )
		{
			return InvalidOption( L, key );
		}
		if ( LUA_TSTRING != lua_type( L, -1 ) )
		{
			logMsg( L, "ERROR: ", "options.userId (string) expected, got: " + TypeName( L, -1 ) );
			return 0;
		}
		hasUserId = true;
		userId = lua_tostring( L, -1 );
	}
	// Applied after the whole table was read, so an unknown key beside a valid userId leaves the
	// identifier unchanged. An empty table is accepted and does nothing.
	if ( hasUserId && library->fService ) { library->fService->SetUserIdentifier( userId ); }
	return 0;
}

namespace
{

// The checks of the functions that take one boolean; answers whether the value is valid.
bool
OneBoolean( lua_State* L, const char* name )
{
	// Insists on exactly one argument and on a real boolean. Lua's own truth rule would take 0 or
	// "false" as true, which must not pass for a user's consent.
	if ( ! CountIs( L, 1 == lua_gettop( L ), "Expected 1 argument, got " ) ) { return false; }
	if ( LUA_TBOOLEAN != lua_type( L, 1 ) )
	{
		ApplovinLibrary::logMsg( L, "ERROR: ", std::string( name ) + " (bool) expected, got " + TypeName( L, 1 ) );
		return false;
	}
	return true;
}

} // namespace

int
ApplovinLibrary::setHasUserConsent( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.setHasUserConsent( bool )", true, library ) ) { return 0; }
	// OneBoolean runs first, so a bad argument is logged even when there is no service to receive
	// the value.
	if ( OneBoolean( L, "hasUserConsent" ) && library->fService ) { library->fService->SetHasUserConsent( lua_toboolean( L, 1 ) ); }
	return 0;
}

int
ApplovinLibrary::setIsAgeRestrictedUser( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.setIsAgeRestrictedUser( bool )", true, library ) ) { return 0; }
	if ( OneBoolean( L, "isAgeRestrictedUser" ) && library->fService ) { library->fService->SetIsAgeRestrictedUser( lua_toboolean( L, 1 ) ); }
	return 0;
}

int
ApplovinLibrary::showDebugger( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.showDebugger()", true, library ) ) { return 0; }
	// Takes no arguments and does not count them, so extra ones are ignored.
	if ( library->fService ) { library->fService->ShowMediationDebugger(); }
	return 0;
}

int
ApplovinLibrary::setCreativeDebuggerEnabled( lua_State* L )
{
	ApplovinLibrary* library = nullptr;
	if ( ! Enter( L, "applovin.setCreativeDebuggerEnabled( bool )", true, library ) ) { return 0; }
	if ( OneBoolean( L, "setCreativeDebuggerEnabled" ) && library->fService )
	{
		// Reached only after OneBoolean has confirmed a boolean, so lua_toboolean returns the
		// value given and does not judge some other type by truth.
		library->fService->SetCreativeDebuggerEnabled( lua_toboolean( L, 1 ) );
	}
	return 0;
}

} // namespace Applovin
} // namespace Lumora

// Found by the plug-in loader's search of the executable for require "plugin.applovinMax".
LUMORA_API int
luaopen_plugin_applovinMax( lua_State* L )
{
	// The function's name follows Lua's rule for C modules: "luaopen_" and the module name with
	// its dots turned into underscores. Renaming the module means changing this name and
	// kModuleName together.
	return Lumora::Applovin::ApplovinLibrary::Open( L );
}
