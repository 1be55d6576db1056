-- Gyroscope events at the configured interval with the sensor's own time between samples:
-- 10 a second at 60 frames a second, then 20 a second; none once the listener is gone, and
-- a new listener starts polling afresh.
-- The frame in progress, numbered as the input script numbers them (the script's events of
-- a frame arrive before its enterFrame).
local frame = 1

local function n( v )
	local s = string.format( "%.3f", v )
	if s == "-0.000" then s = "0.000" end
	return s
end

print( "gyroscope available " .. tostring( system.hasEventSource( "gyroscope" ) ) )
system.setGyroscopeInterval( 10 )

local function onGyroscope( e )
	print( string.format( "frame %d rotation %s %s %s dt %s", frame, n( e.xRotation ), n( e.yRotation ), n( e.zRotation ),
		n( e.deltaTime ) ) )
end
Runtime:addEventListener( "gyroscope", onGyroscope )

Runtime:addEventListener( "enterFrame", function()
	if frame == 30 then
		system.setGyroscopeInterval( 20 )
		print( "interval 20" )
	elseif frame == 45 then
		Runtime:removeEventListener( "gyroscope", onGyroscope )
		print( "listener removed" )
	elseif frame == 52 then
		-- Polling starts again: its first poll gives no event.
		Runtime:addEventListener( "gyroscope", onGyroscope )
		print( "listener added" )
	end
	frame = frame + 1
end )
