-- The widget library's front module: constructors for every widget kind, the current theme,
-- and the helpers the widget modules share.
local widget =
{
	version = "2.0",
	themeName = "default",
	mouseEventsEnabled = false,
	theme = nil,
}

local function isCompatibilityMode1()
	return display.getDefault( "graphicsCompatibility" ) == 1
end

-- Errors meant for the game name its line: they are raised at the first caller that is not
-- an embedded module (the executable's chunks are named "=" followed by the module's name).
function widget._error( message )
	local level = 2
	while true do
		local info = debug.getinfo( level, "S" )
		if not info then
			error( message, 0 )
		end
		if info.what ~= "C" and string.sub( info.source, 1, 1 ) ~= "=" then
			error( message, level )
		end
		level = level + 1
	end
end

------------------------------------------------------------------------------------------
-- Groups made after the library loads remove their child widgets through the widgets' own
-- removeSelf, so each widget's _finalize runs.

-- The children a group really has: a game may have shadowed numChildren with a field of
-- its own, so the children are counted instead.
local function childCount( group )
	local n = 0
	while group[n + 1] ~= nil do n = n + 1 end
	return n
end

local function removeChildWidgets( group )
	for i = childCount( group ), 1, -1 do
		local child = group[i]
		if child then
			if child._isWidget then
				child:removeSelf()
			elseif child.numChildren then
				removeChildWidgets( child )
			end
		end
	end
end

local function groupRemoveSelf( self )
	removeChildWidgets( self )
	local own = rawget( self, "_groupRemoveSelf" )
	if own then
		return own( self )
	end
end

local newGroup = display.newGroup
display.newGroup = function( ... )
	local group = newGroup( ... )
	group._groupRemoveSelf = group.removeSelf
	group.removeSelf = groupRemoveSelf
	return group
end

------------------------------------------------------------------------------------------
-- Widget construction

local function widgetRemoveSelf( self )
	-- Its methods refuse from now on (see guardMethods).
	rawset( self, "_removed", true )
	if type( self._finalize ) == "function" then
		self:_finalize()
	end
	return self:_removeSelf()
end

local function loseFocus()
end
widget._loseFocus = loseFocus

local function initialize( object, options )
	object.id = options.id or "widget*"
	object.baseDir = options.baseDir or system.ResourceDirectory
	object._isWidget = true
	object._widgetType = options.widgetType
	object._removeSelf = object.removeSelf
	object.removeSelf = widgetRemoveSelf
	object._loseFocus = loseFocus
	if not isCompatibilityMode1() then
		object.anchorChildren = true
	end
	return object
end

function widget._new( options )
	options = options or {}
	return initialize( display.newGroup(), options )
end

local function setEnabled( self, isEnabled )
	self._isEnabled = isEnabled ~= false
end

-- The group of a widget drawn from a theme's sheet: a widget group whose setEnabled turns its
-- touches off and on.
function widget._newGroup( options, defaultId, widgetType )
	local group = widget._new( { id = options.id or defaultId, baseDir = options.baseDir, widgetType = widgetType } )
	group.setEnabled = setEnabled
	return group
end

-- A container for a widget's parts. The library uses containers in every graphics mode, so
-- it takes the display library's form that does not warn about compatibility mode 1.
function widget._newPlainContainer( width, height )
	local new = display._newContainer or display.newContainer
	return new( width, height )
end

function widget._newContainer( options )
	options = options or {}
	local width = options.width or display.contentWidth
	local height = options.height or display.contentHeight
	local container = widget._newPlainContainer( width, height )
	container._groupRemoveSelf = container.removeSelf
	container.removeSelf = groupRemoveSelf
	return initialize( container, options )
end

------------------------------------------------------------------------------------------
-- Helpers

function widget._getFrameIndex( theme, name )
	if not theme or not theme.data or name == nil then
		return nil
	end
	local data = require( theme.data )
	return data:getFrameIndex( name )
end

