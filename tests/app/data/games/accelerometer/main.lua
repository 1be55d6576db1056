-- Accelerometer samples from the input script: the filtered gravity, the instant and raw
-- values, shakes and the time between samples; the listener goes and comes back.
-- The frame in progress, numbered as the input script numbers them (the script's events of
-- a frame arrive before its enterFrame).
local frame = 1

local function n( v )
	local s = string.format( "%.3f", v )
	if s == "-0.000" then s = "0.000" end
	return s
end

local function onAccelerometer( e )
	print( string.format( "frame %d gravity %s %s %s instant %s %s %s raw %s %s %s shake %s dt %s",
		frame, n( e.xGravity ), n( e.yGravity ), n( e.zGravity ), n( e.xInstant ), n( e.yInstant ), n( e.zInstant ),
		n( e.xRaw ), n( e.yRaw ), n( e.zRaw ), tostring( e.isShake ), n( e.deltaTime ) ) )
end
Runtime:addEventListener( "accelerometer", onAccelerometer )

-- Off after frame 30, on again after frame 34.
Runtime:addEventListener( "enterFrame", function()
	if frame == 30 then
		Runtime:removeEventListener( "accelerometer", onAccelerometer )
		print( "listener removed" )
	elseif frame == 34 then
		Runtime:addEventListener( "accelerometer", onAccelerometer )
		print( "listener added" )
	end
	frame = frame + 1
end )
