-- A whole frame of a particle emitter: N live particles (N from LUMORA_PARTICLES, default
-- 10000; 2 s life, 3 -> 1 pixel, colour fading, gravity, additive blending) at the centre
-- of a 640x480 view, moved, written and drawn every frame. love/main.lua is the same
-- emitter in LÖVE.
-- Timing: LUMORA_PARTICLES_WARMUP frames (default 150: the emitter is full after 120) run
-- first, then the wall-clock time of the next LUMORA_PARTICLES_TIMED frames (default 200)
-- is printed as "ms/frame X" and the processor time of the process as "cpu ms/frame X";
-- run the game for at least WARMUP + TIMED + 1 frames.
local count = tonumber( os.getenv( "LUMORA_PARTICLES" ) or "" ) or 10000

display.setDefault( "background", 0, 0, 0 )
local emitter = display.newEmitter( {
	textureFileName = "particle.png",
	maxParticles = count,
	particleLifespan = 2,
	duration = -1,
	speed = 100, speedVariance = 30,
	angle = 90, angleVariance = 180,
	gravityy = 50,
	startParticleSize = 3, finishParticleSize = 1,
	startColorRed = 1, startColorGreen = 0.8, startColorBlue = 0, startColorAlpha = 1,
	finishColorRed = 1, finishColorGreen = 0, finishColorBlue = 0, finishColorAlpha = 0,
	blendFuncSource = 770, blendFuncDestination = 1, -- additive
} )
emitter.x, emitter.y = 320, 240

local gettime = require( "socket" ).gettime
local warmup = tonumber( os.getenv( "LUMORA_PARTICLES_WARMUP" ) or "" ) or 150
local timed = tonumber( os.getenv( "LUMORA_PARTICLES_TIMED" ) or "" ) or 200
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
