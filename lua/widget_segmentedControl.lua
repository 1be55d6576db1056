-- Segmented control widget: a row of labelled segments of which one is selected. A press on
-- a segment selects it and calls onPress with the event's target the control, whose
-- segmentNumber and segmentLabel tell the selection.
local widget = require( "widget" )

local M = {}

local kName = "widget.newSegmentedControl"

local function select( self, number )
	self.segmentNumber = number
	self.segmentLabel = self._labels[number]
	for i, segment in ipairs( self._segments ) do
		local on = ( i == number )
		segment.on.isVisible = on
		segment.off.isVisible = not on
		widget._setColour( segment.label, on and self._labelColor.over or self._labelColor.default )
	end
end

local function setActiveSegment( self, number )
	number = tonumber( number )
	if not number or number < 1 or number > #self._segments or number ~= math.floor( number ) then
		widget._error( "ERROR: setActiveSegment: segment number expected between 1 and " .. #self._segments .. ", got " .. tostring( number ) )
	end
	select( self, number )
end

local function touch( self, event )
	if self._isEnabled == false then return false end
	if event.phase ~= "began" then return true end
	local b = self._row.contentBounds
	local count = #self._segments
	local number = math.floor( ( event.x - b.xMin ) / math.max( 1, b.xMax - b.xMin ) * count ) + 1
	number = math.max( 1, math.min( count, number ) )
	select( self, number )
	if self._onPress then
		event.target = self
		widget._call( self._onPress, event )
	end
	return true
end

-- One segment's pieces, plain or selected, from x0 to x1: the rounded end caps on the
-- first and last segments, the middle stretched over the rest.
local function segmentPieces( parent, sheet, frames, selected, x0, x1, isFirst, isLast, capWidth, height )
	local piece = display.newGroup()
	parent:insert( piece )
	local suffix = selected and "SelectedFrame" or "Frame"
	local left, right = x0, x1
	if isFirst then
		local cap = display.newImageRect( piece, sheet, frames["leftSegment" .. suffix], capWidth, height )
		cap.x = x0 + capWidth * 0.5
		left = x0 + capWidth
	end
	if isLast then
		local cap = display.newImageRect( piece, sheet, frames["rightSegment" .. suffix], capWidth, height )
		cap.x = x1 - capWidth * 0.5
		right = x1 - capWidth
	end
	if right > left then
		local middle = display.newImageRect( piece, sheet, frames["middleSegment" .. suffix], right - left, height )
		middle.x = ( left + right ) * 0.5
	end
	return piece
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local names = {}
	for _, part in ipairs( { "leftSegment", "middleSegment", "rightSegment" } ) do
		names[part .. "Frame"] = part .. "Frame"
		names[part .. "SelectedFrame"] = part .. "SelectedFrame"
	end
	names.dividerFrame = "dividerFrame"
	local sheet, frames = widget._sheetAndFrames( opt, theme, names, kName )

	local labels = opt.segments or { "Item 1", "Item 2" }
	if type( labels ) ~= "table" or #labels < 1 then
		widget._error( "ERROR: " .. kName .. ": segments expected, a list of at least one label" )
	end
	theme = theme or {}
	local capWidth = widget._size( opt, theme, "segmentFrameWidth", theme.width or 12 )
	local height = widget._size( opt, theme, "segmentFrameHeight", theme.height or 30 )
	local segmentWidth = math.max( capWidth, widget._size( opt, nil, "segmentWidth", 50 ) )
	local dividerWidth = widget._size( opt, theme, "dividerFrameWidth", 1 )
	local colours = opt.labelColor or theme.labelColor or {}
	local font = opt.labelFont or theme.labelFont or native.systemFont
	local fontSize = widget._size( opt, theme, "labelSize", 12 )

	local group = widget._newGroup( opt, "widget_segmentedControl", "segmentedControl" )
	group._row = display.newGroup()
	group:insert( group._row )
	group._labels = {}
	group._segments = {}
	group._labelColor = { default = colours.default or { 0, 0, 0 }, over = colours.over or { 1, 1, 1 } }
	local count = #labels
	for i, text in ipairs( labels ) do
		local x0, x1 = ( i - 1 ) * segmentWidth, i * segmentWidth
		local segment = {}
		segment.off = segmentPieces( group._row, sheet, frames, false, x0, x1, i == 1, i == count, capWidth, height )
		segment.on = segmentPieces( group._row, sheet, frames, true, x0, x1, i == 1, i == count, capWidth, height )
		group._labels[i] = tostring( text )
		-- A label wider than its segment keeps its start and its end.
		local label = widget._fitText( display.newText( group._row, "", 0, 0, font, fontSize ), group._labels[i], segmentWidth - 8 )
		segment.label = widget._centre( label,
			( x0 + x1 ) * 0.5 + ( opt.labelXOffset or 0 ), opt.labelYOffset or 0 )
		group._segments[i] = segment
	end
	for i = 1, count - 1 do
		display.newImageRect( group._row, sheet, frames.dividerFrame, dividerWidth, height ).x = i * segmentWidth
	end
	local default = tonumber( opt.defaultSegment ) or 1
	select( group, math.max( 1, math.min( count, math.floor( default ) ) ) )

	group._onPress = opt.onPress
	group.setActiveSegment = setActiveSegment
	return widget._finish( group, opt, touch )
end

return M
