-- 10000 rectangles moved every frame: the engine's own (LUMORA_OBJECTS=engine) or plug-in
-- rectangles whose streams hold records for ids 21 to 23 only, so that every operation of
-- the frame pays the bounded search and nothing else. Prints the processor time per frame
-- of LUMORA_OBJECTS_TIMED frames after LUMORA_OBJECTS_WARMUP frames.
local kind = os.getenv( "LUMORA_OBJECTS" ) or "engine"
local count = tonumber( os.getenv( "LUMORA_OBJECTS_COUNT" ) or "10000" )
local warmup = tonumber( os.getenv( "LUMORA_OBJECTS_WARMUP" ) or "20" )
local timed = tonumber( os.getenv( "LUMORA_OBJECTS_TIMED" ) or "100" )

local make
if kind == "plugin" then
	local o = require( "plugin.objtest" )
	local stream = o.share( { { id = 21 }, { id = 22 }, { id = 23 } } )
	make = function( x, y ) return select( 3, o.push( "Rect", "r", stream, x, y, 4, 4 ) ) end
else
	make = function( x, y ) return display.newRect( x, y, 4, 4 ) end
end

local rects = {}
for i = 1, count do rects[i] = make( i % 640, ( i * 7 ) % 480 ) end

local frame, started = 0, nil
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	for i = 1, count do
		local r = rects[i]
		r.x = ( r.x + 1 ) % 640
	end
	if frame == warmup then started = os.clock() end
	if frame == warmup + timed then
		print( string.format( "cpu ms/frame %.3f", ( os.clock() - started ) * 1000 / timed ) )
	end
end )
