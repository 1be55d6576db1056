-- Unhandled errors are reported and the run goes on.
print( "main ran" )
local frames = 0
Runtime:addEventListener( "enterFrame", function( event )
	frames = frames + 1
	print( "frame", frames, string.format( "%.3f", event.time ) )
	if frames == 2 then error( "second frame" ) end
end )
Runtime:addEventListener( "system", function( event )
	print( "system", event.type )
end )
error( "end of main" )
