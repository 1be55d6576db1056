-- Location and heading events from the input script: fixes through the distance filter,
-- errors (code 0 ignored, code 1 stops location and heading events), headings, no more
-- events once the last listener is gone, and a fresh start for a new listener.
-- The frame in progress, numbered as the input script numbers them (the script's events of
-- a frame arrive before its enterFrame).
local frame = 1

local function onLocation( e )
	if e.errorCode then
		print( string.format( "frame %d location error %d %s", frame, e.errorCode, e.errorMessage ) )
	else
		print( string.format( "frame %d location %.4f %.4f altitude %.1f accuracy %.1f speed %.1f direction %.1f time %.1f",
			frame, e.latitude, e.longitude, e.altitude, e.accuracy, e.speed, e.direction, e.time ) )
	end
end
local function onHeading( e )
	print( string.format( "frame %d heading %.1f %.1f", frame, e.geographic, e.magnetic ) )
end
local function second( e )
	print( string.format( "frame %d second heading listener", frame ) )
end

system.setLocationThreshold( 100 )
Runtime:addEventListener( "location", onLocation )
Runtime:addEventListener( "heading", onHeading )
Runtime:addEventListener( "heading", second )

Runtime:addEventListener( "enterFrame", function()
	if frame == 10 then
		Runtime:removeEventListener( "heading", second )
		print( "second heading listener removed" )
	elseif frame == 20 then
		Runtime:removeEventListener( "location", onLocation )
		Runtime:addEventListener( "location", onLocation )
		print( "location listener added again" )
	elseif frame == 25 then
		Runtime:removeEventListener( "heading", onHeading )
		Runtime:removeEventListener( "location", onLocation )
		print( "listeners removed" )
	elseif frame == 28 then
		-- The service starts afresh: a fix where the last one was passes the filter.
		Runtime:addEventListener( "location", onLocation )
		print( "location listener added" )
	end
	frame = frame + 1
end )
