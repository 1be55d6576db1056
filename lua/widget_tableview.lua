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

local function setColor( object, c )
	widget._setColour( object, c )
end

local function call( listener, event )
	if type( listener ) == "function" then
		return listener( event )
	end
end

------------------------------------------------------------------------------------------
-- Rows
--
-- Rows are records in tableView._rows; row.y (the top of the row in the content) is valid
-- for every row before tableView._layoutFrom (nil: for all). Appending a row keeps the
-- layout valid at constant cost; removing one marks it stale from there, and the next frame
-- (or a method that needs positions) lays the rows out again once. The scroll height follows
-- every change at once; the scroll bar is rebuilt once per frame.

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
	local background = widget._topLeft( display.newRect( group, 0, 0, width, row.height ), 0, 0 )
	setColor( background, row.rowColor.default )
	group._background = background
	if not tableView._noLines then
		local line = widget._topLeft( display.newRect( group, 0, 0, width, 1 ), 0, row.height - 1 )
		setColor( line, row.lineColor )
		group._line = line
	end
	row._group = group
	tableView._rendered[#tableView._rendered + 1] = row
	call( tableView._onRowRender, { name = "rowRender", row = group, target = tableView } )
end

local function layout( tableView )
	local from = tableView._layoutFrom
	if not from then return end
	tableView._layoutFrom = nil
	local rows = tableView._rows
	local previous = rows[from - 1]
	local y = previous and previous.y + previous.height or 0
	for i = from, #rows do
		local row = rows[i]
		row.y, row._index = y, i
		y = y + row.height
	end
end

-- The rows' total height became total: the content's scroll height follows now, the scroll
-- bar at the next frame.
local function setTotalHeight( tableView, total )
	tableView._totalHeight = total
	local view = tableView._view
	view._scrollHeight = math.max( total, view._height )
	tableView._areaChanged = true
	tableView._dirty = true
end

-- The first row whose bottom lies below y (binary search over the laid-out rows), or #rows + 1.
local function firstRowBelow( rows, y )
	local low, high = 1, #rows
	while low <= high do
		local middle = math.floor( ( low + high ) * 0.5 )
		local row = rows[middle]
		if row.y + row.height > y then
			high = middle - 1
		else
			low = middle + 1
		end
	end
	return low
end

-- Where the visible area's top lies in the content with the content at its top limit: in
-- compatibility mode 1 the content's origin is the view's centre.
local function contentTop( tableView )
	return tableView._isCompatibilityMode1 and -tableView._view._height * 0.5 or 0
end

-- The rendering window in content coordinates.
local function window( tableView )
	local view = tableView._view
	local top = contentTop( tableView ) - view.y
	return top - RENDER_MARGIN, top + view._height + RENDER_MARGIN
end

-- Draws the rows near the visible area and drops the others; runs when the content moved or
-- the rows changed. Costs the rows in the window, not the rows in the table.
local function refresh( tableView )
	local view = tableView._view
	if not view then return end
	local y = view.y
	if y == tableView._renderedAt and not tableView._dirty then
		return
	end
	layout( tableView )
	tableView._renderedAt = y
	tableView._dirty = false
	local top, bottom = window( tableView )
	local rows = tableView._rows

	-- Rows drawn before and now outside the window (or deleted) go; the others stay listed.
	local rendered = tableView._rendered
	local first = firstRowBelow( rows, top )
	local kept = 0
	for i = 1, #rendered do
		local row = rendered[i]
		rendered[i] = nil
		if row._group then
			if row.y + row.height > top and row.y <= bottom and rows[row._index] == row then
				kept = kept + 1
				rendered[kept] = row
			else
				unrender( tableView, row )
			end
		end
	end
	for i = first, #rows do
		local row = rows[i]
		if row.y > bottom then break end
		row._index = i
		if row._group then
			row._group.index = i
			row._group.y = row.y
		else
			render( tableView, row, i )
		end
	end
end

-- Once per frame: the scroll bar and the content's position follow the rows' height.
local function frameUpdate( tableView )
	local view = tableView._view
	if not view then return end
	if tableView._areaChanged then
		tableView._areaChanged = false
		ScrollView._rebuildScrollBar( tableView )
		if not view._isFocus and not view._tween and not view._scrollTransition then
			-- Rows removed at the end: the content comes back within its limits.
			ScrollView._applyPosition( tableView )
		end
	end
	refresh( tableView )
end

local function rowAt( tableView, x, y )
	local view = tableView._view
	local bounds = tableView.contentBounds
	if x < bounds.xMin or x > bounds.xMax or y < bounds.yMin or y > bounds.yMax then
		return nil
	end
	layout( tableView )
	local localY = y - bounds.yMin - view.y + contentTop( tableView )
	local rows = tableView._rows
	local i = firstRowBelow( rows, localY )
	local row = rows[i]
	if row and localY >= row.y then
		return row, i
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
	widget._checkNumber( self._widgetName, "insertRow: rowHeight", options.rowHeight, 0, true )
	local isCategory = options.isCategory and true or false
	local rowColor = options.rowColor or ( isCategory and self._categoryColor or self._rowColor )
	local rows = self._rows
	local index = #rows + 1
	local row =
	{
		id = options.id,
		params = options.params,
		isCategory = isCategory,
		height = options.rowHeight or 40,
		rowColor = { default = rowColor.default or DEFAULT_ROW_COLOR.default, over = rowColor.over or rowColor.default or DEFAULT_ROW_COLOR.over },
		lineColor = options.lineColor or self._lineColor,
		y = self._totalHeight,
		_index = index,
	}
	rows[index] = row
	setTotalHeight( self, self._totalHeight + row.height )
	-- A row that comes into view is drawn at once (its onRowRender runs now); the others wait
	-- until the content brings them near.
	local top, bottom = window( self )
	if row.y + row.height > top and row.y <= bottom then
		render( self, row, index )
	end
end

local function checkIndex( self, index )
	if type( index ) ~= "number" or index < 1 or index > #self._rows or index % 1 ~= 0 then
		widget._error( "ERROR: " .. self._widgetName .. ": row index out of range, got " .. tostring( index ) )
	end
end

local function deleteRow( self, index )
	checkIndex( self, index )
	local rows = self._rows
	local row = rows[index]
	unrender( self, row )
	table.remove( rows, index )
	if index <= #rows then
		self._layoutFrom = math.min( self._layoutFrom or index, index )
	end
	setTotalHeight( self, self._totalHeight - row.height )
	-- The rows below move up now (deleting costs the rows after it anyway): content past its
	-- new end comes back within its limits and rows coming into view are drawn.
	local view = self._view
	if not view._isFocus and not view._tween and not view._scrollTransition then
		ScrollView._applyPosition( self )
	end
	refresh( self )
end

local function deleteAllRows( self )
	local rows = self._rows
	for i = #rows, 1, -1 do
		unrender( self, rows[i] )
		rows[i] = nil
	end
	self._layoutFrom = nil
	local view = self._view
	self._engine:_snapBackVertical( view, false )
	view.y = self._engine.bottomLimit
	setTotalHeight( self, 0 )
end

local function getNumRows( self )
	return #self._rows
end

local function getRowAtIndex( self, index )
	local row = self._rows[index]
	return row and row._group
end

local function reloadData( self )
	local rendered = self._rendered
	for i = #rendered, 1, -1 do
		unrender( self, rendered[i] )
		rendered[i] = nil
	end
	self._dirty = true
	refresh( self )
end

-- y brought within the content's limits.
local function clampY( self, y )
	local view, engine = self._view, self._engine
	engine:_snapBackVertical( view, false )
	return math.max( engine.upperLimit, math.min( engine.bottomLimit, y ) )
end

local function scrollToY( self, options )
	options = options or {}
	local y = widget._checkNumber( self._widgetName, "scrollToY: y", options.y ) or 0
	self:scrollToPosition( { y = clampY( self, y + self._engine.bottomLimit - ( self._view._topPadding or 0 ) ),
		time = options.time, onComplete = options.onComplete } )
end

local function scrollToIndex( self, index, time, onComplete )
	checkIndex( self, index )
	layout( self )
	local row = self._rows[index]
	self._engine:_snapBackVertical( self._view, false )
	self:scrollToPosition( { y = clampY( self, self._engine.bottomLimit - row.y ), time = time, onComplete = onComplete } )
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

	tableView = ScrollView.new( scrollOptions, nil, M._widgetName )
	tableView._widgetType = "tableView"
	tableView._rows = {}
	tableView._rendered = {}
	tableView._totalHeight = 0
	tableView._isCompatibilityMode1 = widget._isCompatibilityMode1()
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
		frameUpdate( self )
	end
	Runtime:addEventListener( "enterFrame", tableView )

	local scrollFinalize = tableView._finalize
	tableView._finalize = function( self )
		Runtime:removeEventListener( "enterFrame", self )
		scrollFinalize( self )
	end

	widget._methods( tableView, "_view", {
		insertRow = insertRow,
		deleteRow = deleteRow,
		deleteAllRows = deleteAllRows,
		getNumRows = getNumRows,
		getRowAtIndex = getRowAtIndex,
		reloadData = reloadData,
		scrollToY = scrollToY,
		scrollToIndex = scrollToIndex,
	} )
	-- Rows, not loose objects, make up a table view's content.
	tableView.insert = nil
	tableView.remove = nil
	return tableView
end

return M
