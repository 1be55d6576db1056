-- Particles without gravity drawn as squares of the image radius 8: a red one at (60, 100)
-- and a half-transparent green one at (60, 200). In frame 3 the system's object moves 100
-- to the right: the particles are drawn there from then on, while their simulated
-- positions stay.
local physics = require( "physics" )
physics.start()
local ps = physics.newParticleSystem{ filename = "dot.png", radius = 3, imageRadius = 8, gravityScale = 0 }
ps:createParticle{ x = 60, y = 100, color = { 1, 0, 0 } }
ps:createParticle{ x = 60, y = 200, color = { 0, 1, 0, 0.5 } }
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 3 then ps.x = 100 end
	if frame == 4 then
		local hits = ps:queryRegion( 0, 0, 320, 480 )
		print( "simulated", #hits, hits[1].x, hits[1].y, hits[2].x, hits[2].y )
	end
end )
