-- A key given as an option replaces the settings' key and neither is ever printed; an
-- invalid option leaves the service uninitialised while the listener stays registered; the
-- listener is a table with an "applovinMax" function but no "adsRequest" one, so each event
-- is reported as an error and the run goes on.
local ads = require "plugin.applovinMax"
local services = require "lumora.services"
local describe = require "describe"

local listener = { applovinMax = function() end }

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
