-- The banner on a 320 x 480 view: shown at the bottom, the centre, a numeric y far below the
-- view, a negative y, then as a leaderboard at the top and a medium rectangle in the centre
-- (whose unit refreshes while it is on screen).
-- Each placement is captured while it shows (frames 20, 50, 80, 110, 140 and 170).
local ads = require "plugin.applovinMax"
local describe = require "describe"
local services = require "lumora.services"

display.setDefault( "background", 0, 0, 0 )
local function listener( event ) print( "event", describe( event ) ) end
ads.init( listener, { startMuted = true, verboseLogging = true } )
print( "state", describe( services.state( "ads" ) ) )

local steps = {
	[1] = function() ads.load( "banner", { iOSUnitId = "banner-unit" } ) end,
	[15] = function()
		ads.show( "banner", { y = "bottom", safeArea = false } )
		ads.show( "banner", { y = "bottom", safeArea = false } )
	end,
	[25] = function()
		ads.hide( "banner" )
		ads.show( "banner", { y = "bottom" } )
		ads.load( "banner", { iOSUnitId = "banner-unit" } )
	end,
	[45] = function() ads.show( "banner", { y = "center" } ) end,
	[55] = function() ads.hide( "banner" ); ads.load( "banner", { iOSUnitId = "banner-unit" } ) end,
	[75] = function() ads.show( "banner", { y = 2000 } ) end,
	[85] = function() ads.hide( "banner" ); ads.load( "banner", { iOSUnitId = "banner-unit" } ) end,
	[105] = function() ads.show( "banner", { y = -100 } ) end,
	[115] = function() ads.hide( "banner" ); ads.load( "banner", { iOSUnitId = "banner-unit", bannerSize = "leader" } ) end,
	[135] = function() ads.show( "banner", { y = "top", placement = "menu" } ) end,
	[145] = function() ads.hide( "banner" ); ads.load( "banner", { iOSUnitId = "mrec-unit", bannerSize = "mrec" } ) end,
	[165] = function() ads.show( "banner", { y = "center", placement = "mrec-place" } ); ads.show( "banner", "again" ) end,
}
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if steps[frame] then
		print( "frame", frame )
		steps[frame]()
	end
end )
