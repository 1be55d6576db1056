-- Canvas textures shown as fills of 100 x 100 rectangles, captured on frames 2 and 5
-- (changes on frame 3). Both are cleared to yellow and get a red object on their left half:
--   cached (80, 80): the kept red object turns green and invalidate( "cache" ) redraws it;
--   added (240, 80): the kept object turns white without being redrawn, and a new green
--     object on the top-right quarter is drawn over the existing pixels by invalidate().
-- A canvas released on frame 5 leaves its drawn objects without their display object.
display.setDefault( "background", 0, 0, 1 )

local function canvas( x, y )
	local texture = graphics.newTexture( { type = "canvas", width = 100, height = 100 } )
	texture:setBackground( 1, 1, 0 )
	local half = display.newRect( -25, 0, 50, 100 )
	half:setFillColor( 1, 0, 0 )
	texture:draw( half )
	texture:invalidate()
	local shown = display.newRect( x, y, 100, 100 )
	shown.fill = { type = "image", filename = texture.filename, baseDir = texture.baseDir }
	return texture, half
end

local cached, cachedHalf = canvas( 80, 80 )
local added, addedHalf = canvas( 240, 80 )
print( "names", cached.filename, added.filename, cached.type )
print( "size", cached.width, cached.height, cached.pixelWidth, cached.pixelHeight, cached.anchorX, cached.anchorY )
local narrow = graphics.newTexture( { type = "maskCanvas", width = 100, height = 50, pixelWidth = 64 } )
print( "narrow", narrow.filename, narrow.pixelWidth, narrow.pixelHeight, narrow.type )
narrow.width = "wide"
narrow.anchorX = 0.5
print( "narrow", narrow.width, narrow.anchorX )
print( "bad size", graphics.newTexture( { type = "canvas", width = 0, height = 10 } ) )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 3 then
		print( "kept", cached.cache.numChildren, added.cache.numChildren )
		cachedHalf:setFillColor( 0, 1, 0 )
		cached:invalidate( "cache" )
		addedHalf:setFillColor( 1, 1, 1 )
		local quarter = display.newRect( 25, -25, 50, 50 )
		quarter:setFillColor( 0, 1, 0 )
		added:draw( quarter )
		added:invalidate()
	elseif frames == 5 then
		print( "kept", cached.cache.numChildren, added.cache.numChildren )
		-- Releasing a canvas finalizes the Lua side of the objects drawn into it.
		local spare = graphics.newTexture( { type = "canvas", width = 20, height = 20 } )
		local drawn = display.newRect( 0, 0, 5, 5 )
		spare:draw( drawn )
		spare:releaseSelf()
		print( "released", drawn.x, drawn.removeSelf, spare.width )
	end
end )
