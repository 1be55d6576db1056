-- Scroll views and a table view under scripted touches (30 frames a second; frames counted as
-- the script counts them). Each view reports what its listener hears and where its content is.
display.setDefault( "background", 0, 0, 0 )
local widget = require( "widget" )
-- A theme of this game's own: plain scroll bars 6 px wide.
package.preload["widget_theme_plain"] = function() return { scrollBar = { width = 6 } } end
widget.setTheme( "widget_theme_plain" )

-- The script's frame number, from the clock (frame 1 is at 0 ms).
local function now() return math.floor( system.getTimer() * 0.03 + 0.5 ) + 1 end
local actions = {}
local function at( f, action ) actions[f] = actions[f] or {}; table.insert( actions[f], action ) end
Runtime:addEventListener( "enterFrame", function()
	for _, action in ipairs( actions[now()] or {} ) do action() end
end )

local function y( view )
	local _, contentY = view:getContentPosition()
	return string.format( "%.2f", contentY )
end

local function listener( name, state ) -- each view's id is its name: its events' target is the view
	return function( e ) if not ( e.target and e.target.id == name ) then print( now(), name, "target is not the widget", e.phase, e.limitReached ) end
		if e.phase == "stopped" then
			print( now(), name, "stopped" )
			if state then state.stopped = now() end
		elseif e.limitReached then
			print( now(), name, "limit reached", e.direction )
		end
	end
end

local function tall( view, height )
	local r = display.newRect( 0, 0, view.width, height )
	r.anchorX, r.anchorY = 0, 0
	r:setFillColor( 0.2, 0.4, 0.8 )
	view:insert( r )
end

-- 1: flung upward at the velocity bound (the finger moves 60 px in a frame), released on
-- frame 5; it coasts until the velocity falls below 0.01 px/ms.
local fling = {}
local one = widget.newScrollView{ id = "fling", x = 160, y = 60, width = 320, height = 120,
	scrollHeight = 4000, listener = listener( "fling", fling ) }
tall( one, 4000 )
at( 6, function() print( now(), "fling velocity", string.format( "%.4f", one:getVelocity() ) ) end )
at( 190, function()
	print( "fling: stopped on coasting frame", fling.stopped - 5 + 1, "at y", y( one ) )
end )

-- 2: dragged the same way, then held still for 10 frames before release: no fling. Later
-- scrolled to a position over 500 ms.
local two = widget.newScrollView{ id = "hold", x = 160, y = 180, width = 320, height = 110,
	scrollHeight = 2000, listener = listener( "hold" ) }
tall( two, 2000 )
at( 22, function() print( now(), "hold released at", y( two ) ) end )
at( 30, function() print( now(), "hold later", y( two ), "velocity", two:getVelocity() ) end )
at( 40, function()
	two:scrollToPosition{ y = -300, time = 500, onComplete = function()
		print( now(), "scrollToPosition done at", y( two ) )
	end }
end )

-- 3 and 4: content shorter than the view, with and without bounce. Dragged down 60 px and
-- released, then dragged up 90 px and released.
local short = {}
for i, bounce in ipairs( { true, false } ) do
	local name = bounce and "bounce" or "no bounce"
	local view = widget.newScrollView{ id = name, x = 80 + ( i - 1 ) * 160, y = 300, width = 150, height = 110,
		isBounceEnabled = bounce, listener = listener( name ) }
	local r = display.newRect( 0, 0, 100, 50 )
	r.anchorX, r.anchorY = 0, 0
	view:insert( r )
	short[i] = view
	local base = 60 + ( i - 1 ) * 40
	for _, f in ipairs( { 1, 2, 3, 15, 21, 22, 23, 35 } ) do
		at( base + f, function() print( now(), name, "y", y( view ) ) end )
	end
end

