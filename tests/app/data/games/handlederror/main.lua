Runtime:addEventListener( "unhandledError", function( event )
	print( "handled", event.errorMessage )
	return true
end )
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	print( "frame", frames )
	if frames == 1 then error( "recoverable" ) end
end )
