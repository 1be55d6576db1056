-- Initialisation: init with the listener alone registers nothing, so every other function
-- refuses; init with an empty table starts the service with the settings' key and answers
-- after the call returned; a second init only warns. The settings the game gives afterwards
-- are recorded by the simulation.
local ads = require "plugin.applovinMax"
local services = require "lumora.services"
local describe = require "describe"

local function listener( event ) print( "event", describe( event ) ) end

ads.init( listener )
ads.load( "interstitial", { iOSUnitId = "unit" } )
print( "isLoaded answers", select( "#", ads.isLoaded( "interstitial" ) ) )
ads.show( "interstitial" )
ads.hide( "banner" )
ads.setUserDetails( { userId = "player" } )
ads.setHasUserConsent( true )
ads.setIsAgeRestrictedUser( true )
ads.showDebugger()
ads.setCreativeDebuggerEnabled( true )
print( "state before init", describe( services.state( "ads" ) or {} ) )

ads.init( listener, {} )
print( "init returned" )

timer.performWithDelay( 500, function()
	print( "state after init", describe( services.state( "ads" ) ) )
	ads.init( listener, {} )
	ads.setUserDetails( { userId = "player 100%s" } )
	ads.setHasUserConsent( false )
	ads.setIsAgeRestrictedUser( true )
	ads.setCreativeDebuggerEnabled( true )
	ads.showDebugger()
	print( "state after settings", describe( services.state( "ads" ) ) )
end )
