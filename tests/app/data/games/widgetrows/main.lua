-- A table view of 20 000 rows (every 1000th a taller category row) inserted in one go, then
-- scrolled to its end, a row deleted there, and a row touched: which rows are drawn, where
-- the content is, and which row the touch finds. Inserting costs the same for every row, so
-- the whole run takes about as long as a short list.
display.setDefault( "background", 0, 0, 0 )
local widget = require( "widget" )

local frame = 0
local rows
rows = widget.newTableView{ left = 0, top = 0, width = 320, height = 480,
	onRowRender = function( e )
		local row = e.row
		local label = display.newText( row, row.params.name, 160, 20, native.systemFont, 14 )
		label:setFillColor( 0 )
	end,
	onRowTouch = function( e ) print( frame, "touch", e.phase, e.index, e.row.params.name ) end }

for i = 1, 20000 do
	local category = i % 1000 == 1
	rows:insertRow{ rowHeight = category and 60 or 40, isCategory = category, params = { name = "r" .. i } }
end

-- The drawn rows among the first and last ones.
local function drawn()
	local list = {}
	for _, range in ipairs{ { 1, 20 }, { rows:getNumRows() - 20, rows:getNumRows() } } do
		for i = range[1], range[2] do
			if rows:getRowAtIndex( i ) then list[#list + 1] = i end
		end
	end
	local _, y = rows:getContentPosition()
	return #list .. " drawn: " .. ( list[1] or "-" ) .. ".." .. ( list[#list] or "-" ) .. " at y " .. y
end

print( "inserted", rows:getNumRows(), drawn() )
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		print( frame, drawn() )
		rows:scrollToIndex( 19990, 0 )
	elseif frame == 4 then
		print( frame, drawn() )
		rows:deleteRow( 19995 )
		print( frame, "after delete", rows:getNumRows(), drawn() )
	end
end )
