-- The game ends with os.exit while the library holds its listener: Lua is not closed, so the
-- library's finalizer never runs, and the run still ends with the game's status and leaves
-- nothing behind.
local ads = require "plugin.applovinMax"
ads.init( function( event ) print( "event", event.phase ) end, {} )
ads.load( "interstitial", { iOSUnitId = "unit" } )
timer.performWithDelay( 200, function()
	print( "exits" )
	os.exit( 7 )
end )