-- The image sheet of a theme entry ({ sheet = image file, data = layout module }), its layout
-- module and the layout ({ frames = ... }); nil when the image cannot be loaded.
function widget._newThemeSheet( entry )
	local data = require( entry.data )
	local layout = data.sheet
	if layout == nil and type( data.getSheet ) == "function" then
		layout = data:getSheet()
	end
	local sheet = graphics.newImageSheet( entry.sheet, entry.baseDir or system.ResourceDirectory, layout )
	return sheet, data, layout
end

function widget._isWithinBounds( object, event )
	local x, y = event.x, event.y
	if type( x ) ~= "number" or type( y ) ~= "number" then
		return false
	end
	local b = object.contentBounds
	return x >= b.xMin and x <= b.xMax and y >= b.yMin and y <= b.yMax
end

function widget._convertColorToV1( color )
	if type( color ) == "table" then
		for i = 1, #color do
			color[i] = color[i] * 255
		end
	end
	return color
end

function widget._fileExists( name, baseDir )
	if type( name ) ~= "string" then
		return nil
	end
	return system.pathForFile( name, baseDir or system.ResourceDirectory )
end

function widget._calculatePosition( object, options )
	local x, y
	if options.x and options.y then
		x, y = options.x, options.y
	else
		x = ( options.left or 0 ) + object.contentWidth * 0.5
		y = ( options.top or 0 ) + object.contentHeight * 0.5
	end
	if isCompatibilityMode1() and ( object.numChildren or 0 ) > 0 then
		-- Without anchored children a group's origin need not be the centre of its box: the
		-- group moves so that the box's centre lands on (x, y).
		local b = object.contentBounds
		local ox, oy = object:localToContent( 0, 0 )
		x = x - ( ( b.xMin + b.xMax ) * 0.5 - ox )
		y = y - ( ( b.yMin + b.yMax ) * 0.5 - oy )
	end
	object.x, object.y = x, y
end

-- The checks a widget makes before it reads its theme entry: the entry (or options with their
-- own images), its sheet data (not needed when the options bring their own sheet, whose frames
-- are numbers) and its sheet.
-- Ends a constructor: the touch handler, when given, listens on the group, which is then
-- placed from the options.
function widget._finish( group, options, touch )
	if touch then
		group.touch = touch
		group:addEventListener( "touch", group )
	end
	widget._calculatePosition( group, options )
	return group
end

function widget._checkRequirements( options, theme, widgetName )
	if options and ( options.defaultFile or options.overFile ) then
		return
	end
	if not options and not theme then
		widget._error( "WARNING: Either you haven't set a theme using widget.setTheme or the widget theme you are using does not support " .. widgetName )
	end
	options = options or {}
	local noTheme = ": Attempt to create a widget with no custom imageSheet%s set and no theme set, if you want to use a theme, you must call widget.setTheme( theme )"
	if not options.data and not options.sheet and not ( theme and theme.data ) then
		widget._error( "ERROR: " .. widgetName .. ( theme and ": theme data file expected, got nil" or noTheme:format( " data" ) ) )
	end
	if not options.sheet and not ( theme and theme.sheet ) then
		widget._error( "ERROR: " .. widgetName .. ( theme and ": Theme sheet expected, got nil" or noTheme:format( "" ) ) )
	end
end

-- The image sheet and frame indices a widget draws with: options.sheet with the frame numbers
-- the options give, else the theme's sheet with its frames looked up by name. names maps each
-- option name to the theme field that names its frame by default (usually the same name).
function widget._sheetAndFrames( options, theme, names, widgetName )
	theme = theme or {}
	local frames = {}
	for option, field in pairs( names ) do
		local given = options[option]
		if given ~= nil then
			frames[option] = given
		else
			frames[option] = widget._getFrameIndex( theme, theme[field] )
		end
		if type( frames[option] ) ~= "number" then
			widget._error( "ERROR: " .. widgetName .. ": " .. option .. " definition expected, got nil" )
		end
	end
	local sheet = options.sheet
	if not sheet then
		sheet = widget._newThemeSheet( theme )
		if not sheet then
			widget._error( "ERROR: " .. widgetName .. ": cannot load the theme sheet " .. tostring( theme.sheet ) )
		end
	end
	return sheet, frames
end

