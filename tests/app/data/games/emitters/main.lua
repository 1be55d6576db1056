-- Particle emitters, headless: a gravity emitter read from a particle-designer JSON file, a
-- radial one, an additive one over a grey square, and one in a group that positions its
-- particles. Frame 30 is captured, then (frame 31) the gravity emitter pauses and the group
-- moves, and frame 32 is captured. The log shows the states and the property table.
display.setDefault( "background", 0, 0, 0 )
local json = require( "json" )

-- Gravity mode from the file: four particles a 1.1 s life (one every 0.275 s), moving right
-- at 60 and falling under a gravity of 60, orange (1, 0.5, 0), blend one / one minus source alpha.
-- The file is found through package.path, whose patterns name the resource directory.
local function resourcePath( name )
	for pattern in package.path:gmatch( "[^;]+" ) do
		local path = pattern:gsub( "%?%.lua$", name )
		local f = io.open( path, "r" )
		if f then
			f:close()
			return path
		end
	end
end
local params = assert( json.decodeFile( resourcePath( "spark.json" ) ) )
local spark = display.newEmitter( params )
spark.x, spark.y = 40, 60
print( "spark", spark.state, spark.maxParticles, spark.speed, spark.gravityy,
	string.format( "%.4f", spark.emissionRateInParticlesPerSeconds ), spark.absolutePosition )

-- Radial mode: one particle a second turning 90 degrees a second, its radius shrinking from
-- 100 to 0 over 2 s; green.
local radial = display.newEmitter( { textureFileName = "dot.png", emitterType = 1, maxParticles = 2,
	particleLifespan = 2, maxRadius = 100, minRadius = 0, rotatePerSecond = 90, angle = 0, startParticleSize = 12,
	finishParticleSize = 12, startColorGreen = 1, startColorAlpha = 1, finishColorGreen = 1, finishColorAlpha = 1,
	duration = -1, blendFuncSource = 1, blendFuncDestination = 771 } )
radial.x, radial.y = 200, 200

-- Additive (source alpha, one): blue particles (the first born after 0.75 s) standing still
-- over a grey square.
local grey = display.newRect( 160, 400, 60, 60 )
grey:setFillColor( 0.5 )
local additive = display.newEmitter( { textureFileName = "dot.png", maxParticles = 2, particleLifespan = 1.5,
	startParticleSize = 20, finishParticleSize = 20, startColorBlue = 1, startColorAlpha = 0.5, finishColorBlue = 1,
	finishColorAlpha = 0.5, duration = -1, blendFuncSource = 770, blendFuncDestination = 1 } )
additive.x, additive.y = 160, 400

-- Particles that live in the group's space (the first born after 0.75 s): they move with
-- the group.
local group = display.newGroup()
local grouped = display.newEmitter( { textureFileName = "dot.png", maxParticles = 2, particleLifespan = 1.5,
	startParticleSize = 10, finishParticleSize = 10, startColorRed = 1, startColorGreen = 1, startColorAlpha = 1,
	finishColorRed = 1, finishColorGreen = 1, finishColorAlpha = 1, duration = -1,
	blendFuncSource = 1, blendFuncDestination = 771 } )
group:insert( grouped )
grouped.x, grouped.y = 40, 300
grouped.absolutePosition = group
print( "grouped", grouped.absolutePosition == group )
grouped.absolutePosition = display.newGroup()
print( "not a parent", grouped.absolutePosition )
grouped.absolutePosition = group

-- Refused and corrected tables.
print( pcall( display.newEmitter, { maxParticles = 3 } ) )
print( pcall( display.newEmitter, { textureFileName = "missing.png" } ) )
local corrected = display.newEmitter( { textureFileName = "dot.png", maxParticles = 0 } )
print( "corrected", corrected.maxParticles, string.format( "%.2f", corrected.particleLifespan ) )
corrected:removeSelf()

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 31 then
		spark:pause()
		group.x = group.x + 100
		print( "frame 31", spark.state, radial.state )
	elseif frames == 33 then
		spark:start()
		radial:stop()
		print( "frame 33", spark.state, radial.state )
	end
end )
