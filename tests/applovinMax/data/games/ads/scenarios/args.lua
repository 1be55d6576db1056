-- Argument checks, each with its message, and the forms of the ad type: true loads a
-- rewarded video, nil and false an interstitial, and show() with no argument shows the
-- interstitial.
local ads = require "plugin.applovinMax"
local services = require "lumora.services"
local describe = require "describe"

local interstitialLoads = 0
local function listener( event )
	print( "event", describe( event ) )
	if event.phase == "loaded" and event.type == "interstitial" then
		interstitialLoads = interstitialLoads + 1
		if interstitialLoads == 1 then
			ads.load( false, { iOSUnitId = "inter-unit" } )
		else
			print( "isLoaded(true)", ads.isLoaded( true ), "isLoaded()", ads.isLoaded() )
			ads.show()
		end
	end
end

ads.init( listener, { startMuted = false, testMode = true, testDeviceIds = { "device-a", 7, "device-b" } } )
print( "state", describe( services.state( "ads" ) ) )

ads.load( "interstitial", { iOSUnitId = "inter-unit" }, 3 )
ads.load( "banner" )
ads.load( "banner", {} )
ads.load( "banner", { iOSUnitId = "banner-unit", bannerSize = "huge" } )
print( "isLoaded('foo') answers", select( "#", ads.isLoaded( "foo" ) ) )
print( "isLoaded('banner')", ads.isLoaded( "banner" ) )
print( "isLoaded with two arguments answers", select( "#", ads.isLoaded( "banner", 2 ) ) )
ads.hide( "interstitial" )
ads.hide( "foo" )
ads.hide( 3 )
ads.hide()
ads.load( {}, { iOSUnitId = "u" } )
ads.load( "video", { iOSUnitId = "u" } )
ads.load( "interstitial", { iOSUnitId = 5 } )
ads.load( "interstitial", { bannerSize = true, iOSUnitId = "u" } )
ads.load( "interstitial", { "x" } )
ads.load( "interstitial", "x" )
ads.load( "interstitial", { iOSUnitId = "u", extra = 1 } )
ads.load( "100%s%d", { iOSUnitId = "u" } )
ads.show( "banner", { y = "middle" } )
ads.show( "banner", { y = true } )
ads.show( "banner", { safeArea = "yes" } )
ads.show( "banner", { placement = 1 } )
ads.show( "banner", { where = 1 } )
ads.show( "banner", 5 )
ads.show( "banner", {}, 3 )
ads.show( "interstitial" )
ads.show( true )
ads.show( "banner" )
ads.setUserDetails( { name = "x" } )
ads.setUserDetails( { userId = 1 } )
ads.setUserDetails( "x" )
ads.setUserDetails()
ads.setHasUserConsent( "yes" )
ads.setIsAgeRestrictedUser( 1 )
ads.setCreativeDebuggerEnabled()
ads.setCreativeDebuggerEnabled( {} )
ads.init( listener, {} )

ads.load( true, { iOSUnitId = "reward-unit", androidUnitId = 42 } )
ads.load( nil, { iOSUnitId = "inter-unit" } )
