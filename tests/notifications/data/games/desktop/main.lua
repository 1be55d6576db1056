-- A notification is scheduled as the game is first suspended and another as it is first
-- resumed, so neither depends on how long the window takes to start or to come back. In a
-- window one falling due while the game is suspended is shown on the desktop, and opening
-- it brings the game back; one falling due while the game runs is heard at once.
local notifications = require "plugin.notifications.v2"
local suspended, resumed = false, false
Runtime:addEventListener( "notification", function( event )
	print( "notification", event.type, event.applicationState, event.alert )
	if event.alert == "second" then native.requestExit() end
end )
Runtime:addEventListener( "system", function( event )
	print( "system", event.type )
	if event.type == "applicationSuspend" and not suspended then
		suspended = true
		notifications.scheduleNotification( 0.3, { alert = "first" } )
	elseif event.type == "applicationResume" and not resumed then
		resumed = true
		notifications.scheduleNotification( 0.5, { alert = "second" } )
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
