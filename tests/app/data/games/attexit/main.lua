-- A game that ends in the frame of its request: the queued answer is never delivered.
local att = require "plugin.att"

timer.performWithDelay( 100, function()
	att.request( function( e ) print( "never: " .. e.status ) end )
	att.request( { att = function() print( "never either" ) end } )
	print( "exiting" )
	native.requestExit()
end )
