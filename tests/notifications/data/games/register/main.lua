-- Registering for remote notifications: the token event, the token, the options' checks,
-- the configuration's notification types and what is left of the configuration.
local notifications = require "plugin.notifications.v2"
print( "before", notifications.getDeviceToken(), notifications.areNotificationsEnabled() )
Runtime:addEventListener( "notification", function( event )
	local token = event.token
	print( "event", event.type, event.applicationState, token and #token, token and token:match( "^[0-9a-f]*$" ) ~= nil, event.error )
	print( "token", notifications.getDeviceToken() == ( token or "unknown" ), notifications.getDeviceToken() )
	print( "enabled", notifications.areNotificationsEnabled() )
end )
-- A global of the game's own under the configuration's name stays as it is.
application = { kept = true }
notifications.registerForPushNotifications( { useFCM = true } )
notifications.registerForPushNotifications( { foo = 1 } )
notifications.registerForPushNotifications( { useFCM = "yes" } )
notifications.registerForPushNotifications( "x" )
notifications.registerForPushNotifications( 1, 2 )
print( "configuration", application.kept, package.loaded.config, configRuns )
print( "right after", notifications.getDeviceToken() )
notifications.subscribe( "t" )
notifications.unsubscribe( "t" )
notifications.subscribe( 5 )
notifications.unsubscribe()
print( "with an argument", notifications.getDeviceToken( 1 ) )
print( "nothing", notifications.foo )
