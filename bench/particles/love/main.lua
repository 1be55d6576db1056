-- The emitter of ../game/main.lua in LÖVE: the same particle count, life, speeds, spread,
-- gravity, sizes, colours and additive blending at the centre of a 640x480 window, with
-- the same timing and output ("ms/frame X", "cpu ms/frame X") from the environment
-- variables LUMORA_PARTICLES, LUMORA_PARTICLES_WARMUP and LUMORA_PARTICLES_TIMED. The
-- loop is LÖVE's own without its 1 ms sleep per frame, and steps 1/60 s each frame as the
-- headless engine does.
local count = tonumber( os.getenv( "LUMORA_PARTICLES" ) or "" ) or 10000
local warmup = tonumber( os.getenv( "LUMORA_PARTICLES_WARMUP" ) or "" ) or 150
local timed = tonumber( os.getenv( "LUMORA_PARTICLES_TIMED" ) or "" ) or 200

local system
function love.load()
	local image = love.graphics.newImage( "particle.png" )
	system = love.graphics.newParticleSystem( image, count )
	system:setParticleLifetime( 2, 2 )
	system:setEmissionRate( count / 2 )
	system:setSpeed( 70, 130 )
	system:setDirection( math.pi / 2 )
	system:setSpread( 2 * math.pi )
	system:setLinearAcceleration( 0, 50, 0, 50 )
	system:setSizes( 3 / image:getWidth(), 1 / image:getWidth() )
	system:setColors( 1, 0.8, 0, 1, 1, 0, 0, 0 )
	system:setPosition( 320, 240 )
end

local frame, started, startedCPU = 0, nil, nil
function love.update()
	system:update( 1 / 60 )
	frame = frame + 1
	if frame == warmup + 1 then
		started, startedCPU = love.timer.getTime(), os.clock()
	elseif frame == warmup + timed + 1 then
		print( string.format( "ms/frame %.3f", ( love.timer.getTime() - started ) * 1000 / timed ) )
		print( string.format( "cpu ms/frame %.3f", ( os.clock() - startedCPU ) * 1000 / timed ) )
		love.event.quit()
	end
end

function love.draw()
	love.graphics.setBlendMode( "add" )
	love.graphics.draw( system )
end

function love.run()
	love.load()
	return function()
		love.event.pump()
		for name, a in love.event.poll() do
			if name == "quit" then return a or 0 end
		end
		love.update()
		love.graphics.origin()
		love.graphics.clear( 0, 0, 0 )
		love.draw()
		love.graphics.present()
	end
end
