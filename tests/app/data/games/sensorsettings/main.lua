-- Which sensors the machine has and whether the user lets the game know its location, as
-- the sensor settings file says: the game listens for every sensor, is fed samples of
-- each, and prints what reaches it. At frame 12 it listens for locations afresh.
-- The frame in progress, numbered as the input script numbers them (the script's events of
-- a frame arrive before its enterFrame).
local frame = 1

print( "gyroscope available " .. tostring( system.hasEventSource( "gyroscope" ) ) )
print( "heading available " .. tostring( system.hasEventSource( "heading" ) ) )
system.setGyroscopeInterval( 10 )

local function onGyroscope( e )
	print( string.format( "frame %d rotation %.3f dt %.3f", frame, e.xRotation, e.deltaTime ) )
end
local function onLocation( e )
	if e.errorCode then
		print( string.format( "frame %d location error %d %s", frame, e.errorCode, e.errorMessage ) )
	else
		print( string.format( "frame %d location %.4f %.4f", frame, e.latitude, e.longitude ) )
	end
end
local function onHeading( e )
	print( string.format( "frame %d heading %.1f %.1f", frame, e.geographic, e.magnetic ) )
end

Runtime:addEventListener( "gyroscope", onGyroscope )
Runtime:addEventListener( "location", onLocation )
Runtime:addEventListener( "heading", onHeading )

Runtime:addEventListener( "enterFrame", function()
	if frame == 12 then
		Runtime:removeEventListener( "location", onLocation )
		Runtime:addEventListener( "location", onLocation )
		print( "location listener added again" )
	end
	frame = frame + 1
end )
