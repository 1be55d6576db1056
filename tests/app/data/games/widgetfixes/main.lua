-- Scroll areas measured from the view's top left corner to the content's far edge, never
-- below the size the game asked for; a button whose touch is cancelled inside it; misuse of
-- the scroll and table views answered by errors that name the widget.
display.setDefault( "background", 0, 0, 0 )
local widget = require( "widget" )

local frame = 0
local actions = {}
local function at( f, action ) actions[f] = actions[f] or {}; table.insert( actions[f], action ) end
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	for _, action in ipairs( actions[frame] or {} ) do action() end
end )

local function rect( view, x, y, w, h, r, g, b )
	local o = display.newRect( x, y, w, h )
	o.anchorX, o.anchorY = 0, 0
	o:setFillColor( r, g, b )
	view:insert( o )
end

local function position( name, view )
	local x, y = view:getContentPosition()
	print( frame, name, string.format( "x %.1f y %.1f", x, y ) )
end

local function scroll( name, view, where )
	view:scrollTo( where, { time = 100, onComplete = function() position( name .. " " .. where, view ) end } )
end

-- Content from y = 200 to 1100: grey rows, the last 100 units blue. A has no margin, B a top
-- margin of 30; both scroll to the bottom, then A is dragged 100 units further up and springs
-- back to its end.
local a
a = widget.newScrollView{ left = 0, top = 0, width = 150, height = 200, hideScrollBar = true,
	listener = function( e ) if e.phase == "stopped" then position( "A stopped", a ) end end }
local b = widget.newScrollView{ left = 160, top = 0, width = 150, height = 200, topPadding = 30, hideScrollBar = true }
for _, view in ipairs( { a, b } ) do
	rect( view, 0, 200, 150, 800, 0.5, 0.5, 0.5 )
	rect( view, 0, 1000, 150, 100, 0, 0, 1 )
end
position( "B top", b )
at( 2, function() scroll( "A", a, "bottom" ); scroll( "B", b, "bottom" ) end )

-- C scrolls sideways over content from x = 100 to 600; D was asked for 1200 x 1000 and holds
-- 1190 x 990.
local c = widget.newScrollView{ left = 0, top = 220, width = 150, height = 100, verticalScrollDisabled = true, hideScrollBar = true }
rect( c, 100, 0, 500, 50, 0, 1, 0 )
local d = widget.newScrollView{ left = 160, top = 220, width = 150, height = 100, scrollWidth = 1200, scrollHeight = 1000, hideScrollBar = true }
rect( d, 0, 0, 1190, 990, 1, 0, 0 )
at( 2, function() scroll( "C", c, "right" ); scroll( "D", d, "bottom" ) end )
at( 8, function() scroll( "D", d, "right" ) end )

-- E: pressed, then the touch is cancelled while still inside it.
widget.newButton{ left = 10, top = 400, shape = "rect", width = 100, height = 40, label = "E",
	onPress = function() print( frame, "E pressed" ) end,
	onRelease = function( e ) print( frame, "E released", e.phase ) end }

-- Misuse: each call runs in pcall and its message is printed.
local removedScroll = widget.newScrollView{ width = 10, height = 10 }
removedScroll:removeSelf()
local removedTable = widget.newTableView{ width = 10, height = 10 }
removedTable:removeSelf()
local rows = widget.newTableView{ left = 0, top = 480, width = 100, height = 50 }
local cases = {
	{ "NaN friction", function() widget.newScrollView{ friction = 0 / 0 } end },
	{ "NaN maxVelocity", function() widget.newScrollView{ maxVelocity = 0 / 0 } end },
	{ "negative width", function() widget.newScrollView{ width = -5 } end },
	{ "NaN height", function() widget.newScrollView{ height = 0 / 0 } end },
	{ "NaN table width", function() widget.newTableView{ width = 0 / 0 } end },
	{ "NaN row height", function() rows:insertRow{ rowHeight = 0 / 0 } end },
	{ "negative row height", function() rows:insertRow{ rowHeight = -1 } end },
	{ "removed scroll view", function() removedScroll:scrollTo( "top" ) end },
	{ "removed table view", function() removedTable:insertRow{} end },
	{ "dot call", function() rows.getNumRows() end },
}
for _, case in ipairs( cases ) do
	local ok, message = pcall( case[2] )
	print( case[1] .. ": " .. ( ok and "no error" or tostring( message ) ) )
end
print( "rows kept", rows:getNumRows() )

-- The theme's sheet module gives its layout as a field too.
local sheet = require( "widget_theme_ios7_sheet" ).sheet
print( "sheet", sheet and #sheet.frames, sheet and sheet.frames[1].width, sheet == require( "widget_theme_ios7_sheet" ):getSheet() )

-- A tab bar with no button selected lies within its width, placed by its centre (below the
-- screen, away from the touches).
local tabs = widget.newTabBar{ x = 160, y = 700, width = 300, buttons = { { label = "a" }, { label = "b" } } }
local b = tabs.contentBounds
print( "tab bar", b.xMin, b.xMax, tabs.width )
