-- Text that changes every frame: N text objects at size 14 whose strings are set again in
-- every frame from an enterFrame listener, spread over a 640x480 screen.
-- LUMORA_TEXTS: N (default 200). LUMORA_TEXT_SCENE: "counters" (default; "Score 12345"
-- labels) or "paragraph" (one long paragraph, wrapped 200 wide, led by a changing number).
-- Timing: LUMORA_TEXT_WARMUP frames (default 20) run first, then the wall-clock time of the
-- next LUMORA_TEXT_TIMED frames (default 100) is printed as "ms/frame X", and the processor
-- time of the process (all its threads) as "cpu ms/frame X"; run the game for at least
-- WARMUP + TIMED + 1 frames.
--
-- The strings and places are the same as in yardstick.cpp, so both programs draw the same.

local count = tonumber( os.getenv( "LUMORA_TEXTS" ) or "" ) or 200
local paragraph = os.getenv( "LUMORA_TEXT_SCENE" ) == "paragraph"

local kParagraph = "The quick brown fox jumps over the lazy dog while five boxing wizards jump quickly; "
	.. "pack my box with five dozen liquor jugs, and how vexingly quick daft zebras jump."

local function label( i, frame )
	if paragraph then
		return string.format( "%d %s", frame * 7 + i, kParagraph )
	end
	return string.format( "Score %d", frame * 7 + i )
end

local texts = {}
for i = 1, count do
	local x, y = ( i * 53 ) % 600 + 20, ( i * 29 ) % 460 + 10
	local t
	if paragraph then
		t = display.newText{ text = label( i, 0 ), x = x, y = y, width = 200, fontSize = 14 }
	else
		t = display.newText( label( i, 0 ), x, y, native.systemFont, 14 )
	end
	texts[i] = t
end

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	for i = 1, count do
		texts[i].text = label( i, frame )
	end
end )

local gettime = require( "socket" ).gettime
local warmup = tonumber( os.getenv( "LUMORA_TEXT_WARMUP" ) or "" ) or 20
local timed = tonumber( os.getenv( "LUMORA_TEXT_TIMED" ) or "" ) or 100
local started, startedCPU = nil, nil
Runtime:addEventListener( "enterFrame", function()
	if frame == warmup + 1 then
		started, startedCPU = gettime(), os.clock()
	elseif frame == warmup + timed + 1 then
		print( string.format( "ms/frame %.3f", ( gettime() - started ) * 1000 / timed ) )
		print( string.format( "cpu ms/frame %.3f", ( os.clock() - startedCPU ) * 1000 / timed ) )
	end
end )
