-- Picker wheel widget: columns of labelled rows, each scrolled on its own; the row in the
-- middle band is the column's value. A drag moves a column with the finger (half as far
-- beyond its first and last rows); on release it coasts by the finger's last speed and
-- settles on the nearest row, then onValueSelected gets { column, row, target }. A tap on a
-- row settles it in the band.
local widget = require( "widget" )

local M = {}

local kName = "widget.newPickerWheel"
local kSettleTime = 300       -- ms to slide into place
local kCoastTime = 250        -- ms of the release speed added to the final place
local kTapSlop = 6            -- pixels a tap may move
local kStillTime = 100        -- ms without movement before a release after which nothing coasts
local kDefaultWidth = 296

-- The content's y that puts row in the band.
local function rowY( column, row )
	return -( row - 1 ) * column._rowHeight
end

local function colourLabels( column )
	for i, label in ipairs( column._labels ) do
		widget._setColour( label, i == column._row and column._selectedColour or column._colour )
	end
end

-- Slides (or puts) the column's content onto row; reports when it got there.
local function settle( picker, column, row, animate, report )
	row = math.max( 1, math.min( #column._labels, row ) )
	column._row = row
	transition.cancel( column._content )
	local function done()
		colourLabels( column )
		if report and picker._onValueSelected then
			widget._call( picker._onValueSelected, { name = "pickerWheel", column = column._index, row = row, target = picker } )
		end
	end
	if animate then
		transition.to( column._content, { y = rowY( column, row ), time = kSettleTime, transition = easing.outQuad, onComplete = done } )
	else
		column._content.y = rowY( column, row )
		done()
	end
end

local function columnTouch( column, event )
	local picker = column._picker
	local phase = event.phase
	local content = column._content
	if phase == "began" then
		widget._focus( column, event )
		transition.cancel( content )
		column._startY, column._startContentY = event.y, content.y
		column._lastY, column._lastTime, column._speed = event.y, system.getTimer(), 0
		column._moved = false
	elseif not column._hasFocus then
		return false
	elseif phase == "moved" then
		local dy = event.y - column._startY
		if math.abs( dy ) > kTapSlop then column._moved = true end
		local y = column._startContentY + dy
		local top, bottom = rowY( column, #column._labels ), 0
		-- half the movement past either end
		if y > bottom then y = bottom + ( y - bottom ) * 0.5 end
		if y < top then y = top + ( y - top ) * 0.5 end
		content.y = y
		local now = system.getTimer()
		if now > column._lastTime then
			column._speed = ( event.y - column._lastY ) / ( now - column._lastTime )
		end
		column._lastY, column._lastTime = event.y, now
	elseif phase == "ended" or phase == "cancelled" then
		widget._releaseFocus( column, event )
		local row
		if not column._moved then
			-- a tap: the touched row comes to the band
			local b = column._band.contentBounds
			local offset = ( event.y - ( b.yMin + b.yMax ) * 0.5 ) / column._rowHeight
			row = column._row + math.floor( offset + 0.5 )
		else
			local speed = ( system.getTimer() - column._lastTime > kStillTime ) and 0 or column._speed
			local projected = content.y + speed * kCoastTime
			row = math.floor( -projected / column._rowHeight + 0.5 ) + 1
		end
		settle( picker, column, row, true, true )
	end
	return true
end

local function getValues( self )
	local values = {}
	for i, column in ipairs( self._columns ) do
		values[i] = { value = column._values[column._row], index = column._row }
	end
	return values
end

-- Moves column's selection to row; snapToIndex puts it there at once, else it slides.
local function selectValue( self, columnIndex, row, snapToIndex )
	local column = self._columns[tonumber( columnIndex ) or 0]
	if not column then
		widget._error( "ERROR: selectValue: column index expected between 1 and " .. #self._columns .. ", got " .. tostring( columnIndex ) )
	end
	row = tonumber( row )
	if not row then
		widget._error( "ERROR: selectValue: row index expected, got nil" )
	end
	settle( self, column, math.floor( row ), not snapToIndex, false )
end

local function finalize( self )
	for _, column in ipairs( self._columns ) do
		transition.cancel( column._content )
	end
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local sheet, frames = widget._sheetAndFrames( opt, theme, {
		backgroundFrame = "backgroundFrame", overlayFrame = "overlayFrame", separatorFrame = "separatorFrame",
	}, kName )
	theme = theme or {}
	local columns = opt.columns
	if type( columns ) ~= "table" or #columns < 1 then
		widget._error( "ERROR: " .. kName .. ": columns expected, a list of at least one column" )
	end
	-- Every column is checked before anything is drawn: a refused picker leaves nothing.
	for i, spec in ipairs( columns ) do
		local labels = type( spec ) == "table" and spec.labels
		if type( labels ) ~= "table" or #labels < 1 then
			widget._error( "ERROR: " .. kName .. ": column " .. i .. ": labels expected, a list of at least one label" )
		end
	end

	local group = widget._newGroup( opt, "widget_pickerWheel", "pickerWheel" )
	local height = widget._size( opt, theme, "height", theme.overlayFrameHeight or 222 )
	local rowHeight = widget._size( opt, theme, "rowHeight", 40 )
	local fontSize = widget._size( opt, theme, "fontSize", 20 )
	local font = opt.font or theme.font or native.systemFont
	local colour = opt.fontColor or theme.fontColor or { 0.6, 0.6, 0.6 }
	local selectedColour = opt.fontColorSelected or theme.fontColorSelected or { 0, 0, 0 }
	local separatorWidth = widget._size( opt, theme, "separatorFrameWidth", 2 )

	-- column widths: as given, the rest sharing what is left of the picker's width
	local width = widget._size( opt, nil, "width", kDefaultWidth )
	local given, open = 0, 0
	for _, c in ipairs( columns ) do
		if type( c.width ) == "number" then given = given + c.width else open = open + 1 end
	end
	local share = open > 0 and math.max( rowHeight, ( width - given ) / open ) or 0
	local total = 0
	for _, c in ipairs( columns ) do total = total + ( type( c.width ) == "number" and c.width or share ) end

	local background = display.newImageRect( group, sheet, frames.backgroundFrame, total, height )
	background.x = total * 0.5
	group._columns = {}
	local x = 0
	for i, spec in ipairs( columns ) do
		local labels = spec.labels
		local w = type( spec.width ) == "number" and spec.width or share
		local column = widget._newPlainContainer( w, height )
		group:insert( column )
		column.x = x + w * 0.5
		column._index, column._picker, column._rowHeight = i, group, rowHeight
		column._colour, column._selectedColour = spec.fontColor or colour, spec.fontColorSelected or selectedColour
		column._content = display.newGroup()
		column:insert( column._content )
		column._labels, column._values = {}, {}
		local align = spec.align or "center"
		local padding = spec.labelPadding or 10
		for r, value in ipairs( labels ) do
			local label = display.newText( column._content, tostring( value ), 0, 0, font, fontSize )
			local x = 0
			if align == "left" then
				x = -w * 0.5 + padding + label.width * 0.5
			elseif align == "right" then
				x = w * 0.5 - padding - label.width * 0.5
			end
			widget._centre( label, x, ( r - 1 ) * rowHeight )
			column._labels[r], column._values[r] = label, value
		end
		-- the whole column takes touches, and its band marks the selected row
		local hit = widget._newHitArea( column, 0, 0, w, height )
		hit:toBack()
		column._band = widget._newHitArea( column, 0, 0, w, rowHeight )
		column.touch = columnTouch
		column:addEventListener( "touch", column )
		group._columns[i] = column
		settle( group, column, math.floor( tonumber( spec.startIndex ) or 1 ), false, false )
		x = x + w
		if i < #columns then
			display.newImageRect( group, sheet, frames.separatorFrame, separatorWidth, height ).x = x
		end
	end
	local overlay = display.newImageRect( group, sheet, frames.overlayFrame, total, height )
	overlay.x = total * 0.5

	group._onValueSelected = opt.onValueSelected
	group.getValues = getValues
	group.selectValue = selectValue
	group._finalize = finalize
	return widget._finish( group, opt )
end

return M
