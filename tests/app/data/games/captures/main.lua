-- Captures of the rendered image: display.save writes a group to files (the test decodes
-- them and compares their pixels with what display.colorSample reported here),
-- display.captureBounds copies a region (corners in any order), display.capture clamps a
-- huge object to the texture limit, and display.setDrawMode( "wireframe" ) draws outlines.
local scene = display.newGroup()
local red = display.newRect( scene, 80, 80, 100, 100 )
red:setFillColor( 1, 0, 0 )
local green = display.newRect( scene, 200, 80, 60, 60 )
green:setFillColor( 0, 1, 0 )
local blue = display.newCircle( scene, 160, 250, 50 )
blue:setFillColor( 0, 0, 1 )
local yellow = display.newRect( scene, 250, 400, 60, 60 )
yellow:setFillColor( 1, 1, 0 )

local b = scene.contentBounds
print( "bounds", b.xMin, b.yMin, b.xMax, b.yMax )

local probes = { { 80, 80 }, { 200, 80 }, { 160, 250 }, { 250, 400 }, { 150, 150 } }
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		display.save( scene, { filename = "shot.png" } )
		display.save( scene, { filename = "backdrop.png", backgroundColor = { 1, 0, 1 } } )
		display.save( scene, "shot.jpg" )
		for _, name in ipairs( { "../escape.png", "/tmp/absolute.png", "sub/../../up.png" } ) do
			display.save( scene, { filename = name } )
		end
		display.save( nil )
		display.save( scene, {} )
		for _, p in ipairs( probes ) do
			display.colorSample( p[1], p[2], function( e )
				print( "sample", e.x, e.y, math.floor( e.r * 255 + 0.5 ), math.floor( e.g * 255 + 0.5 ),
					math.floor( e.b * 255 + 0.5 ), math.floor( e.a * 255 + 0.5 ) )
			end )
		end
		local listener = { colorSample = function( self, e ) print( "table listener", e.r, e.g, e.b ) end }
		display.colorSample( 200, 80, listener )
		print( "no listener", pcall( display.colorSample, 1, 1, 5 ) )
	elseif frames == 3 then
		-- Corners given the wrong way round: the red square.
		local copy = display.captureBounds( { xMin = 130, xMax = 30, yMin = 130, yMax = 30 } )
		print( "captureBounds", copy.width, copy.height, copy.contentWidth, copy.contentHeight )
		copy.x, copy.y = 60, 420
		print( "below a pixel", display.captureBounds( { xMin = 5, xMax = 5.4, yMin = 5, yMax = 5.4 } ) )
		local whole = display.captureBounds( { xMin = -1000, yMin = -1000, xMax = 5000, yMax = 5000 } )
		print( "clipped to the screen", whole.contentWidth, whole.contentHeight )
		whole:removeSelf()
		for _, bad in ipairs( { "nothing", { xMin = 0, yMin = 0, xMax = 1 }, { xMin = 0, yMin = "a", xMax = 1, yMax = 1 } } ) do
			print( "bad bounds", pcall( display.captureBounds, bad ) )
		end
		print( "no bounds", pcall( display.captureBounds ) )

		local wide = display.newRect( 0, -100, 100000, 4 )
		local image = display.capture( wide, { captureOffscreenArea = true } )
		print( "huge capture clamped", image.width < 100000, image.width > 0, math.floor( image.contentWidth + 0.5 ) )
		image:removeSelf()
		wide:removeSelf()
		local screen = display.captureScreen()
		print( "captureScreen", screen.contentWidth, screen.contentHeight )
		screen:removeSelf()
		print( "capture of nil", display.capture( nil ) )
	elseif frames == 4 then
		display.setDrawMode( "wireframe" )
	end
end )
