-- Two notifications fall due while the game is suspended: in a window they are shown on
-- the desktop, and opening one brings the game back. They are scheduled as the game is
-- suspended, so how long the window takes to start changes nothing.
local notifications = require "plugin.notifications.v2"
local scheduled = false
Runtime:addEventListener( "notification", function( event )
	print( "notification", event.type, event.applicationState, event.alert )
end )
Runtime:addEventListener( "system", function( event )
	print( "system", event.type )
	if event.type == "applicationSuspend" and not scheduled then
		scheduled = true
		notifications.scheduleNotification( 0.3, { alert = "first" } )
		notifications.scheduleNotification( 0.6, { alert = "second" } )
	end
	if event.type == "applicationExit" then
		-- The notification library belongs to the helper process: the game's never maps it.
		local f = assert( io.open( "/proc/self/maps", "r" ) )
		local maps = f:read( "*a" )
		f:close()
		print( "notification library in the game:", maps:find( "libnotify", 1, true ) ~= nil
			or maps:find( "liblumora_notify", 1, true ) ~= nil )
	end
end )
