-- The widget gallery in graphics compatibility mode 1: every kind placed by left and top
-- (each prints its content bounds, which should start there), drawn with the ios7 theme, and
-- pressed by the script.
display.setDefault( "background", 0, 0, 0 )
local widget = require( "widget" )

local function bounds( name, w )
	local b = w.contentBounds
	print( string.format( "%s %d,%d .. %d,%d", name, b.xMin, b.yMin, b.xMax, b.yMax ) )
end

local function say( ... ) print( ... ) end

local button = widget.newButton{ left = 10, top = 10, label = "Press", onRelease = function() say( "button released" ) end }
bounds( "button", button )
local slider = widget.newSlider{ left = 10, top = 70, width = 200, value = 50,
	listener = function( e ) say( "slider", e.phase, e.value ) end }
bounds( "slider", slider )
local switch = widget.newSwitch{ left = 240, top = 10, initialSwitchState = false,
	onRelease = function( e ) say( "switch", e.target.isOn ) end }
bounds( "switch", switch )
local radio = widget.newSwitch{ left = 320, top = 10, style = "radio" }
bounds( "radio", radio )
local box = widget.newSwitch{ left = 370, top = 10, style = "checkbox" }
bounds( "checkbox", box )
local segments = widget.newSegmentedControl{ left = 240, top = 70, segmentWidth = 60, segments = { "One", "Two", "Three" },
	onPress = function( e ) say( "segment", e.target.segmentNumber ) end }
bounds( "segments", segments )
local stepper = widget.newStepper{ left = 240, top = 120, onPress = function( e ) say( "stepper", e.phase, e.value ) end }
bounds( "stepper", stepper )
local spinner = widget.newSpinner{ left = 360, top = 120 }
bounds( "spinner", spinner )
local progress = widget.newProgressView{ left = 10, top = 120, width = 200 }
progress:setProgress( 0.5 )
bounds( "progress", progress )
local search = widget.newSearchField{ left = 10, top = 160, width = 200, placeholder = "Search" }
bounds( "search", search )
local picker = widget.newPickerWheel{ left = 10, top = 210, width = 200,
	columns = { { labels = { "a", "b", "c", "d" }, startIndex = 2 }, { labels = { "1", "2", "3" }, startIndex = 3 } } }
bounds( "picker", picker )
local scroll = widget.newScrollView{ left = 240, top = 210, width = 200, height = 200, hideScrollBar = true }
local content = display.newRect( 0, 0, 100, 50 )
content:setFillColor( 255, 0, 0 )
scroll:insert( content )
bounds( "scroll", scroll )
local rows = widget.newTableView{ left = 240, top = 430, width = 200, height = 120,
	onRowTouch = function( e ) say( "row", e.phase, e.target.index ) end }
for i = 1, 5 do rows:insertRow{ rowHeight = 40 } end
bounds( "table", rows )
local tabs = widget.newTabBar{ left = 0, top = 588, width = 480,
	buttons = { { id = "home", label = "Home", selected = true },
		{ id = "list", label = "List", onPress = function( e ) say( "tab", e.target.id ) end } } }
bounds( "tabs", tabs )
