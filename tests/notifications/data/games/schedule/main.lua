-- Scheduling and cancelling local notifications on the service clock, the badge through
-- the native property, and the system library's functions on the same notifications.
local describe = require "describe"
local notifications = require "plugin.notifications.v2"
local services = require "lumora.services"
local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )
Runtime:addEventListener( "notification", function( event )
	print( "frame " .. frame, string.format( "%.0f ms", system.getTimer() ), describe( event ) )
end )

local function scheduled()
	local list = services.state( "notifications" ).scheduled or {}
	for i, s in ipairs( list ) do
		print( "scheduled", i, os.date( "!%Y-%m-%d %H:%M:%S", s.fireDate ), s.alertBody, s.applicationIconBadgeNumber )
	end
	return #list
end

local n = notifications.scheduleNotification( 2, { alert = "hi", badge = 3, custom = { a = 1 } } )
print( "object", type( n ), getmetatable( n ) ~= nil )
local cancelled = notifications.scheduleNotification( 1, { alert = "never" } )
notifications.cancelNotification( cancelled )
notifications.scheduleNotification( 3 )
notifications.scheduleNotification( { year = 2030, month = 13, day = 20, hour = 6, min = 30 } )
notifications.scheduleNotification( { year = 2031, month = 2, day = 1 } )
print( "count", scheduled() )

print( pcall( notifications.scheduleNotification, "soon" ) )
print( "three", notifications.scheduleNotification( 1, {}, 3 ) )
print( "none", notifications.scheduleNotification() )
print( "string", notifications.cancelNotification( "x" ) )
print( pcall( notifications.cancelNotification, nil ) )
print( pcall( notifications.cancelNotification, io.stdout ) )
notifications.cancelNotification( n, n )
print( "count", scheduled() )

timer.performWithDelay( 3500, function()
	native.setProperty( "applicationIconBadgeNumber", 4 )
	print( "badge", native.getProperty( "applicationIconBadgeNumber" ) )
	notifications.cancelNotification()
	print( "badge", native.getProperty( "applicationIconBadgeNumber" ), "count", scheduled() )
	local s = system.scheduleNotification( 10, { alert = "legacy" } )
	print( "system", type( s ), scheduled() )
	system.cancelNotification( s )
	print( "system cancelled", scheduled() )
	native.setProperty( "applicationIconBadgeNumber", 7 )
	system.scheduleNotification( 20 )
	system.cancelNotification()
	print( "badge", native.getProperty( "applicationIconBadgeNumber" ), "count", scheduled() )
end )

-- No time at all: nothing is scheduled (it would fire at once).
print( "not a time", notifications.scheduleNotification( 0 / 0 ), notifications.scheduleNotification( math.huge, { alert = "never" } ),
	notifications.scheduleNotification( -math.huge ) )
-- Nor is a date whose fields are not numbers (it would fall back to today and fire at once).
print( "not a date", notifications.scheduleNotification( { year = 0 / 0, month = 1, day = 2 } ),
	notifications.scheduleNotification( { year = "2030", month = 1, day = 2 }, { alert = "never" } ) )
print( "count", scheduled() )
