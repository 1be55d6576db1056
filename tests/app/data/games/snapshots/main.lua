-- Snapshots render their group into their fill. Captured on frames 2 and 5 (changes on
-- frames 3 and 4):
--   plain (80, 60): red over green on its left half, its right half transparent; the red
--     child turns white without invalidate, so the texture keeps red;
--   redrawn (240, 60): red, turned white with invalidate();
--   append (80, 200): yellow clear colour; a red canvas object on its left half drawn with
--     invalidate( "canvas" ), then the clear colour becomes cyan and invalidate() redraws
--     the group, which now holds the appended object;
--   discard (240, 200): the same canvas object in discard mode: drawn once, then gone;
--   inverted (160, 340): a red group seen through the invert filter.
display.setDefault( "background", 0, 0, 1 )

local function rect( parent, x, y, w, h, r, g, b )
	local o = display.newRect( parent, x, y, w, h )
	o:setFillColor( r, g, b )
	return o
end

local plain = display.newSnapshot( 120, 80 )
plain.x, plain.y = 80, 60
local top = rect( plain.group, -30, -20, 60, 40, 1, 0, 0 )
rect( plain.group, -30, 20, 60, 40, 0, 1, 0 )

local redrawn = display.newSnapshot( 120, 80 )
redrawn.x, redrawn.y = 240, 60
local whole = rect( redrawn.group, 0, 0, 120, 80, 1, 0, 0 )

local append = display.newSnapshot( 120, 80 )
append.x, append.y = 80, 200
append.clearColor = { 1, 1, 0 }

local discard = display.newSnapshot( 120, 80 )
discard.x, discard.y = 240, 200
discard.clearColor = { 1, 1, 0, 1 }
discard.canvasMode = "discard"

local inverted = display.newSnapshot( 100, 60 )
inverted.x, inverted.y = 160, 340
rect( inverted.group, 0, 0, 100, 60, 1, 0, 0 )
inverted.fill.effect = "filter.invert"

print( "modes", append.canvasMode, discard.canvasMode )
print( "clear", discard.clearColor )
print( "filter", plain.textureFilter, plain.textureWrapX, plain.textureWrapY )
plain.textureFilter = "nearest"
plain.textureWrapX = "repeat"
print( "filter", plain.textureFilter, plain.textureWrapX, plain.textureWrapY )
print( "groups", plain.group.numChildren, plain.canvas.numChildren, plain.group ~= plain.canvas )
plain.canvas.anchorChildren = true
print( "anchorChildren", plain.group.anchorChildren, plain.canvas.anchorChildren )
plain.canvas.anchorChildren = false
plain.group = nil
plain.fill = { 0, 0, 1 }
print( "size", plain.width, plain.height, plain.contentBounds.xMin, plain.contentBounds.yMax )
local ok, err = pcall( display.newSnapshot, 10 )
print( "missing height", ok, err )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 3 then
		top:setFillColor( 1, 1, 1 )
		whole:setFillColor( 1, 1, 1 )
		redrawn:invalidate()
		rect( append.canvas, -30, 0, 60, 80, 1, 0, 0 )
		append:invalidate( "canvas" )
		rect( discard.canvas, -30, 0, 60, 80, 1, 0, 0 )
		discard:invalidate( "canvas" )
	elseif frames == 4 then
		append.clearColor = { 0, 1, 1 }
		append:invalidate()
	elseif frames == 5 then
		print( "append", append.group.numChildren, append.canvas.numChildren )
		print( "discard", discard.group.numChildren, discard.canvas.numChildren )
	end
end )
