-- The library collected while its events are on their way: a banner's "displayed" event
-- queued just before the collection and a load still running are dropped; a later require
-- opens a fresh library, which needs init again.
local describe = require "describe"

local ads = require "plugin.applovinMax"
local function listener( event ) print( "event", describe( event ) ) end
ads.init( listener, {} )
ads.load( "banner", { iOSUnitId = "banner-unit" } )

local frame = 0
local function step()
	frame = frame + 1
	if frame == 20 then
		print( "banner loaded", ads.isLoaded( "banner" ) )
		ads.show( "banner", { y = "top" } )
		ads.load( "interstitial", { iOSUnitId = "inter-unit" } )
		-- Every reference to the library goes, then the collector runs.
		ads = nil
		package.loaded["plugin.applovinMax"] = nil
		plugin.applovinMax = nil
		collectgarbage( "collect" )
		collectgarbage( "collect" )
		print( "library collected" )
	elseif frame == 40 then
		local again = require "plugin.applovinMax"
		print( "reopened, isLoaded answers", select( "#", again.isLoaded( "banner" ) ) )
		again.init( function( event ) print( "second listener", describe( event ) ) end, {} )
		again.load( "interstitial", { iOSUnitId = "inter-unit" } )
	end
end
Runtime:addEventListener( "enterFrame", step )
