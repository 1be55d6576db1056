-- Canvas textures made and released all the time: every frame 20 canvases each get two
-- objects drawn into them, are shown by an image for a frame, then let go, either each with
-- releaseSelf or all at once with graphics.releaseTextures( "canvas" ) (mode.lua says which).
-- At frames 100 and 1000 the log gives the Lua memory after a full collection and the
-- process's resident memory, both in KB.
local mode = require( "mode" )
local perFrame = 20
local shown = {}
local frame = 0

local function residentKB()
	local f = io.open( "/proc/self/statm", "r" )
	if not f then return -1 end
	local _, resident = f:read( "*n", "*n" )
	f:close()
	return resident * 4
end

Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	for i = 1, #shown do
		local item = shown[i]
		item.image:removeSelf()
		if mode == "releaseSelf" then item.texture:releaseSelf() end
		shown[i] = nil
	end
	if mode == "releaseTextures" then graphics.releaseTextures( "canvas" ) end
	for i = 1, perFrame do
		local texture = graphics.newTexture( { type = "canvas", width = 16, height = 16 } )
		local a = display.newRect( 0, 0, 8, 8 )
		a:setFillColor( 1, 0, 0 )
		local b = display.newCircle( 2, 2, 4 )
		texture:draw( a )
		texture:draw( b )
		texture:invalidate()
		local image = display.newImageRect( texture.filename, texture.baseDir, 16, 16 )
		image.x, image.y = 10 + 15 * i, 40
		shown[i] = { texture = texture, image = image }
	end
	if frame == 100 or frame == 1000 then
		collectgarbage( "collect" )
		collectgarbage( "collect" )
		print( "memory", frame, math.floor( collectgarbage( "count" ) ), residentKB() )
	end
end )
