-- A block of water particles dropped into an open box under half the gravity (the
-- system's gravity scale 0.5), one fixed step per frame at 30 content units per metre.
-- Every frame: the particles' mean y, their extent, and the largest distance a particle
-- moved since the frame before. The box is 200 wide inside (x 60..260), its floor's top at
-- y = 400; the block is 48 x 48 about (160, 100).
local physics = require( "physics" )
physics.start()
local function wall( x, y, w, h )
	local r = display.newRect( x, y, w, h )
	physics.addBody( r, "static" )
end
wall( 160, 410, 240, 20 )
wall( 50, 300, 20, 240 )
wall( 270, 300, 20, 240 )

local water = physics.newParticleSystem{ filename = "dot.png", radius = 4, gravityScale = 0.5 }
water:createGroup{ flags = "water", x = 160, y = 100, halfWidth = 24, halfHeight = 24 }

local last = {}
local function report( label )
	local hits = water:queryRegion( 0, -1000, 320, 1000 ) or {}
	local sum, minX, maxX, minY, maxY, moved = 0, math.huge, -math.huge, math.huge, -math.huge, 0
	for i, p in ipairs( hits ) do
		sum = sum + p.y
		minX, maxX = math.min( minX, p.x ), math.max( maxX, p.x )
		minY, maxY = math.min( minY, p.y ), math.max( maxY, p.y )
		if last[i] then moved = math.max( moved, math.abs( p.x - last[i].x ), math.abs( p.y - last[i].y ) ) end
		last[i] = p
	end
	print( string.format( "%s %d %.6f %.4f %.4f %.4f %.4f %.6f", label, #hits, sum / #hits, minX, maxX, minY, maxY, moved ) )
end

report( "0" )
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	report( tostring( frame ) )
end )
