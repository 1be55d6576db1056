-- Sprite throughput: N images of one 26x37 texture, each moved every frame by setting x and
-- y from an enterFrame listener, bouncing under gravity in a 640x480 box.
-- N comes from the environment variable LUMORA_SPRITES (default 1000). With
-- LUMORA_SPRITES_STILL=1 nothing moves after the first frame.
-- Timing: LUMORA_SPRITES_WARMUP frames (default 20) run first, then the wall-clock time of
-- the next LUMORA_SPRITES_TIMED frames (default 100) is printed as "ms/frame X", and the
-- processor time of the process (all its threads) as "cpu ms/frame X"; run the game
-- for at least WARMUP + TIMED + 1 frames.
--
-- The arithmetic is the same as in yardstick.cpp, step for step, so both programs draw the
-- same quads in every frame.

local count = tonumber( os.getenv( "LUMORA_SPRITES" ) or "" ) or 1000
local still = os.getenv( "LUMORA_SPRITES_STILL" ) == "1"

local kWidth, kHeight = 640, 480
local kGravity = 0.5
local kBounce = 0.85
local kKick = -12

local images, xs, ys, vxs, vys = {}, {}, {}, {}, {}
for i = 1, count do
	local x = ( i * 37 ) % kWidth
	local y = ( i * 91 ) % ( kHeight / 2 )
	xs[i], ys[i] = x, y
	vxs[i] = ( ( i * 13 ) % 11 - 5 ) * 0.5
	vys[i] = ( ( i * 7 ) % 9 ) * 0.25
	images[i] = display.newImage( "sprite.png", x, y )
end

local function move()
	local g = kGravity
	for i = 1, count do
		local x, y = xs[i] + vxs[i], ys[i]
		local vy = vys[i] + g
		y = y + vy
		if x < 0 then
			x = -x
			vxs[i] = -vxs[i]
		elseif x > kWidth then
			x = 2 * kWidth - x
			vxs[i] = -vxs[i]
		end
		if y > kHeight then
			y = kHeight
			vy = -vy * kBounce
			if vy > -2 then vy = kKick end
		end
		xs[i], ys[i], vys[i] = x, y, vy
		local image = images[i]
		image.x = x
		image.y = y
	end
end

if not still then
	Runtime:addEventListener( "enterFrame", move )
end

local gettime = require( "socket" ).gettime
local warmup = tonumber( os.getenv( "LUMORA_SPRITES_WARMUP" ) or "" ) or 20
local timed = tonumber( os.getenv( "LUMORA_SPRITES_TIMED" ) or "" ) or 100
local frame, started, startedCPU = 0, nil, nil
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == warmup + 1 then
		started, startedCPU = gettime(), os.clock()
	elseif frame == warmup + timed + 1 then
		print( string.format( "ms/frame %.3f", ( gettime() - started ) * 1000 / timed ) )
		print( string.format( "cpu ms/frame %.3f", ( os.clock() - startedCPU ) * 1000 / timed ) )
	end
end )
