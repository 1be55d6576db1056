-- The launch notification among the launch arguments; nothing is dispatched for it.
local describe = require "describe"
local args = ...
print( "launch", describe( args.notification ) )
if args.notification and args.notification.iosPayload then print( args.notification.iosPayload ) end
Runtime:addEventListener( "notification", function( event ) print( "dispatched", event.type ) end )
