-- The table view: a vertical scroll view of rows. Rows are described by insertRow and drawn as
-- groups only while they are near the visible area: onRowRender fills a row when it is made,
-- onRowTouch hears "press", "release" and "cancelled" (the finger started scrolling instead).
local widget = require( "widget" )
local ScrollView = require( "widget_scrollview" )

local M =
{
	_options = {},
	_widgetName = "widget.newTableView",
}

-- Rows this far outside the visible area are still kept drawn.
local RENDER_MARGIN = 64

local DEFAULT_ROW_COLOR = { default = { 1, 1, 1, 1 }, over = { 0.12, 0.56, 1, 1 } }
local DEFAULT_CATEGORY_COLOR = { default = { 0.59, 0.63, 0.69, 1 }, over = { 0.59, 0.63, 0.69, 1 } }
local DEFAULT_LINE_COLOR = { 0.86, 0.86, 0.86, 1 }

local function fail( message, level )
	error( "ERROR: " .. M._widgetName .. message, level or 3 )
end

local function setColor( object, c )
	object:setFillColor( c[1] or 0, c[2] or 0, c[3] or 0, c[4] or 1 )
end

local function call( listener, event )
	if type( listener ) == "function" then
		return listener( event )
	end
end

------------------------------------------------------------------------------------------
-- Rows

local function unrender( tableView, row )
	local group = row._group
	if group then
		row._group = nil
		if tableView._touchedRow == row then tableView._touchedRow = nil end
		group:removeSelf()
	end
end

local function render( tableView, row, index )
	local view = tableView._view
	local group = display.newGroup()
	view:insert( group )
	group.y = row.y
	group.index = index
	group.id = row.id
	group.params = row.params
	group.isCategory = row.isCategory
	group._row = row

	local width = view._width
	local background = display.newRect( group, 0, 0, width, row.height )
	background.anchorX, background.anchorY = 0, 0
	setColor( background, row.rowColor.default )
	group._background = background
	if not tableView._noLines then
		local line = display.newRect( group, 0, row.height - 1, width, 1 )
		line.anchorX, line.anchorY = 0, 0
		setColor( line, row.lineColor )
		group._line = line
	end
	row._group = group
	call( tableView._onRowRender, { name = "rowRender", row = group, target = tableView } )
end

-- Draws the rows near the visible area and drops the others; runs when the content moved or
-- the rows changed.
local function refresh( tableView )
	local view = tableView._view
	if not view then return end
	local y = view.y
	if y == tableView._renderedAt and not tableView._dirty then
		return
	end
	tableView._renderedAt = y
	tableView._dirty = false
	local top = -y - RENDER_MARGIN
	local bottom = -y + view._height + RENDER_MARGIN
	local rows = tableView._rows
	for i = 1, #rows do
		local row = rows[i]
		local visible = row.y + row.height >= top and row.y <= bottom
		if visible and not row._group then
			render( tableView, row, i )
		elseif not visible and row._group then
			unrender( tableView, row )
		elseif row._group then
			row._group.index = i
			row._group.y = row.y
		end
	end
end

local function layout( tableView )
	local rows = tableView._rows
	local y = 0
	for i = 1, #rows do
		rows[i].y = y
		y = y + rows[i].height
	end
	local view = tableView._view
	view._scrollHeight = math.max( y, view._height )
	ScrollView._rebuildScrollBar( tableView )
	if not view._isFocus and not view._tween and not view._scrollTransition then
		-- Rows removed at the end: the content comes back within its limits.
		ScrollView._applyPosition( tableView )
	end
	tableView._dirty = true
	refresh( tableView )
end

local function rowAt( tableView, x, y )
	local view = tableView._view
	local bounds = tableView.contentBounds
	if x < bounds.xMin or x > bounds.xMax or y < bounds.yMin or y > bounds.yMax then
		return nil
	end
	local localY = y - bounds.yMin - view.y
	local rows = tableView._rows
	for i = 1, #rows do
		local row = rows[i]
		if localY >= row.y and localY < row.y + row.height then
			return row, i
		end
	end
	return nil
end

local function rowEvent( phase, row )
	local group = row._group
	return { name = "tableView", phase = phase, row = group, target = group, id = row.id, index = group and group.index }
end

-- Row touches, seen through the scroll view's listener; every event goes on to the game's.
local function onScroll( tableView, event )
	local phase = event.phase
	if event.x and event.y and tableView._onRowTouch then
		local touched = tableView._touchedRow
		if phase == "began" then
			local row = rowAt( tableView, event.x, event.y )
			if row and row._group and not row.isCategory then
				tableView._touchedRow = row
				setColor( row._group._background, row.rowColor.over )
				call( tableView._onRowTouch, rowEvent( "press", row ) )
			end
		elseif touched and touched._group then
			local dragging = tableView._view._moveDirection ~= nil
			if phase == "moved" and dragging then
				tableView._touchedRow = nil
				setColor( touched._group._background, touched.rowColor.default )
				call( tableView._onRowTouch, rowEvent( "cancelled", touched ) )
			elseif phase == "ended" or phase == "cancelled" then
				tableView._touchedRow = nil
				setColor( touched._group._background, touched.rowColor.default )
				local same = rowAt( tableView, event.x, event.y ) == touched
				local released = phase == "ended" and same and not dragging
				call( tableView._onRowTouch, rowEvent( released and "release" or "cancelled", touched ) )
			end
		end
	end
	call( tableView._listener, event )
