-- Fill scripts: the interstitial unit fails three times and is retried after 2, 4 and 8
-- seconds of engine time; once it filled, the next failure is retried after 2 seconds again.
-- The banner fails once meanwhile and is retried after 2 seconds: it counts its failures
-- apart from the interstitial's. Each event is printed with the
-- engine time.
local ads = require "plugin.applovinMax"
local describe = require "describe"

local loads = 0
local function listener( event )
	print( string.format( "%6d", system.getTimer() ), describe( event ) )
	if event.phase == "loaded" and event.type == "interstitial" then
		loads = loads + 1
		if loads == 1 then
			ads.load( "interstitial", { iOSUnitId = "flaky" } )
		end
	end
end

ads.init( listener, {} )
ads.load( "interstitial", { iOSUnitId = "flaky" } )
ads.load( "banner", { iOSUnitId = "banner-unit" } )
