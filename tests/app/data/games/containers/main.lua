-- Containers clip their children to their rectangle. A 100 x 100 container in the middle
-- holds a red bar wider than itself; a second one, with anchorChildren off and anchor (0, 0),
-- clips a green square to the rectangle moved by half its size; a container of width 0
-- shows nothing of its yellow child. On frame 3 the first container's height shrinks to 20.
-- Touches: inside the first container off every child, on the red bar outside the
-- container, and on the red bar inside it.
display.setDefault( "background", 0, 0, 1 )

local box = display.newContainer( 100, 100 )
box.x, box.y = 160, 240
local bar = display.newRect( box, 0, 0, 200, 40 )
bar:setFillColor( 1, 0, 0 )
print( "type", box.numChildren, box.anchorChildren, box.width, box.height )
local b = box.contentBounds
print( "bounds", b.xMin, b.yMin, b.xMax, b.yMax )

local shifted = display.newContainer( 60, 60 )
shifted.anchorChildren = false
shifted.anchorX, shifted.anchorY = 0, 0
shifted.x, shifted.y = 60, 60
local square = display.newRect( shifted, 0, 0, 80, 80 )
square:setFillColor( 0, 1, 0 )
b = shifted.contentBounds
print( "shifted bounds", b.xMin, b.yMin, b.xMax, b.yMax )

local empty = display.newContainer( 0, 50 )
empty.x, empty.y = 260, 400
local hidden = display.newRect( empty, 0, 0, 40, 40 )
hidden:setFillColor( 1, 1, 0 )

local function listener( name )
	return function( e )
		print( name .. " " .. e.phase .. " " .. e.x .. "," .. e.y )
		return false
	end
end
bar:addEventListener( "touch", listener( "bar" ) )
box:addEventListener( "touch", listener( "box" ) )
display.getCurrentStage():addEventListener( "touch", listener( "stage" ) )

local ok, err = pcall( display.newContainer, 10 )
print( "missing height", ok, err )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 3 then
		box.height = 20
		box.width = -1
		print( "resized", box.width, box.height )
	end
end )