-- 5: a table view of 30 rows 40 px high: a tap on row 2, then a drag from row 3 that flings
-- the rows to the end of the list.
local table = widget.newTableView{ id = "rows", x = 160, y = 420, width = 320, height = 110,
	listener = listener( "rows" ),
	onRowRender = function( e )
		local row = e.row
		local label = display.newText( row, "row " .. row.index, 10, 20, native.systemFont, 12 )
		label.anchorX = 0
		print( now(), "render", row.index, row.id, row.params and row.params.n )
	end,
	onRowTouch = function( e ) print( now(), "row touch", e.phase, e.row.index ) end }
for i = 1, 30 do
	table:insertRow{ id = "r" .. i, rowHeight = 40, params = { n = i * 10 } }
end
at( 190, function()
	print( "rows", table:getNumRows(), "row 1 drawn", table:getRowAtIndex( 1 ) ~= nil,
		"row 30 drawn", table:getRowAtIndex( 30 ) ~= nil, "at", y( table ) )
	table:deleteRow( 30 )
	print( "after delete", table:getNumRows(), "row 29 drawn", table:getRowAtIndex( 29 ) ~= nil, "at", y( table ) )
	local ok, err = pcall( function() table:deleteRow( 99 ) end )
	print( "bad index", ok, err )
end )

-- 6: replaces the first view on frame 200. Its size comes from what is inserted; scrollTo
-- takes it to the bottom; a button inside hands its touch over to the view once the finger
-- moves (takeFocus); a locked view does not follow the finger.
local six
at( 200, function()
	one:removeSelf()
	six = widget.newScrollView{ id = "six", x = 160, y = 60, width = 320, height = 120, listener = listener( "six" ) }
	tall( six, 600 )
	local button = widget.newButton{ id = "inner", shape = "rect", x = 160, y = 520, width = 200, height = 40,
		onEvent = function( e )
			print( now(), "inner button", e.phase )
			if e.phase == "moved" and math.abs( e.y - e.yStart ) > 10 then
				six:takeFocus( e )
			end
		end }
	six:insert( button )
	six:scrollTo( "bottom", { time = 300, onComplete = function() print( now(), "scrollTo bottom done at", y( six ) ) end } )
end )
at( 219, function() print( now(), "six after the hand-over", y( six ) ) end )
at( 259, function() six:setIsLocked( true ); print( now(), "six locked at", y( six ) ) end )
at( 265, function() print( now(), "six still at", y( six ) ) end )

-- 7: replaces view 6 on frame 270: 10 px padding at the top, 20 at the bottom, 300 px of
-- content in a 100 px view. Scrolled to the bottom, then flung further up: both end with the
-- content's last pixel 20 px above the view's bottom edge.
local seven
at( 270, function()
	six:removeSelf()
	seven = widget.newScrollView{ id = "seven", x = 160, y = 50, width = 320, height = 100,
		topPadding = 10, bottomPadding = 20, listener = listener( "seven" ) }
	tall( seven, 300 )
	print( now(), "seven starts at", y( seven ) )
	seven:scrollTo( "bottom", { time = 100, onComplete = function() print( now(), "seven at the bottom", y( seven ) ) end } )
end )
at( 300, function() print( now(), "seven after the fling", y( seven ) ) end )
-- The table view scrolls back to its first row meanwhile; each view's scroll goes on.
at( 271, function()
	table:scrollToIndex( 1, 200, function() print( now(), "table back at row 1", y( table ) ) end )
end )

-- 8: replaces view 7 on frame 305: a horizontal strip 900 px wide in a 300 px view, flung to
-- the left into its end; the listener hears the drag's direction while the finger moves.
local eight
at( 305, function()
	seven:removeSelf()
	eight = widget.newScrollView{ id = "eight", x = 160, y = 60, width = 300, height = 120, scrollWidth = 900,
		verticalScrollDisabled = true, hideScrollBar = true,
		listener = function( e )
			local x = string.format( "%.2f", ( eight:getContentPosition() ) )
			if e.phase == "moved" then
				print( now(), "eight moved", e.direction, x )
			elseif e.phase == "stopped" or e.limitReached then
				print( now(), "eight", e.phase or "limit reached", e.direction, x )
			end
		end }
	local strip = display.newRect( 0, 0, 900, 120 )
	strip.anchorX, strip.anchorY = 0, 0
	eight:insert( strip )
end )
