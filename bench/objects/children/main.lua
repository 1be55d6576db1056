-- LUMORA_CHILDREN_COUNT rectangles in one group, changed in the way LUMORA_CHILDREN_PATTERN
-- names; prints the processor milliseconds the changes took ("ms"). The depth sort instead
-- runs three windows of LUMORA_CHILDREN_FRAMES frames and prints the processor
-- milliseconds per frame of each ("windows") and of the last ("ms").
--
-- Patterns: first, last, random (every child taken out with removeSelf, in that order);
-- head, tail (g:remove( 1 ), g:remove( g.numChildren ) until empty); filter (the backward
-- filter removing two children in three); tofront, toback (as many calls on random
-- children), tofront-read, toback-read (each followed by a read of g[1]); front, middle
-- (as many children from another group inserted at index 1, at a random index); moves
-- (children read by index moved between two groups at random indexes); mixed (insertions,
-- removals by index, moves and reads at random); queue (g[1] removed with removeSelf and a
-- new rectangle appended, timed up to the next frame so that the collection of the removed
-- ones at the frame's end counts too); queue-moves (the same changes of the group without
-- making objects: g[1] moved to another group and that group's first appended), both
-- LUMORA_CHILDREN_OPS times (the count by default); depthsort (a background stays the first
-- child while the others are brought to the front every frame, in a new order each time).
local count = tonumber( os.getenv( "LUMORA_CHILDREN_COUNT" ) or "20000" )
local pattern = os.getenv( "LUMORA_CHILDREN_PATTERN" ) or "random"
local window = tonumber( os.getenv( "LUMORA_CHILDREN_FRAMES" ) or "100" )
-- The queue patterns' number of changes (the count of children by default).
local ops = tonumber( os.getenv( "LUMORA_CHILDREN_OPS" ) or "" ) or count

local seed = 11
local function rand( n )
	seed = ( seed * 1103515245 + 12345 ) % 2147483648
	return 1 + math.floor( seed / 65536 ) % n
end

local g = display.newGroup()
local holder = display.newGroup()
holder.isVisible = false
local rects = {}
local function fill( group, n )
	for i = 1, n do
		local r = display.newRect( group, i % 640, ( i * 7 ) % 480, 2, 2 )
		r.id = i
		rects[#rects + 1] = r
	end
end

local function timed( f )
	local started = os.clock()
	f()
	print( string.format( "ms %.1f", ( os.clock() - started ) * 1000 ) )
end

local function toEnd( method, read )
	return function()
		for _ = 1, count do
			local r = rects[rand( count )]
			r[method]( r )
			if read then local _ = g[1] end
		end
	end
end

local patterns =
{
	first = function() for i = 1, count do rects[i]:removeSelf() end end,
	last = function() for i = count, 1, -1 do rects[i]:removeSelf() end end,
	random = function() for i = 1, count do rects[i]:removeSelf() end end,
	head = function() for _ = 1, count do g:remove( 1 ) end end,
	tail = function() for _ = 1, count do g:remove( g.numChildren ) end end,
	filter = function()
		for i = g.numChildren, 1, -1 do
			if g[i].id % 3 ~= 0 then g:remove( i ) end
		end
	end,
	tofront = toEnd( "toFront", false ),
	toback = toEnd( "toBack", false ),
	["tofront-read"] = toEnd( "toFront", true ),
	["toback-read"] = toEnd( "toBack", true ),
	front = function() for i = 1, count do g:insert( 1, rects[count + i] ) end end,
	middle = function() for i = 1, count do g:insert( rand( g.numChildren + 1 ), rects[count + i] ) end end,
	moves = function()
		for _ = 1, count do
			local from, to = g, holder
			if rand( 2 ) == 1 then from, to = holder, g end
			if from.numChildren > 0 then to:insert( rand( to.numChildren + 1 ), from[rand( from.numChildren )] ) end
		end
	end,
	queue = function()
		for i = 1, ops do
			g[1]:removeSelf()
			display.newRect( g, i % 640, ( i * 7 ) % 480, 2, 2 )
		end
	end,
	["queue-moves"] = function()
		for _ = 1, ops do
			holder:insert( g[1] )
			g:insert( holder[1] )
		end
	end,
	mixed = function()
		for _ = 1, count do
			local op, n = rand( 5 ), g.numChildren
			if op == 1 and holder.numChildren > 0 then
				g:insert( rand( n + 1 ), holder[holder.numChildren] )
			elseif op == 2 and n > 0 then
				holder:insert( g[rand( n )] )
			elseif op == 3 and n > 0 then
				g[rand( n )]:toFront()
			elseif op == 4 and n > 0 then
				g[rand( n )]:toBack()
			elseif n > 0 then
				local _ = g[rand( n )]
			end
		end
	end,
}

if pattern == "depthsort" then
	local background = display.newRect( g, 320, 240, 640, 480 )
	background:setFillColor( 0.1 )
	fill( g, count )
	local frame, last, total = 0, nil, 0
	local windows = {}
	Runtime:addEventListener( "enterFrame", function()
		frame = frame + 1
		local now = os.clock()
		if last and frame > 2 then total = total + ( now - last ) end
		last = now
		if frame > 2 and ( frame - 2 ) % window == 0 then
			windows[#windows + 1] = string.format( "%.2f", total * 1000 / window )
			total = 0
			if #windows == 3 then
				print( "windows " .. table.concat( windows, " " ) )
				print( "ms " .. windows[3] )
			end
		end
		-- A new order every frame (k → 7919 k + 31 frame is a permutation of the children
		-- for any count 7919 does not divide), with no sorting cost of the game's own.
		local shift = frame * 31
		for k = 0, count - 1 do rects[( k * 7919 + shift ) % count + 1]:toFront() end
	end )
	return
end

local change = patterns[pattern]
if not change then error( "no pattern " .. pattern ) end
g.isVisible = false
fill( g, count )
if pattern == "front" or pattern == "middle" or pattern == "moves" or pattern == "mixed" then fill( holder, count ) end
if pattern == "queue-moves" then fill( holder, 1 ) end
if pattern == "random" then
	-- A fixed shuffle, so that every run takes the same order.
	for i = count, 2, -1 do
		local j = rand( i )
		rects[i], rects[j] = rects[j], rects[i]
	end
end

local frame = 0
local started
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 and pattern == "queue" then
		started = os.clock()
		change()
	elseif frame == 2 then
		timed( change )
	elseif frame == 3 and started then
		print( string.format( "ms %.1f", ( os.clock() - started ) * 1000 ) )
	end
end )
