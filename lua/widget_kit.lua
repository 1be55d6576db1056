-- Pieces shared by the widgets drawn from a theme's image sheet (slider, switch, stepper,
-- segmented control, tab bar, spinner, progress view, search field, picker wheel) and by the
-- theme modules: the widget's group, its placement, hit tests, the theme's sheet and frames,
-- errors raised at the game's call, and the theme tables themselves.
local M = {}

-- Errors point at the first caller that is not an embedded module (the executable's chunks
-- are named "=" followed by the module's name): the game's own call.
function M.raise( message )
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

-- The widget's group: id, base directory, kind, a removeSelf that runs the widget's
-- _finalize before the group goes, and setEnabled (a disabled widget ignores touches).
function M.newGroup( options, defaultId, widgetType )
	local group = display.newGroup()
	group.id = options.id or defaultId
	group.baseDir = options.baseDir or system.ResourceDirectory
	group._isWidget = true
	group._widgetType = widgetType
	group._removeSelf = group.removeSelf
	group.removeSelf = function( self )
		if type( self._finalize ) == "function" then
			self:_finalize()
		end
		return self:_removeSelf()
	end
	group._loseFocus = function() end
	group.setEnabled = function( self, isEnabled )
		self._isEnabled = isEnabled ~= false
	end
	if display.getDefault( "graphicsCompatibility" ) ~= 1 then
		group.anchorChildren = true
	end
	return group
end

-- An invisible rectangle that takes touches and fixes the widget's bounds, so that parts
-- moving inside it (a handle, a scrolling column) do not shift the anchored group.
function M.newHitArea( group, x, y, width, height )
	local area = display.newRect( group, x, y, width, height )
	area.isVisible = false
	area.isHitTestable = true
	return area
end

-- Places the widget at options.x, options.y, or by its top-left corner (left, top).
function M.place( group, options )
	if type( options.x ) == "number" and type( options.y ) == "number" then
		group.x, group.y = options.x, options.y
	else
		group.x = ( options.left or 0 ) + group.contentWidth * 0.5
		group.y = ( options.top or 0 ) + group.contentHeight * 0.5
	end
end

-- Ends a constructor: the touch handler, when given, listens on the group, which is then
-- placed from the options.
function M.finish( group, options, touch )
	if touch then
		group.touch = touch
		group:addEventListener( "touch", group )
	end
	M.place( group, options )
	return group
end

-- Whether the event's point lies within the object's content bounds (edges included).
function M.isWithinBounds( object, event )
	local b = object.contentBounds
	local x, y = event.x, event.y
	return type( x ) == "number" and type( y ) == "number" and b ~= nil
		and x >= b.xMin and x <= b.xMax and y >= b.yMin and y <= b.yMax
end

-- The checks every widget makes before it reads its theme: a theme (or options with their
-- own images), its sheet data and its sheet.
function M.checkRequirements( options, theme, widgetName )
	if options and ( options.defaultFile or options.overFile ) then
		return
	end
	if not options and not theme then
		M.raise( "WARNING: Either you haven't set a theme using widget.setTheme or the widget theme you are using does not support " .. widgetName )
	end
	options = options or {}
	if not options.data and not ( theme and theme.data ) and not options.sheet then
		if theme then
			M.raise( "ERROR: " .. widgetName .. ": theme data file expected, got nil" )
		end
		M.raise( "ERROR: " .. widgetName .. ": Attempt to create a widget with no custom imageSheet data set and no theme set, if you want to use a theme, you must call widget.setTheme( theme )" )
	end
	if not options.sheet and not ( theme and theme.sheet ) then
		if theme then
			M.raise( "ERROR: " .. widgetName .. ": Theme sheet expected, got nil" )
		end
		M.raise( "ERROR: " .. widgetName .. ": Attempt to create a widget with no custom imageSheet set and no theme set, if you want to use a theme, you must call widget.setTheme( theme )" )
	end
end

-- The image sheet and frame indices a widget draws with: options.sheet with the frame
-- numbers the options give, else the theme's sheet with its frames looked up by name.
-- names maps each option name to the theme field that names its frame by default (usually
-- the same name).
function M.sheetAndFrames( options, theme, names, widgetName )
	theme = theme or {}
	local frames = {}
	local data = theme.data and require( theme.data )
	for option, field in pairs( names ) do
		local given = options[option]
		if given ~= nil then
			frames[option] = given
		elseif data and theme[field] then
			frames[option] = data:getFrameIndex( theme[field] )
		end
		if type( frames[option] ) ~= "number" then
			M.raise( "ERROR: " .. widgetName .. ": " .. option .. " definition expected, got nil" )
		end
	end
	local sheet = options.sheet
	if not sheet then
		sheet = graphics.newImageSheet( theme.sheet, data:getSheet() )
		if not sheet then
			M.raise( "ERROR: " .. widgetName .. ": cannot load the theme sheet " .. tostring( theme.sheet ) )
		end
	end
	return sheet, frames
end

-- A number from the options, else the theme, else the default.
function M.size( options, theme, name, default )
	local v = options[name]
	if type( v ) ~= "number" and theme then
		v = theme[name]
	end
	if type( v ) ~= "number" then
		v = default
	end
	return v
end

-- Sets a display object's colour from a table of components ({ r, g, b [, a] }).
function M.setColour( object, colour, method )
	if type( colour ) == "table" then
		object[method or "setFillColor"]( object, colour[1] or 0, colour[2] or colour[1] or 0, colour[3] or colour[1] or 0, colour[4] or 1 )
	end
end

-- Stage focus for a touch on the widget's part.
function M.focus( object, event )
	display.getCurrentStage():setFocus( object, event.id )
	object._hasFocus = true
end

function M.releaseFocus( object, event )
	display.getCurrentStage():setFocus( object, nil )
	object._hasFocus = false
end

-- Calls listener with event when it is a function (a table listener gets its method of the
-- event's name). Answers what the listener answered.
function M.call( listener, event )
	if type( listener ) == "function" then
		return listener( event )
	elseif type( listener ) == "table" and event.name and type( listener[event.name] ) == "function" then
		return listener[event.name]( listener, event )
	end
end

-- ----------------------------------------------------------------------------
-- Themes: every theme module is this table built from its palette. The frame names are
-- those of the sheets drawn by tools/widget-themes/generate.py.

local function nineSlices( entry, prefix )
	local parts = { "topLeft", "topMiddle", "topRight", "middleLeft", "middle", "middleRight",
		"bottomLeft", "bottomMiddle", "bottomRight" }
	for _, part in ipairs( parts ) do
		entry[part .. "Frame"] = prefix .. part
		entry[part .. "OverFrame"] = prefix .. part .. "Over"
	end
	return entry
end

-- The sheet's file: the display's image suffix picks a larger version when the game has one.
local function sheetFile( name )
	local suffix = display.imageSuffix
	if type( suffix ) == "string" and suffix ~= "" then
		local file = name .. suffix .. ".png"
		if system.pathForFile( file, system.ResourceDirectory ) then
			return file
		end
	end
	return name .. ".png"
end

-- palette: accent, text, labelOver, font, fontSize, emboss, alphaFade (colours as { r, g, b }).
function M.newTheme( name, palette )
	local sheet, data = sheetFile( name ), name .. "_sheet"
	local function entry( t )
		t.sheet, t.data = sheet, data
		return t
	end
	local theme = {}

	theme.button = entry( nineSlices( {
		width = 180, height = 40,
		labelColor = { default = palette.accentText or palette.accent, over = palette.labelOver },
		font = palette.font or native.systemFont, fontSize = palette.fontSize or 14,
		emboss = palette.emboss or false, alphaFade = palette.alphaFade or false,
	}, "button_" ) )

	theme.scrollBar = entry( {
		width = 5, height = 5,
		topFrame = "scrollBar_top", middleFrame = "scrollBar_middle", bottomFrame = "scrollBar_bottom",
	} )

	theme.slider = entry( {
		frameWidth = 10, frameHeight = 10, handleWidth = 28, handleHeight = 28,
		leftFrame = "slider_leftFill", middleFrame = "slider_middle", rightFrame = "slider_right",
		fillFrame = "slider_fill", topFrame = "slider_top", middleVerticalFrame = "slider_middleVertical",
		bottomFrame = "slider_bottomFill", fillVerticalFrame = "slider_fillVertical",
		handleFrame = "slider_handle",
	} )

	local onOff = {
		onOffBackgroundFrame = "switch_onOffOn", onOffBackgroundOffFrame = "switch_onOffOff",
		onOffBackgroundWidth = 60, onOffBackgroundHeight = 30,
		onOffHandleDefaultFrame = "switch_handle", onOffHandleOverFrame = "switch_handleOver",
		onOffHandleWidth = 30, onOffHandleHeight = 30,
	}
	theme.switch = entry( {
		onOff = entry( onOff ),
		radio = entry( { width = 30, height = 30, frameOff = "switch_radioOff", frameOn = "switch_radioOn" } ),
		checkbox = entry( { width = 30, height = 30, frameOff = "switch_checkboxOff", frameOn = "switch_checkboxOn" } ),
	} )
	for k, v in pairs( onOff ) do
		theme.switch[k] = v
	end

	theme.segmentedControl = entry( {
		width = 12, height = 30, dividerFrameWidth = 1, dividerFrameHeight = 30,
		leftSegmentFrame = "segmentedControl_left", leftSegmentSelectedFrame = "segmentedControl_leftOn",
		middleSegmentFrame = "segmentedControl_middle", middleSegmentSelectedFrame = "segmentedControl_middleOn",
		rightSegmentFrame = "segmentedControl_right", rightSegmentSelectedFrame = "segmentedControl_rightOn",
		dividerFrame = "segmentedControl_divider",
		labelColor = { default = palette.accent, over = { 1, 1, 1 } },
		labelSize = palette.fontSize or 14, labelFont = palette.font or native.systemFont,
	} )

	theme.tabBar = entry( {
		backgroundFrame = "tabBar_background", backgroundFrameWidth = 8, backgroundFrameHeight = 52,
		tabSelectedLeftFrame = "tabBar_selectedLeft", tabSelectedMiddleFrame = "tabBar_selectedMiddle",
		tabSelectedRightFrame = "tabBar_selectedRight", tabSelectedFrameWidth = 8, tabSelectedFrameHeight = 52,
		iconDefaultFrame = "tabBar_iconDefault", iconOverFrame = "tabBar_iconOver", iconWidth = 32, iconHeight = 32,
		labelColor = { default = palette.tabLabel or { 0.56, 0.56, 0.56 }, over = palette.accent },
		labelSize = 10, labelFont = palette.font or native.systemFont,
	} )

	theme.stepper = entry( {
		width = 96, height = 30,
		defaultFrame = "stepper_default", noMinusFrame = "stepper_noMinus", noPlusFrame = "stepper_noPlus",
		minusActiveFrame = "stepper_minusActive", plusActiveFrame = "stepper_plusActive",
	} )

	theme.spinner = entry( {
		width = 40, height = 40, startFrame = "spinner_spinner", deltaAngle = 30, incrementEvery = 80,
	} )

	theme.progressView = entry( {
		fillOuterLeftFrame = "progressView_leftOuter", fillOuterMiddleFrame = "progressView_middleOuter",
		fillOuterRightFrame = "progressView_rightOuter", fillOuterWidth = 10, fillOuterHeight = 10,
		fillInnerLeftFrame = "progressView_leftFill", fillInnerMiddleFrame = "progressView_middleFill",
		fillInnerRightFrame = "progressView_rightFill", fillWidth = 10, fillHeight = 10,
	} )

	theme.searchField = entry( {
		leftFrame = "searchField_leftEdge", middleFrame = "searchField_middle", rightFrame = "searchField_rightEdge",
		magnifyingGlassFrame = "searchField_magnifyingGlass", cancelFrame = "searchField_remove",
		edgeWidth = 15, edgeHeight = 30, magnifyingGlassFrameWidth = 16, magnifyingGlassFrameHeight = 16,
		cancelFrameWidth = 16, cancelFrameHeight = 16,
		textColor = { 0, 0, 0 }, placeholderColor = { 0.6, 0.6, 0.6 },
	} )

	theme.pickerWheel = entry( {
		backgroundFrame = "pickerWheel_background", backgroundFrameWidth = 8, backgroundFrameHeight = 222,
		overlayFrame = "pickerWheel_overlay", overlayFrameWidth = 8, overlayFrameHeight = 222,
		separatorFrame = "pickerWheel_separator", separatorFrameWidth = 2, separatorFrameHeight = 222,
		rowHeight = 40, fontSize = 20, font = palette.font or native.systemFont,
		fontColor = palette.pickerText or { 0.6, 0.6, 0.6 }, fontColorSelected = palette.text,
	} )

	theme.tableView = entry( {
		rowColor = { default = palette.rowColor or { 1, 1, 1 }, over = palette.rowOver or { 0.82, 0.82, 0.82 } },
		lineColor = palette.lineColor or { 0.86, 0.86, 0.86 },
		categoryRowColor = palette.categoryColor or { 0.95, 0.95, 0.95 },
	} )

	return theme
end

return M
