-- Makes one object of every kind a game can hold (display objects, paints, paths,
-- textures, effects, sheets, joints, sounds, database handles, files, patterns, ...),
-- each under a name. Everything made is inserted into the group given.
local M = {}

-- A short WAV file (8-bit mono silence) in the temporary directory.
local function writeWav()
	local path = system.pathForFile( "blip.wav", system.TemporaryDirectory )
	local f = io.open( path, "wb" )
	if not f then return nil end
	local n = 800
	local function u32( v ) return string.char( v % 256, math.floor( v / 256 ) % 256, math.floor( v / 65536 ) % 256, math.floor( v / 16777216 ) % 256 ) end
	local function u16( v ) return string.char( v % 256, math.floor( v / 256 ) % 256 ) end
	f:write( "RIFF", u32( 36 + n ), "WAVEfmt ", u32( 16 ), u16( 1 ), u16( 1 ), u32( 8000 ), u32( 8000 ), u16( 1 ), u16( 8 ),
		"data", u32( n ), string.rep( string.char( 128 ), n ) )
	f:close()
	return "blip.wav"
end

function M.make( group )
	local k = {}
	local function add( name, value ) if value ~= nil then k[#k + 1] = { name = name, value = value } end end
	local function try( f, ... ) local ok, v = pcall( f, ... ); if ok then return v end end

	local rect = display.newRect( group, 20, 20, 10, 10 )
	rect:setFillColor( 1, 0, 0 )
	rect:setStrokeColor( 0, 1, 0 )
	rect.strokeWidth = 2
	add( "rect", rect )
	add( "paint", rect.fill )
	add( "strokePaint", rect.stroke )
	add( "rectPath", rect.path )
	local image = display.newImageRect( group, "dot.png", 8, 8 )
	add( "image", image )
	add( "bitmapPaint", image and image.fill )
	local blurred = display.newImageRect( group, "dot.png", 8, 8 )
	if blurred then
		blurred.fill.effect = "filter.blur"
		add( "effect", blurred.fill.effect )
		local composite = display.newImageRect( group, "dot.png", 8, 8 )
		composite.fill = { type = "composite", paint1 = { type = "image", filename = "dot.png" }, paint2 = { type = "image", filename = "walk.png" } }
		composite.fill.effect = "composite.add"
		add( "compositeEffect", composite.fill.effect )
		add( "compositePaint", composite.fill )
	end
	local gradient = display.newRect( group, 0, 0, 4, 4 )
	gradient.fill = { type = "gradient", color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 } }
	add( "gradientPaint", gradient.fill )
	local sheet = try( graphics.newImageSheet, "walk.png", { width = 16, height = 16, numFrames = 4 } )
	add( "sheet", sheet )
	if sheet then
		local sheetRect = display.newRect( group, 0, 0, 4, 4 )
		sheetRect.fill = { type = "image", sheet = sheet, frame = 2 }
		add( "sheetPaint", sheetRect.fill )
		add( "sprite", display.newSprite( group, sheet, { name = "walk", start = 1, count = 4, time = 400 } ) )
	end
	add( "circle", display.newCircle( group, 5, 5, 4 ) )
	add( "circlePath", k[#k].value.path )
	add( "roundedRect", display.newRoundedRect( group, 5, 5, 8, 8, 2 ) )
	add( "roundedPath", k[#k].value.path )
	add( "polygon", display.newPolygon( group, 5, 5, { 0, 0, 10, 0, 5, 8 } ) )
	add( "polygonPath", k[#k].value.path )
	add( "mesh", display.newMesh( group, 5, 5, { mode = "triangles", vertices = { 0, 0, 10, 0, 5, 8 } } ) )
	add( "meshPath", k[#k].value.path )
	add( "line", display.newLine( group, 0, 0, 10, 10, 20, 5 ) )
	add( "text", display.newText( group, "hé", 10, 10, native.systemFont, 12 ) )
	add( "embossed", display.newEmbossedText( group, "x", 10, 10, native.systemFont, 12 ) )
	add( "textField", native.newTextField( 60, 60, 100, 30 ) ); group:insert( k[#k].value )
	add( "textBox", native.newTextBox( 60, 120, 100, 60 ) ); group:insert( k[#k].value )
	add( "group", display.newGroup() ); group:insert( k[#k].value )
	add( "container", display.newContainer( group, 20, 20 ) )
	add( "snapshot", display.newSnapshot( group, 20, 20 ) )
	add( "emitter", try( display.newEmitter, { textureFileName = "dot.png", maxParticles = 4, particleLifespan = 0.2,
		startColorAlpha = 1, startParticleSize = 2, emitterType = 0, duration = -1 } ) )
	if k[#k].name == "emitter" then group:insert( k[#k].value ) end
	add( "stage", display.getCurrentStage() )
	add( "imageTexture", try( graphics.newTexture, { type = "image", filename = "dot.png" } ) )
	add( "canvasTexture", try( graphics.newTexture, { type = "canvas", width = 16, height = 16 } ) )
	add( "captureTexture", try( graphics.newTexture, { type = "capture", width = 16, height = 16 } ) )
	add( "mask", try( graphics.newMask, "dot.png" ) )
	add( "outline", try( graphics.newOutline, 2, "dot.png" ) )
	add( "font", try( native.newFont, "DejaVu Sans", 12 ) )
	if try( graphics.defineVertexExtension, { name = "sweepext", { name = "w", type = "float" } } ) ~= nil or true then
		local r = display.newRect( group, 0, 0, 4, 4 )
		pcall( function() r.fillExtension = "sweepext" end )
		add( "vertexExtension", r.fillExtendedData )
	end

	local sqlite3 = require "sqlite3"
	local db = sqlite3.open_memory()
	add( "database", db )
	add( "statement", db and db:prepare( "SELECT 1" ) )
	local lpeg = require "lpeg"
	add( "pattern", lpeg.P( "a" ) )
	local lfs = require "lfs"
	local _, dir = lfs.dir( system.pathForFile( "", system.TemporaryDirectory ) )
	add( "directory", dir )
	add( "file", io.open( system.pathForFile( "sweep.txt", system.TemporaryDirectory ), "w+" ) )
	local utf8 = require "plugin.utf8"
	add( "utf8", utf8 and true )
	local wav = writeWav()
	add( "sound", wav and audio.loadSound( wav, system.TemporaryDirectory ) )
	add( "stream", wav and audio.loadStream( wav, system.TemporaryDirectory ) )
	add( "notification", try( system.scheduleNotification, 3600, { alert = "x" } ) )
	local devices = system.getInputDevices and system.getInputDevices() or {}
	add( "inputDevice", devices[1] )
	add( "dispatcher", try( system.newEventDispatcher ) )
	add( "timer", timer.performWithDelay( 1e6, function() end ) )
	add( "transition", transition.to( rect, { time = 1e6, x = 5 } ) )
	add( "coroutine", coroutine.create( function() end ) )
	add( "newproxy", newproxy( true ) )

	local physics = require "physics"
	physics.start()
	physics.setGravity( 0, 0 )
	local a = display.newRect( group, 100, 100, 10, 10 )
	local b = display.newRect( group, 120, 100, 10, 10 )
	if physics.addBody( a, "dynamic" ) and physics.addBody( b, "dynamic" ) then
		add( "body", a )
		add( "joint", physics.newJoint( "distance", a, b, 100, 100, 120, 100 ) )
		add( "weldJoint", physics.newJoint( "weld", a, b, 110, 100 ) )
	end
	add( "particleSystem", try( physics.newParticleSystem, { filename = "dot.png", radius = 2 } ) )
	return k
end

return M