end

------------------------------------------------------------------------------------------
-- Methods

local function insertRow( self, options )
	options = options or {}
	if options.rowHeight ~= nil and ( type( options.rowHeight ) ~= "number" or options.rowHeight <= 0 ) then
		fail( ": rowHeight must be a positive number, got " .. tostring( options.rowHeight ) )
	end
	local isCategory = options.isCategory and true or false
	local rowColor = options.rowColor or ( isCategory and self._categoryColor or self._rowColor )
	local row =
	{
		id = options.id,
		params = options.params,
		isCategory = isCategory,
		height = options.rowHeight or 40,
		rowColor = { default = rowColor.default or DEFAULT_ROW_COLOR.default, over = rowColor.over or rowColor.default or DEFAULT_ROW_COLOR.over },
		lineColor = options.lineColor or self._lineColor,
		y = 0,
	}
	self._rows[#self._rows + 1] = row
	layout( self )
end

local function checkIndex( self, index )
	if type( index ) ~= "number" or index < 1 or index > #self._rows or index % 1 ~= 0 then
		fail( ": row index out of range, got " .. tostring( index ), 4 )
	end
end

local function deleteRow( self, index )
	checkIndex( self, index )
	unrender( self, self._rows[index] )
	table.remove( self._rows, index )
	layout( self )
end

local function deleteAllRows( self )
	for i = #self._rows, 1, -1 do
		unrender( self, self._rows[i] )
		self._rows[i] = nil
	end
	self._view.y = self._view._topPadding or 0
	layout( self )
end

local function getNumRows( self )
	return #self._rows
end

local function getRowAtIndex( self, index )
	local row = self._rows[index]
	return row and row._group
end

local function reloadData( self )
	for i = 1, #self._rows do
		unrender( self, self._rows[i] )
	end
	self._dirty = true
	refresh( self )
end

local function clampY( self, y )
	local view = self._view
	local lowest = -view._scrollHeight + view._height - ( view._bottomPadding or 0 )
	return math.max( lowest, math.min( view._topPadding or 0, y ) )
end

local function scrollToY( self, options )
	options = options or {}
	self:scrollToPosition( { y = clampY( self, options.y or 0 ), time = options.time, onComplete = options.onComplete } )
end

local function scrollToIndex( self, index, time, onComplete )
	checkIndex( self, index )
	local row = self._rows[index]
	self:scrollToPosition( { y = clampY( self, ( self._view._topPadding or 0 ) - row.y ), time = time, onComplete = onComplete } )
end

function M.new( options, theme )
	local o = options or {}
	local tableView
	local scrollOptions = {}
	for k, v in pairs( o ) do scrollOptions[k] = v end
	scrollOptions.id = o.id or "widget_tableView"
	scrollOptions.horizontalScrollDisabled = true
	scrollOptions.verticalScrollDisabled = false
	scrollOptions.scrollWidth = nil
	scrollOptions.scrollHeight = nil
	scrollOptions.listener = function( event ) return onScroll( tableView, event ) end
	if o.backgroundColor == nil and theme and type( theme.backgroundColor ) == "table" then
		scrollOptions.backgroundColor = theme.backgroundColor
	end

	tableView = ScrollView.new( scrollOptions )
	tableView._widgetType = "tableView"
	tableView._rows = {}
	tableView._noLines = o.noLines and true or false
	-- Row colours: the theme's, else plain ones.
	local t = theme or {}
	tableView._rowColor = type( t.rowColor ) == "table" and t.rowColor or DEFAULT_ROW_COLOR
	tableView._categoryColor = DEFAULT_CATEGORY_COLOR
	if type( t.categoryRowColor ) == "table" then
		tableView._categoryColor = { default = t.categoryRowColor, over = t.categoryRowColor }
	end
	tableView._lineColor = type( t.lineColor ) == "table" and t.lineColor or DEFAULT_LINE_COLOR
	tableView._onRowRender = o.onRowRender
	tableView._onRowTouch = o.onRowTouch
	tableView._listener = o.listener
	tableView._dirty = true

	function tableView:enterFrame()
		refresh( self )
	end
	Runtime:addEventListener( "enterFrame", tableView )

	local scrollFinalize = tableView._finalize
	tableView._finalize = function( self )
		Runtime:removeEventListener( "enterFrame", self )
		scrollFinalize( self )
	end

	tableView.insertRow = insertRow
	tableView.deleteRow = deleteRow
	tableView.deleteAllRows = deleteAllRows
	tableView.getNumRows = getNumRows
	tableView.getRowAtIndex = getRowAtIndex
	tableView.reloadData = reloadData
	tableView.scrollToY = scrollToY
	tableView.scrollToIndex = scrollToIndex
	-- Rows, not loose objects, make up a table view's content.
	tableView.insert = nil
	tableView.remove = nil
	return tableView
end

return M
