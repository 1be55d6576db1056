-- A ball falling onto a static floor: the collision events in the order the objects and the
-- Runtime receive them, with their fields; the library refusing changes while the world is
-- locked; a contact kept past its event.
local physics = require( "physics" )
physics.start()
local floor = display.newRect( 160, 410, 300, 20 )
floor.name = "floor"
local ball = display.newCircle( 160, 380, 10 )
ball.name = "ball"
physics.addBody( floor, "static", { box = { halfWidth = 150, halfHeight = 10 }, bounce = 0 } )
physics.addBody( ball, { density = 1, bounce = 0 }, { radius = 10, bounce = 0 } )

local function name( o ) return o and o.name or "nil" end
local kept
local pre, post, maxForce = 0, 0, 0

function ball:collision( event )
	print( "ball", event.name, event.phase, name( event.other ), event.selfElement,
		event.otherElement, event.contact ~= nil, event.object1 == nil )
	if event.phase == "began" then
		kept = event.contact
		print( "contact", event.contact.isTouching, event.contact.isEnabled, event.contact.friction )
		print( "locked guards" )
		print( "stop", physics.stop() )
		print( "addBody", physics.addBody( display.newRect( 0, 0, 5, 5 ) ) )
		print( "removeBody", physics.removeBody( floor ) )
		print( "setMKS", physics.setMKS( "timeToSleep", 3 ) )
		print( "setContinuous", physics.setContinuous( true ) )
		ball.isBodyActive = false
		print( "isBodyActive", ball.isBodyActive )
		ball.bodyType = "static"
		print( "bodyType", ball.bodyType )
		ball.x = 0
		print( "getGravity", physics.getGravity() )
	end
	return false
end
ball:addEventListener( "collision", ball )

floor:addEventListener( "collision", function( event )
	print( "floor", event.phase, name( event.other ), event.selfElement, event.otherElement, name( event.target ) )
	return event.phase == "ended" -- handled: the Runtime does not see the ended phase
end )

Runtime:addEventListener( "collision", function( event )
	print( "runtime", event.phase, name( event.object1 ), name( event.object2 ), event.element1, event.element2,
		event.other == nil, event.selfElement == nil )
end )

Runtime:addEventListener( "preCollision", function( event )
	pre = pre + 1
end )
Runtime:addEventListener( "postCollision", function( event )
	post = post + 1
	if event.force < 0 or event.friction < 0 then print( "negative impulse" ) end
	if event.force > maxForce then maxForce = event.force end
end )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 60 then
		print( "kept contact", kept ~= nil, kept and kept.isTouching )
		print( "preCollision seen", pre > 0, "postCollision seen", post > 0, "force positive", maxForce > 0 )
		print( "ball rests", math.floor( ball.y + 0.5 ) )
		-- Moving the ball away (it wakes) ends its contact in the next step.
		ball.y = 100
	elseif frame == 61 then
		print( "moved", ball.isAwake, math.floor( ball.y + 0.5 ) )
	end
end )
