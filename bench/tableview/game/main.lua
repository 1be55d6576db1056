-- Table view growth: N rows (LUMORA_ROWS, default 10000) inserted into a table view in one
-- go, as a game filling a list does, then the frames that lay them out and draw the visible
-- ones, then a scroll to the last row. Prints the wall-clock milliseconds of each part:
--   rows N insert X first frame Y scroll Z
-- Run the game for at least 4 frames.
local widget = require( "widget" )
local gettime = require( "socket" ).gettime

local count = tonumber( os.getenv( "LUMORA_ROWS" ) or "" ) or 10000
local rendered = 0
local list = widget.newTableView{ left = 0, top = 0, width = 320, height = 480,
	onRowRender = function( e )
		rendered = rendered + 1
		local label = display.newText( e.row, "row " .. e.row.index, 10, 20, native.systemFont, 14 )
		label.anchorX = 0
	end }

local started = gettime()
for i = 1, count do
	list:insertRow{ rowHeight = 40, isCategory = i % 100 == 1, params = { n = i } }
end
local inserted = gettime()

local frame, firstFrame, scrolled = 0, nil, nil
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		-- Frame 1 ran the listeners that lay the rows out; it was drawn before this one.
		firstFrame = gettime()
		list:scrollToIndex( count, 0 )
	elseif frame == 4 then
		scrolled = gettime()
		print( string.format( "rows %d insert %.1f first frame %.1f scroll %.1f rendered %d", count,
			( inserted - started ) * 1000, ( firstFrame - inserted ) * 1000, ( scrolled - firstFrame ) * 1000,
			rendered ) )
	end
end )