-- Checks a number the game passed: nil passes (the widget's default applies); otherwise it
-- must be a number, not NaN, at least minimum (above it when exclusive) and finite unless
-- infinite is allowed. Raises "ERROR: <widget>: <name> must be ..." at the game's line.
function widget._checkNumber( widgetName, name, value, minimum, exclusive, infinite )
	if value == nil then
		return nil
	end
	local ok = type( value ) == "number" and value == value
		and ( infinite or ( value ~= math.huge and value ~= -math.huge ) )
		and ( minimum == nil or ( exclusive and value > minimum ) or ( not exclusive and value >= minimum ) )
	if not ok then
		local wanted = minimum == nil and "a number" or ( exclusive and minimum == 0 ) and "a positive number"
			or minimum == 0 and "a number not below 0" or ( "a number " .. ( exclusive and "above " or "not below " ) .. minimum )
		local got = ( value ~= value and "nan" ) or ( ( type( value ) == "number" or type( value ) == "string" ) and tostring( value ) ) or type( value )
		widget._error( "ERROR: " .. widgetName .. ": " .. name .. " must be " .. wanted .. ", got " .. got )
	end
	return value
end

-- A method's number argument: a number or a string of one; anything else, NaN included,
-- answers nil (the widget then keeps its current value).
function widget._toNumber( value )
	value = tonumber( value )
	if value ~= value then return nil end
	return value
end

-- A method called with '.' instead of ':' gets no widget as self: it is named with the
-- message the engine's own objects give for the same mistake.
local function checkSelf( self, widgetName, name )
	if type( self ) ~= "table" then
		widget._error( "ERROR: " .. widgetName .. ": " .. name .. "(): table expected. If this is a function call, you might have used '.' instead of ':'" )
	end
end

-- Methods of a widget whose parts go when it is removed: each checks that the widget is
-- still there (its field alive is set), so a call after removeSelf says so instead of
-- failing on a missing part.
function widget._methods( object, alive, methods )
	for name, method in pairs( methods ) do
		object[name] = function( self, ... )
			checkSelf( self, object._widgetName, name )
			if rawget( self, alive ) == nil then
				widget._error( "ERROR: " .. ( rawget( self, "_widgetName" ) or object._widgetName ) .. ": " .. name .. "() called after the widget was removed" )
			end
			return method( self, ... )
		end
	end
end

-- Every public method of a finished widget checks its self (see checkSelf), so a call made
-- with '.' fails at the game's line instead of deep inside the widget; and once the widget
-- is removed each (but removeSelf, which does nothing again) says so.
local function guardMethods( object, widgetName )
	local methods = {}
	for name, value in pairs( object ) do
		if type( name ) == "string" and type( value ) == "function" and string.sub( name, 1, 1 ) ~= "_" then
			methods[name] = value
		end
	end
	for name, method in pairs( methods ) do
		object[name] = function( self, ... )
			checkSelf( self, widgetName, name )
			if rawget( self, "_removed" ) and name ~= "removeSelf" then
				widget._error( "ERROR: " .. widgetName .. ": " .. name .. "() called after the widget was removed" )
			end
			return method( self, ... )
		end
	end
end

-- A number from the options, else the theme, else the default.
function widget._size( options, theme, name, default )
	local v = options[name]
	if type( v ) ~= "number" and theme then
		v = theme[name]
	end
	if type( v ) ~= "number" then
		v = default
	end
	return v
end

-- Whether the content runs in graphics compatibility mode 1 (colours 0..255, objects placed
-- by their centres whatever their anchors).
widget._isCompatibilityMode1 = isCompatibilityMode1

-- A colour table's four components, read as setFillColor reads its arguments: one number is
-- a grey, two a grey and its alpha, three or four red, green, blue (and alpha). Anything but a
-- table answers the fallback.
function widget._colour( colour, fallback )
	if type( colour ) ~= "table" then return fallback end
	local r = colour[1] or 0
	if colour[3] == nil then
		return { r, r, r, colour[2] or 1 }
	end
	return { r, colour[2] or 0, colour[3], colour[4] or 1 }
end

-- Sets a display object's colour from a table of components (see _colour, each 0..1); in
-- compatibility mode 1 the components are converted to that mode's 0..255 first (on a copy:
-- theme and option tables are shared and keep their values).
function widget._setColour( object, colour, method )
	if type( colour ) == "table" then
		local c = widget._colour( colour )
		if isCompatibilityMode1() then
			widget._convertColorToV1( c )
		end
		object[method or "setFillColor"]( object, c[1], c[2], c[3], c[4] )
	end
