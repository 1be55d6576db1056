Runtime:addEventListener( "system", function( event ) print( "system", event.type ) end )
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	print( "frame", frames )
	if frames == 2 then
		local missing = nil
		print( missing.field )
	end
end )
