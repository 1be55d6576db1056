-- Multi-touch on: two fingers that change in one message give one record each (their own
-- start and id; ids numbered as first seen) and, when they moved, one drag measured from
-- the first finger's start. Touches while the view is inhibited are dropped. Each line
-- starts with the frames run so far, so the events of one message share it.
system.activate( "multitouch" )
local frames = 0
Runtime:addEventListener( "enterFrame", function() frames = frames + 1 end )
local ids, count = {}, 0
Runtime:addEventListener( "touch", function( e )
	if not ids[e.id] then count = count + 1; ids[e.id] = count end
	print( string.format( "[%d] touch %s #%d at %.0f,%.0f from %.0f,%.0f", frames, e.phase, ids[e.id], e.x, e.y, e.xStart, e.yStart ) )
end )
Runtime:addEventListener( "drag", function( e )
	print( string.format( "[%d] drag to %.0f,%.0f by %d,%d", frames, e.x, e.y, e.xDelta, e.yDelta ) )
end )
Runtime:addEventListener( "tap", function( e )
	print( string.format( "[%d] tap %d at %.0f,%.0f", frames, e.numTaps, e.x, e.y ) )
end )