end

-- Puts an object's centre at (x, y). Widgets place their parts by centres only: that means
-- the same with any default anchors and in compatibility mode 1, where x and y are always
-- an object's centre.
function widget._centre( object, x, y )
	object.anchorX, object.anchorY = 0.5, 0.5
	object.x, object.y = x, y
	return object
end

-- Shows full in a text object at most width wide: the text itself when it fits, else as
-- much of its start and of its end as fits with an ellipsis between them. Answers the object.
function widget._fitText( object, full, width )
	object.text = full
	if not ( width and width > 0 ) or object.width <= width then return object end
	local chars = {}
	for c in full:gmatch( "[%z\1-\127\194-\244][\128-\191]*" ) do chars[#chars + 1] = c end
	local function shortened( kept )
		local head, tail = math.ceil( kept / 2 ), math.floor( kept / 2 )
		return table.concat( chars, "", 1, head ) .. "\226\128\166" .. table.concat( chars, "", #chars - tail + 1, #chars )
	end
	-- The most characters kept, the start's half rounded up, with which the text fits.
	local low, high = 0, #chars - 1
	while low < high do
		local kept = math.floor( ( low + high + 1 ) / 2 )
		object.text = shortened( kept )
		if object.width <= width then low = kept else high = kept - 1 end
	end
	object.text = shortened( low )
	return object
end

-- Puts an object's top left corner at (left, top), by its centre (see _centre).
function widget._topLeft( object, left, top )
	return widget._centre( object, left + object.width * 0.5, top + object.height * 0.5 )
end

-- Stage focus for a touch on the widget's part.
function widget._focus( object, event )
	display.getCurrentStage():setFocus( object, event.id )
	object._hasFocus = true
end

function widget._releaseFocus( object, event )
	display.getCurrentStage():setFocus( object, nil )
	object._hasFocus = false
end

-- Calls listener with event when it is a function (a table listener gets its method of the
-- event's name). Answers what the listener answered.
function widget._call( listener, event )
	if type( listener ) == "function" then
		return listener( event )
	elseif type( listener ) == "table" and event.name and type( listener[event.name] ) == "function" then
		return listener[event.name]( listener, event )
	end
end

-- An invisible rectangle that takes touches and fixes the widget's bounds, so that parts
-- moving inside it (a handle, a scrolling column) do not shift the anchored group.
function widget._newHitArea( group, x, y, width, height )
	local area = widget._centre( display.newRect( group, 0, 0, width, height ), x, y )
	area.isVisible = false
	area.isHitTestable = true
	return area
end

------------------------------------------------------------------------------------------
-- Themes

function widget.setTheme( name )
	widget.theme = require( name )
	widget.themeName = name
end

function widget.isSeven()
	return widget.themeName == "widget_theme_ios7"
end

function widget.isHolo()
	return widget.themeName == "widget_theme_android_holo_light" or widget.themeName == "widget_theme_android_holo_dark"
end

function widget.setMouseEventsEnabled( flag )
	widget.mouseEventsEnabled = flag and true or false
end

-- The theme entry a constructor gets: the theme's table of that name, or its sub-table named by
-- options.style.
local function themeEntry( options, name )
	local entry = name and widget.theme and widget.theme[name]
	if type( entry ) == "table" and type( options ) == "table" and options.style ~= nil and type( entry[options.style] ) == "table" then
		entry = entry[options.style]
	end
	return entry
end

-- The number options every widget reads (its place and size); each constructor adds its own.
local commonNumbers = { "x", "y", "left", "top", "width", "height" }

-- Number options are numbers when given: another value is an error naming the option
-- (widget._checkNumber's), instead of a silent default. Which numbers a widget takes, and how
-- it brings odd ones into range, is the widget's own.
local function checkNumbers( options, widgetName, names )
	if type( options ) ~= "table" then return end
	for _, list in ipairs{ commonNumbers, names or {} } do
		for _, key in ipairs( list ) do
			if type( options[key] ) ~= "number" then
				widget._checkNumber( widgetName, key, options[key] )
			end
		end
	end
end

local function construct( widgetName, moduleName, entryName, options, numbers )
	if options ~= nil and type( options ) ~= "table" then
		error( "bad argument #1 (table expected, got " .. type( options ) .. ")", 3 )
	end
	checkNumbers( options, widgetName, numbers )
	local module = require( moduleName )
	local theme = themeEntry( options, entryName )
	local compat = isCompatibilityMode1()
	local anchorX, anchorY
	if compat then
		anchorX, anchorY = display.getDefault( "anchorX" ), display.getDefault( "anchorY" )
		display.setDefault( "anchorX", 0.5 )
		display.setDefault( "anchorY", 0.5 )
	end
	-- Each widget checks its options before it draws anything; should it fail later all the
	-- same (an image file that does not load), what it had put on the stage goes with it.
	local stage = display.getCurrentStage()
	local before = childCount( stage )
	local ok, result = pcall( module.new, options, theme )
	if not ok then
		for i = childCount( stage ), before + 1, -1 do
			local leftover = stage[i]
			pcall( rawget( leftover, "_removeSelf" ) or leftover.removeSelf, leftover )
		end
	end
	if compat then
		display.setDefault( "anchorX", anchorX )
		display.setDefault( "anchorY", anchorY )
		if ok and result then
			result.anchorX, result.anchorY = anchorX, anchorY
		end
	end
	if not ok then
		error( result, 0 )
	end
	if type( result ) == "table" then
		guardMethods( result, widgetName )
	end
	return result
end

-- Each constructor: its name, module, theme entry and the number options of its own.
local constructors =
{
	{ "newScrollView", "widget_scrollview", nil },
	{ "newTableView", "widget_tableview", "tableView" },
	{ "newPickerWheel", "widget_pickerWheel", "pickerWheel", { "fontSize", "rowHeight" } },
	{ "newSlider", "widget_slider", "slider", { "value", "frameWidth", "frameHeight", "handleWidth", "handleHeight" } },
	{ "newTabBar", "widget_tabbar", "tabBar" },
	{ "newButton", "widget_button", "button",
		{ "fontSize", "labelXOffset", "labelYOffset", "strokeWidth", "cornerRadius", "radius" } },
	{ "newSpinner", "widget_spinner", "spinner", { "deltaAngle", "incrementEvery", "time", "count" } },
	{ "newSwitch", "widget_switch", "switch" },
	{ "newStepper", "widget_stepper", "stepper",
		{ "initialValue", "minimumValue", "maximumValue", "timerIncrementSpeed", "changeSpeedAtIncrement" } },
	{ "newSearchField", "widget_searchField", "searchField", { "fontSize" } },
	{ "newProgressView", "widget_progressView", "progressView", { "fillXOffset", "fillYOffset" } },
	{ "newSegmentedControl", "widget_segmentedControl", "segmentedControl",
		{ "segmentWidth", "defaultSegment", "labelSize", "labelXOffset", "labelYOffset" } },
}
for _, c in ipairs( constructors ) do
	local name, moduleName, entryName, numbers = c[1], c[2], c[3], c[4]
	widget[name] = function( options )
		-- Not a tail call: errors are raised two levels up, at the game's line.
		local object = construct( "widget." .. name, moduleName, entryName, options, numbers )
		return object
	end
end

------------------------------------------------------------------------------------------
-- The theme at load: a theme the executable (or the game) does not carry leaves no theme set,
-- and widgets that need theme images say so when they are made.

do
	local platform = type( system.getInfo ) == "function" and system.getInfo( "platformName" ) or nil
	local name = platform == "Android" and "widget_theme_android_holo_light" or "widget_theme_ios7"
	widget.themeName = name
	local ok, theme = pcall( require, name )
	if ok and type( theme ) == "table" then
		widget.theme = theme
	end
end

return widget
