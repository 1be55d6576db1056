-- Notifications that fall due while the game is suspended, and across runs.
local describe = require "describe"
local notifications = require "plugin.notifications.v2"
local services = require "lumora.services"
Runtime:addEventListener( "notification", function( event )
	print( string.format( "%.0f ms", system.getTimer() ), describe( event ) )
end )
Runtime:addEventListener( "system", function( event ) print( "system", event.type ) end )

local state = services.state( "notifications" )
local marker = system.pathForFile( "scheduled.txt", system.DocumentsDirectory )
local f = io.open( marker, "r" )
if f then
	f:close()
	print( "restored", #( state.scheduled or {} ) )
	for _, d in ipairs( state.delivered or {} ) do
		print( "delivered", d.how, d.type, d.notification and d.notification.alertBody )
	end
else
	notifications.scheduleNotification( 1, { alert = "while away", badge = 2 } )
	notifications.scheduleNotification( 6, { alert = "next run" } )
	f = io.open( marker, "w" )
	f:write( "yes" )
	f:close()
end
timer.performWithDelay( 1900, function()
	print( "badge", native.getProperty( "applicationIconBadgeNumber" ) )
end )
