-- A game that ends in the frame of its requests: their answers are never delivered. Run
-- with the script "exit.jsonl", the run ends at frame 3 and the requests come from the
-- game's "applicationExit" listener; run without it, the game calls os.exit at once after
-- its requests at frame 10.
local att = require "plugin.att"

local function requests( when )
	att.request( function( e ) print( "never: " .. e.status ) end )
	att.request( { att = function() print( "never either" ) end } )
	print( "requests " .. when )
end

Runtime:addEventListener( "system", function( e )
	if e.type == "applicationExit" then requests( "at applicationExit" ) end
end )
timer.performWithDelay( 300, function()
	requests( "before os.exit" )
	os.exit()
end )
