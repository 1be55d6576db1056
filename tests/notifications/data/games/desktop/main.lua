-- Two notifications fall due while the game is suspended: in a window they are shown on
-- the desktop, and opening one brings the game back.
local notifications = require "plugin.notifications.v2"
Runtime:addEventListener( "notification", function( event )
	print( "notification", event.type, event.applicationState, event.alert )
end )
Runtime:addEventListener( "system", function( event ) print( "system", event.type ) end )
notifications.scheduleNotification( 0.3, { alert = "first" } )
notifications.scheduleNotification( 0.6, { alert = "second" } )
