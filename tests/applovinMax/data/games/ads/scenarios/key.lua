-- A key given as an option replaces the settings' key and neither is ever printed; an
-- invalid option leaves the service uninitialised while the listener stays registered.
-- The listener is a table: one with only an "applovinMax" field is refused, one with an
-- "adsRequest" function is the listener, called as a method with each event.
local ads = require "plugin.applovinMax"
local services = require "lumora.services"
local describe = require "describe"

ads.init( { applovinMax = function() end }, { sdkKey = "OPTION-KEY-0badc0de" } )
print( "listener after a table without adsRequest", ads.isLoaded( "interstitial" ) )

local listener = { name = "table listener" }
function listener:adsRequest( event )
	print( self.name, event.name, event.phase, event.type )
end

ads.init( listener, { sdkKey = "OPTION-KEY-0badc0de", startMuted = true, foo = 1 } )
print( "state after invalid option", describe( services.state( "ads" ) or {} ) )
ads.init( listener, { iOSSdkKey = "OTHER-KEY-feedface" } )
-- The listener stays registered: a load goes on, and its event reaches the listener.
ads.load( "interstitial", { iOSUnitId = "unit" } )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 40 then
		print( "still running, loaded", ads.isLoaded( "interstitial" ) )
	end
end )
