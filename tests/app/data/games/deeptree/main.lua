-- Trees far deeper than any game needs, built both ways: from the top down (each new
-- group inserted into the last one) and from the bottom up (the last group inserted into
-- a new one). The engine refuses to nest beyond its limit with an error; the deepest
-- trees it allows are drawn, hit-tested, measured, removed and collected.
local target = 200000
local started = os.clock()

local root = display.newGroup()

local function topDown()
	local parent = root
	local depth = 1
	local ok, err = pcall( function()
		for _ = 2, target do
			local g = display.newGroup()
			parent:insert( g )
			parent = g
			depth = depth + 1
		end
	end )
	return depth, err, parent
end

local function bottomUp()
	local top = display.newRect( 100, 100, 20, 20 )
	local height = 1
	local ok, err = pcall( function()
		for _ = 2, target do
			local g = display.newGroup()
			g:insert( top )
			top = g
			height = height + 1
		end
	end )
	return height, err, top
end

local depth, err, deepest = topDown()
print( "top down", depth, err )
local height, err2, top = bottomUp()
print( "bottom up", height, err2, top.numChildren )

-- Whatever way the last level would be added, it is refused.
local holder = display.newGroup()
print( "the tree moved under a group", pcall( holder.insert, holder, top ) )
print( "a rectangle made at the bottom", pcall( display.newRect, deepest, 0, 0, 1, 1 ) )
local leaf = display.newRect( 0, 0, 1, 1 )
print( "a rectangle moved to the bottom", pcall( deepest.insert, deepest, leaf ) )
print( "the top moved to the bottom", pcall( deepest.insert, deepest, root ) )
local wrapper = display.newGroup( top )
print( "the tree wrapped in a new group", wrapper.numChildren, top.parent == display.getCurrentStage() )
wrapper:removeSelf()

-- The bottom of the bottom-up tree is a rectangle: taking its group out leaves room for
-- the move that failed.
local bottom = top
while bottom[1].numChildren do bottom = bottom[1] end
local rect = bottom[1]
print( "bottom", rect.numChildren, bottom.numChildren )
local moved = display.newGroup()
moved:insert( rect )
bottom.parent:remove( bottom )
print( "the tree moved after losing a level", pcall( holder.insert, holder, top ) )
bottom = top
while bottom.numChildren > 0 do bottom = bottom[1] end
bottom:insert( rect )
local x, y = rect:localToContent( 0, 0 )
print( "the rectangle back at the bottom", rect.parent == bottom, x, y )
local b = top.contentBounds
print( "bounds", b.xMin, b.yMin, b.xMax, b.yMax )

rect:addEventListener( "touch", function( event )
	print( "touch", event.phase, event.x, event.y )
	return true
end )
rect:addEventListener( "finalize", function() print( "finalized" ) end )

local frame = 0
local function enterFrame()
	frame = frame + 1
	print( "frame", frame )
	if frame == 1 then
		-- Processor time from the start of this chunk to the first frame (the test reads it).
		print( "seconds", os.clock() - started )
	elseif frame == 3 then
		holder:removeSelf()
		root:removeSelf()
	end
end
Runtime:addEventListener( "enterFrame", enterFrame )
