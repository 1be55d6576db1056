-- Every way a game makes a picture, each shown in a cell of its own: 64-point cells, five
-- to a row from the top left, each picture 48 points square in the middle of its cell.
-- The test writes quad.png (red and green over blue and yellow, 64 x 64), mask.png (grey:
-- white in the top-left quarter, black elsewhere), topleft.png (the same in colour) and
-- sheet.png (a magenta frame, then a 32 x 32 quad frame) and probes the middle of each
-- quarter of every cell, and of the files saved, to tell a flip or a mirror.
--
-- A "ramp" is drawn with an effect that colours each fragment by its position: red grows
-- towards the top, green towards the right, on the screen and in a texture alike.
display.setStatusBar( display.HiddenStatusBar )
local S = 48

local function cellCentre( n )
	return 32 + 64 * ( ( n - 1 ) % 5 ), 32 + 64 * math.floor( ( n - 1 ) / 5 )
end

-- Each case is named when its picture is placed: the test reads the names in cell order.
local cells = 0
local function place( name, object )
	cells = cells + 1
	object.x, object.y = cellCentre( cells )
	print( "cell", cells, name )
	return object
end

local function newRect( parent, x, y, w, h )
	if parent then return display.newRect( parent, x, y, w, h ) end
	return display.newRect( x, y, w, h )
end

-- Four squares around 0, 0: red and green over blue and yellow.
local function quads( parent )
	local group = display.newGroup()
	if parent then parent:insert( group ) end
	local colours = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 0 } }
	for k, c in ipairs( colours ) do
		local r = display.newRect( group, ( ( k - 1 ) % 2 - 0.5 ) * S / 2, ( math.floor( ( k - 1 ) / 2 ) - 0.5 ) * S / 2,
			S / 2, S / 2 )
		r:setFillColor( unpack( c ) )
	end
	return group
end

graphics.defineEffect( { category = "generator", name = "ramp", fragment = [[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	return vec4( gl_FragCoord.y / 512.0, gl_FragCoord.x / 512.0, 0.0, 1.0 );
}
]] } )

local function ramp( parent )
	local r = newRect( parent, 0, 0, S, S )
	r.fill.effect = "generator.custom.ramp"
	return r
end

-- The whole screen captured, shown through a cell-sized window onto the first cell.
local function screenCell( name, shot )
	local box = display.newContainer( S, S )
	box:insert( shot )
	local x, y = cellCentre( 1 )
	shot.x, shot.y = display.contentCenterX - x, display.contentCenterY - y
	place( name, box )
end

local objects = require( "plugin.objtest" )
local external = require( "plugin.sotest" )

-- Before the first frame.
local source = place( "rects", quads() )
place( "image", display.newImageRect( "quad.png", S, S ) )
place( "capture in the frame of the group", display.capture( source ) )
place( "captureBounds in the frame of the group", display.captureBounds( source.contentBounds ) )
screenCell( "captureScreen in the frame of the group", display.captureScreen() )
display.save( source, "quads.png" )

local snapshot = display.newSnapshot( S, S )
quads( snapshot.group )
place( "snapshot", snapshot )
local drawn = display.newSnapshot( S, S )
quads( drawn.canvas )
drawn:invalidate( "canvas" )
place( "snapshot canvas", drawn )

local canvas = graphics.newTexture( { type = "canvas", width = S, height = S } )
canvas:draw( quads() )
canvas:invalidate()
place( "canvas texture", display.newImageRect( canvas.filename, canvas.baseDir, S, S ) )

local maskCanvas = graphics.newTexture( { type = "maskCanvas", width = S, height = S } )
local white = display.newRect( -S / 4, -S / 4, S / 2, S / 2 )
maskCanvas:draw( white )
maskCanvas:invalidate()
local masked = display.newImageRect( "quad.png", S, S )
masked:setMask( graphics.newMask( maskCanvas.filename, maskCanvas.baseDir ) )
place( "mask canvas", masked )
local fileMasked = display.newImageRect( "quad.png", S, S )
fileMasked:setMask( graphics.newMask( "mask.png" ) )
place( "mask file", fileMasked )

local sheet = graphics.newImageSheet( "sheet.png", { width = 32, height = 32, numFrames = 2 } )
place( "image sheet frame", display.newImageRect( sheet, 2, S, S ) )
local sprite = display.newSprite( sheet, { name = "quad", start = 2, count = 1 } )
sprite.xScale, sprite.yScale = S / 32, S / 32
place( "sprite frame", sprite )

local filled = display.newRect( 0, 0, S, S )
filled.fill = { type = "image", filename = "quad.png" }
place( "image fill", filled )
local composite = display.newRect( 0, 0, S, S )
composite.fill = { type = "composite", paint1 = { type = "image", filename = "quad.png" },
	paint2 = { type = "image", filename = "topleft.png" } }
composite.fill.effect = "composite.multiply"
place( "composite fill", composite )

local copied = graphics.newTexture( { type = "capture", width = S, height = S } )
local shown = display.newRect( 0, 0, S, S )
shown.fill = { type = "image", filename = copied.filename, baseDir = copied.baseDir }
place( "capture texture", shown )

local onScreen = place( "position effect", ramp() )
local rampSnapshot = display.newSnapshot( S, S )
ramp( rampSnapshot.group )
place( "position effect in a snapshot", rampSnapshot )
local rampCanvas = graphics.newTexture( { type = "canvas", width = S, height = S } )
rampCanvas:draw( ramp() )
rampCanvas:invalidate()
place( "position effect in a canvas", display.newImageRect( rampCanvas.filename, rampCanvas.baseDir, S, S ) )
place( "position effect captured", display.capture( onScreen ) )
display.save( onScreen, "ramp.png" )

local texture = external.newExternal( 4, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, "quadrants" )
place( "plug-in texture", display.newImageRect( texture.filename, texture.baseDir, S, S ) )
local _, _, pushed = objects.push( "ImageRect", "quad", { { id = 1 } }, "quad.png", S, S )
place( "plug-in image", pushed )

-- A later frame: the captures again, the saved file shown, the photo library.
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames ~= 2 then return end
	place( "capture in a later frame", display.capture( source ) )
	place( "captureBounds in a later frame", display.captureBounds( source.contentBounds ) )
	screenCell( "captureScreen in a later frame", display.captureScreen() )
	place( "saved file", display.newImageRect( "quads.png", system.DocumentsDirectory, S, S ) )
	copied:newCaptureEvent( cellCentre( 1 ) )

	display.capture( source, { saveToPhotoLibrary = true } ):removeSelf()
	display.captureBounds( source.contentBounds, true ):removeSelf()
	display.captureScreen( true ):removeSelf()
end )
