-- Physics debug drawing over blue display objects on a black background, without gravity.
-- Frame 2 is drawn in "hybrid" mode, frame 4 in "debug" mode, frame 6 in "normal" mode.
display.setDefault( "background", 0, 0, 0 )
local physics = require( "physics" )
physics.start()
physics.setGravity( 0, 0 )

local function blue( object )
	object:setFillColor( 0, 0, 1 )
	return object
end

local awake = blue( display.newRect( 60, 60, 60, 60 ) )
physics.addBody( awake, "dynamic" )
awake.isSleepingAllowed = false

local asleep = blue( display.newRect( 160, 60, 60, 60 ) )
physics.addBody( asleep, "dynamic" )
asleep.isAwake = false

local ground = blue( display.newRect( 260, 60, 60, 60 ) )
physics.addBody( ground, "static" )

local wheel = blue( display.newCircle( 60, 180, 30 ) )
physics.addBody( wheel, "kinematic", { radius = 30 } )

local inactive = blue( display.newRect( 160, 180, 60, 60 ) )
physics.addBody( inactive, "dynamic" )
inactive.isBodyActive = false

-- Shown at (160, 420) although the body's own position is (60, 420).
local moved = display.newGroup()
moved.x = 100
local inGroup = blue( display.newRect( moved, 60, 420, 40, 40 ) )
physics.addBody( inGroup, "dynamic" )
inGroup.isSleepingAllowed = false

-- Two small bodies joined by a pivot half-way between them, on the pixel row 300.
local left = blue( display.newCircle( 100, 300.5, 5 ) )
local right = blue( display.newCircle( 220, 300.5, 5 ) )
physics.addBody( left, "dynamic", { radius = 5 } )
physics.addBody( right, "dynamic", { radius = 5 } )
local pivot = physics.newJoint( "pivot", left, right, 160, 300.5 )
print( "joint", pivot ~= nil )

-- A chain of three points along the pixel row 380, and a polygon.
local rail = display.newRect( 160, 380, 4, 4 )
physics.addBody( rail, "static", { chain = { -120, 0.5, -40, 0.5, 40, 0.5 } } )
local wedge = blue( display.newPolygon( 260, 200, { -30, -30, 30, -30, 0, 30 } ) )
physics.addBody( wedge, "static", { shape = { -30, -30, 30, -30, 0, 30 } } )

-- A green particle simulated at (40, 460) whose system's object is moved 40 to the right:
-- drawn at (80, 460), in the debug modes as a white circle of the particle radius (6), in
-- the scene as the green image (radius 3).
local particles = physics.newParticleSystem{ filename = "dot.png", radius = 6, imageRadius = 3, gravityScale = 0 }
particles:createParticle{ x = 40, y = 460, color = { 0, 1, 0 } }
particles.x = 40

-- Not a body: hidden in "debug" mode.
local plain = display.newRect( 260, 300, 40, 40 )
plain:setFillColor( 1, 0, 0 )

physics.setDrawMode( "hybrid" )
print( "bad mode", physics.setDrawMode( "wireframe" ) )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 3 then
		physics.setDrawMode( "debug" )
	elseif frames == 5 then
		physics.setDrawMode( "normal" )
	elseif frames == 6 then
		print( "awake", awake.isAwake, asleep.isAwake, inGroup.x, inGroup.y )
	end
end )
