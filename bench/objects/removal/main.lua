-- LUMORA_REMOVAL_COUNT rectangles in one group taken out in the order LUMORA_REMOVAL_ORDER
-- names (first: each time the first child; last: each time the last; random: any child, by
-- object), then the frame that collects them. Prints the processor milliseconds of the
-- removals and of the next frame.
local count = tonumber( os.getenv( "LUMORA_REMOVAL_COUNT" ) or "20000" )
local order = os.getenv( "LUMORA_REMOVAL_ORDER" ) or "first"

local g = display.newGroup()
local rects = {}
for i = 1, count do rects[i] = display.newRect( g, i % 640, ( i * 7 ) % 480, 4, 4 ) end

if order == "random" then
	-- A fixed shuffle, so that every run takes the same order.
	local seed = 11
	for i = count, 2, -1 do
		seed = ( seed * 1103515245 + 12345 ) % 2147483648
		local j = 1 + math.floor( seed / 65536 ) % i
		rects[i], rects[j] = rects[j], rects[i]
	end
end

local frame, collected = 0, nil
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		local started = os.clock()
		if order == "last" then
			for i = count, 1, -1 do rects[i]:removeSelf() end
		else
			for i = 1, count do rects[i]:removeSelf() end
		end
		print( string.format( "removal ms %.1f", ( os.clock() - started ) * 1000 ) )
		rects = nil
		collected = os.clock()
	elseif frame == 3 then
		print( string.format( "next frame ms %.1f", ( os.clock() - collected ) * 1000 ) )
	end
end )
