-- Remote payloads of three styles while the game runs (and one posted by the control
-- module), and one while it is suspended, delivered once the shown notification is opened.
local describe = require "describe"
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
Runtime:addEventListener( "notification", function( event )
	print( "frame " .. frame, describe( event ) )
	if event.iosPayload then print( event.iosPayload ) end
	print( "badge", native.getProperty( "applicationIconBadgeNumber" ) )
end )
Runtime:addEventListener( "system", function( event ) print( "system", event.type ) end )
-- The control module posts a payload as a script line would.
require( "lumora.services" ).post( "notifications", "remote", { payload = { aps = { alert = "posted", sound = "s.caf" } } } )
