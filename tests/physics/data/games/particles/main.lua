-- Particle systems through the physics library: the guards and refused definitions, the
-- property table, groups and their shapes, lifetimes on the engine clock, destruction in a
-- region, region queries that move particles, ray casts, particle collision events and
-- their delivery, one draw for all the particles of a system, and a system whose world has
-- stopped.
local physics = require( "physics" )
local function show( label, ... )
	local n = select( "#", ... )
	local parts = {}
	for i = 1, n do parts[#parts + 1] = tostring( select( i, ... ) ) end
	print( label, n, table.concat( parts, " " ) )
end
local function round( v ) return string.format( "%.3f", v ) end

print( "-- guards" )
show( "before start", physics.newParticleSystem{ filename = "dot.png" } )
physics.start()
show( "radius 0", physics.newParticleSystem{ filename = "dot.png", radius = 0 } )
show( "density 0", physics.newParticleSystem{ filename = "dot.png", density = 0 } )
show( "negative radius", physics.newParticleSystem{ filename = "dot.png", radius = -3 } )
show( "no filename", pcall( physics.newParticleSystem, { radius = 6 } ) )
show( "no parameters", pcall( physics.newParticleSystem ) )
show( "missing image", pcall( physics.newParticleSystem, { filename = "missing.png" } ) )

print( "-- properties" )
-- A still system: no gravity, lifetimes counted in steps of 1/100 s.
local still = physics.newParticleSystem{ filename = "dot.png", radius = 6, gravityScale = 0, lifetimeGranularity = 0, maxCount = 500 }
still.isVisible = true
for _, key in ipairs{ "particleRadius", "imageRadius", "particleDensity", "particleDamping", "particleMaxCount",
	"particleGravityScale", "particleDestructionByAge", "particlePaused", "particleStrictContactCheck", "particleMass",
	"particleCount", "group" } do
	print( key, tostring( still[key] ) )
end
print( "methods", type( still.createParticle ), type( still.createGroup ), type( still.rayCast ), type( still.queryRegion ),
	type( still.destroyParticles ), type( still.applyForce ), type( still.applyLinearImpulse ) )
still.particleRadius = 10
print( "radius 10", still.particleRadius, round( still.particleMass ) )
still.particleRadius = 0
still.particleDensity = 0
print( "refused writes", still.particleRadius, still.particleDensity )
still.particleRadius = 6
still.imageRadius = 5
still.particleCount = 99
print( "imageRadius", still.imageRadius, "count", still.particleCount )

print( "-- groups" )
still:createGroup{ radius = 30, angle = 0, x = 100, y = 100 }
print( "box key wins, zero size", still.particleCount )
still:createGroup{ shape = { 0, 0, 10, 10 } }
print( "two-point shape", still.particleCount )
-- A 60 x 60 box at the default stride (0.75 x 12 = 9 units): rows and columns of 6 or 7.
still:createGroup{ x = 160, y = 240, halfWidth = 30, halfHeight = 30, color = { 1, 0, 0 } }
local boxed = still.particleCount
print( "box", boxed )
print( "destroy, two-point shape", still:destroyParticles{ shape = { 0, 0, 10, 10 } } )
print( "destroy, nothing there", still:destroyParticles{ x = 20, y = 20, radius = 10 } )
local inner = still:queryRegion( 145, 225, 175, 255 )
local destroyed = still:destroyParticles{ x = 160, y = 240, halfWidth = 15, halfHeight = 15 }
print( "destroy in box", destroyed, #inner, still.particleCount, boxed - destroyed == still.particleCount )
print( "query after", still:queryRegion( 146, 226, 174, 254 ) )
still:destroyParticles{ x = 160, y = 240, halfWidth = 40, halfHeight = 40 }
print( "all gone", still.particleCount )

still:createGroup{ x = 200, y = 100, outline = { 0, 0, 60, 0, 60, 20, 20, 20, 20, 60, 0, 60 } }
print( "outline, an L of two bars 60 x 20", still.particleCount )
still:destroyParticles{ x = 230, y = 130, halfWidth = 40, halfHeight = 40 }

print( "-- queries" )
for _, x in ipairs{ 10, 50, 90 } do still:createParticle{ x = x, y = 10 } end
local hits = still:queryRegion( 0, 0, 60, 20 )
print( "query", #hits, hits[1].x, hits[1].y, hits[2].x, hits[2].y )
hits = still:queryRegion( 0, 0, 60, 20, { deltaX = 10 } )
print( "moved", #hits, hits[1].x, hits[2].x )
hits = still:queryRegion( 0, 0, 100, 20 )
print( "after the move", #hits, hits[1].x, hits[2].x, hits[3].x )
show( "query nothing", still:queryRegion( 200, 200, 210, 210 ) )
show( "query bad", still:queryRegion( 0, 0, 10 ) )
local ray = still:rayCast( 0, 10, 200, 10 )
print( "ray closest", #ray, round( ray[1].x ), round( ray[1].y ), round( ray[1].normalX ), round( ray[1].normalY ), round( ray[1].fraction ) )
ray = still:rayCast( 200, 10, 0, 10, "sorted" )
print( "ray sorted", #ray, round( ray[1].x ), round( ray[2].x ), round( ray[3].x ) )
ray = still:rayCast( 0, 10, 200, 10, "any" )
print( "ray any", #ray )
show( "ray misses", still:rayCast( 0, 100, 200, 100 ) )
show( "ray bad", still:rayCast( 0, 10 ) )
still:destroyParticles{ x = 50, y = 10, halfWidth = 60, halfHeight = 10 }

print( "-- lifetimes" )
still:createParticle{ x = 300, y = 300, lifetime = 0.25 }
still:createParticle{ x = 300, y = 320, lifetime = 0.5 }
still:createParticle{ x = 300, y = 340 }
print( "made", still.particleCount )

-- A floor with a particle that listens for fixture contacts, one that does not, and one
-- whose system is removed by its own listener.
local floor = display.newRect( 160, 410, 300, 20 )
floor.name = "floor"
floor.isVisible = false
physics.addBody( floor, "static", { box = { halfWidth = 150, halfHeight = 10 } } )
local drops = physics.newParticleSystem{ filename = "dot.png", radius = 6 }
drops.isVisible = false
drops.name = "drops"
drops:createParticle{ x = 100, y = 370, flags = { "water", "fixtureContactListener" }, color = { 0, 0.5, 1, 0.8 } }
drops:createParticle{ x = 200, y = 370 }
local doomed = physics.newParticleSystem{ filename = "dot.png", radius = 6 }
doomed.isVisible = false
doomed.name = "doomed"
doomed:createParticle{ x = 250, y = 370, flags = "fixtureContactListener" }

local function name( o ) return o and o.name or "nil" end
floor:addEventListener( "particleCollision", function( e )
	print( "floor", e.phase, name( e.object ), name( e.particleSystem ) )
	return false
end )
drops:addEventListener( "particleCollision", function( e )
	print( "system", e.phase, name( e.target ) )
	return false
end )
local kick = false
Runtime:addEventListener( "particleCollision", function( e )
	print( "runtime", e.phase, name( e.object ), e.element, name( e.particleSystem ), round( e.x ), round( e.y ),
		tostring( e.normalX ), tostring( e.normalY ), round( e.r ), round( e.g ), round( e.b ), round( e.a ) )
	if e.particleSystem == doomed then
		print( "removing doomed", pcall( function() doomed:removeSelf() end ) )
		doomed = nil
	elseif e.phase == "began" then
		kick = true
	end
	return true
end )

-- One resting particle of mass 0.09 kg: an impulse of 0.009 N s gives it 0.1 m/s (3 units
-- a second); a force of 0.54 N over one step of 1/60 s adds as much again.
local pushed = physics.newParticleSystem{ filename = "dot.png", radius = 6, gravityScale = 0 }
pushed.isVisible = false
pushed:createParticle{ x = 10, y = 450 }

display.enableStatistics( true )
local frame = 0
local count = still.particleCount
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if still.particleCount ~= count then
		count = still.particleCount
		print( "frame", frame, "lifetimes left", count )
	end
	if kick then
		-- Thrown up and away: the contact ends.
		kick = false
		drops:queryRegion( 0, 0, 320, 480, { velocityY = -300 } )
	end
	if frame == 1 then pushed:applyLinearImpulse( 0.009, 0 ) end
	if frame == 11 then
		print( "pushed", round( pushed:queryRegion( 0, 440, 320, 460 )[1].x ) )
		pushed:applyForce( 0.54, 0 )
	end
	if frame == 21 then print( "pushed", round( pushed:queryRegion( 0, 440, 320, 460 )[1].x ) ) end
	if frame == 3 then
		local stats = {}
		display.getStatistics( stats )
		print( "draws", stats.drawCallCount, "triangles", stats.triangleCount, "particles", still.particleCount )
	end
	if frame == 60 then
		print( "-- after physics.stop()" )
		show( "stop", physics.stop() )
		show( "count", still.particleCount, still.particleRadius, still.imageRadius )
		show( "createParticle", still:createParticle{ x = 1, y = 1 } )
		show( "destroyParticles", still:destroyParticles{ x = 1, y = 1, radius = 10 } )
		show( "queryRegion", still:queryRegion( 0, 0, 10, 10 ) )
		still.particleRadius = 3
		still:removeSelf()
		drops:removeSelf()
		print( "removed" )
	end
end )
