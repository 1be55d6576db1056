-- The button: a nine-slice image, two sheet frames, two image files, a vector shape or just a
-- label, with a "default" and an "over" look, and press, release and event callbacks.
local widget = require( "widget" )

local M =
{
	_options = {},
	_widgetName = "widget.newButton",
}

local NINE_SLICES = { "topLeft", "topMiddle", "topRight", "middleLeft", "middle", "middleRight",
	"bottomLeft", "bottomMiddle", "bottomRight" }

local FADE_TIME = 50
-- The least space between a label and the sides of its button's frame.
local LABEL_MARGIN = 4

local function fail( message )
	widget._error( "ERROR: " .. M._widgetName .. message )
end

local copyColor = widget._colour

local function applyColor( object, c )
	if object and c then
		widget._setColour( object, c )
	end
end

local function applyStroke( object, c )
	if object and c then
		widget._setColour( object, c, "setStrokeColor" )
	end
end

------------------------------------------------------------------------------------------
-- Views of each kind. Each answers a table of display objects: default and over parts.

-- Size of a sheet frame from the sheet's layout.
local function frameSize( layout, index )
	local frames = layout and layout.frames
	local f = frames and frames[index]
	if f then return f.width, f.height end
	return nil
end

local function newNineSlice( button, o )
	local sheet, data = o.sheet, o.data
	local w, h = o.width, o.height
	local function index( name )
		local frame = o[name .. "Frame"]
		if type( frame ) == "number" then return frame end
		return data and data:getFrameIndex( frame )
	end
	local function slices( suffix )
		local group = display.newGroup()
		button:insert( group )
		local tlw, tlh = frameSize( o.layout, index( "topLeft" .. suffix ) )
		local brw, brh = frameSize( o.layout, index( "bottomRight" .. suffix ) )
		local left, top = math.min( tlw or 8, w * 0.5 ), math.min( tlh or 8, h * 0.5 )
		local right, bottom = math.min( brw or left, w * 0.5 ), math.min( brh or top, h * 0.5 )
		local cw, ch = math.max( w - left - right, 1 ), math.max( h - top - bottom, 1 )
		local columns = { { -w * 0.5, left }, { -w * 0.5 + left, cw }, { w * 0.5 - right, right } }
		local rows = { { -h * 0.5, top }, { -h * 0.5 + top, ch }, { h * 0.5 - bottom, bottom } }
		for r = 1, 3 do
			for c = 1, 3 do
				local name = NINE_SLICES[( r - 1 ) * 3 + c] .. suffix
				local image = display.newImageRect( group, sheet, index( name ), columns[c][2], rows[r][2] )
				widget._topLeft( image, columns[c][1], rows[r][1] )
			end
		end
		return group
	end
	return { default = slices( "" ), over = slices( "Over" ) }
end

local function newTwoFrame( button, o )
	local function image( frame )
		local index = frame
		local fw, fh = frameSize( o.layout, index )
		local w, h = o.width or fw, o.height or fh
		if w and h then
			return display.newImageRect( button, o.sheet, index, w, h )
		end
		return display.newImage( button, o.sheet, index )
	end
	return { default = image( o.defaultFrame ), over = image( o.overFrame ) }
end

local function newTwoImage( button, o )
	local function image( file )
		if o.width and o.height then
			return display.newImageRect( button, file, o.baseDir, o.width, o.height )
		end
		return display.newImage( button, file, o.baseDir )
	end
	return { default = image( o.defaultFile ), over = image( o.overFile ) }
end

local function newShape( button, o )
	local name = type( o.shape ) == "string" and o.shape:lower() or ""
	local shape
	if name == "roundedrect" or name == "roundedrectangle" then
		shape = widget._centre( display.newRoundedRect( button, 0, 0, o.width or 150, o.height or 50, o.cornerRadius or 4 ), 0, 0 )
	elseif name == "circle" then
		shape = display.newCircle( button, 0, 0, o.radius or 50 )
	elseif name == "polygon" then
		local vertices = type( o.vertices ) == "table" and o.vertices or { -20, -25, 20, 0, -20, 25 }
		shape = display.newPolygon( button, 0, 0, vertices )
	else
		shape = widget._centre( display.newRect( button, 0, 0, o.width or 150, o.height or 50 ), 0, 0 )
	end
	local fill = type( o.fillColor ) == "table" and o.fillColor or {}
	local stroke = type( o.strokeColor ) == "table" and o.strokeColor or {}
	button._fillColors = { default = copyColor( fill.default, { 1, 1, 1, 1 } ), over = copyColor( fill.over, copyColor( fill.default, { 1, 1, 1, 1 } ) ) }
	if type( o.strokeWidth ) == "number" and o.strokeWidth > 0 then
		shape.strokeWidth = o.strokeWidth
		button._strokeColors = { default = copyColor( stroke.default, { 0, 0, 0, 1 } ), over = copyColor( stroke.over, copyColor( stroke.default, { 0, 0, 0, 1 } ) ) }
	end
	return { shape = shape }
end

------------------------------------------------------------------------------------------
-- State

local function setState( button, state )
	button._state = state
	local parts = button._parts
	if parts.default and parts.over then
		parts.default.isVisible = state == "default"
		parts.over.isVisible = state == "over"
	end
	if parts.shape then
		applyColor( parts.shape, button._fillColors[state] )
		if button._strokeColors then applyStroke( parts.shape, button._strokeColors[state] ) end
	end
	if button._label then
		applyColor( button._label, button._labelColor[state] )
	end
end

local function fade( button, alpha )
	if not button._alphaFade or button._hasLabelColor then return end
	local target = button._label or button
	if button._fade then transition.cancel( button._fade ) end
	button._fade = transition.to( target, { alpha = alpha, time = FADE_TIME,
		onComplete = function() button._fade = nil end } )
end

local function release( button )
	setState( button, "default" )
	fade( button, 1 )
	if button._isFocus then
		display.getCurrentStage():setFocus( button, nil )
		button._isFocus = false
	end
end

local function touch( self, event )
	if not self._isEnabled then
		return false
	end
	local phase = event.phase
	local onlyEvent = self._onEvent and not self._onPress and not self._onRelease
	local inside = widget._isWithinBounds( self, event )

	if phase == "began" then
		setState( self, "over" )
		fade( self, 0.5 )
		if self._onPress and not self._onEvent then
			self._onPress( event )
		end
		if self.parent then
			display.getCurrentStage():setFocus( self, event.id )
			self._isFocus = true
		end
	elseif self._isFocus then
		if phase == "moved" then
			if inside and self._state ~= "over" then
				setState( self, "over" )
				fade( self, 0.5 )
			elseif not inside and self._state ~= "default" then
				setState( self, "default" )
				fade( self, 1 )
			end
		elseif phase == "ended" or phase == "cancelled" then
			if inside and self._onRelease and not self._onEvent then
				self._onRelease( event )
			end
			release( self )
		end
	elseif phase ~= "began" then
		-- A touch that did not begin on the button.
		return false
	end

	if onlyEvent then
		if phase == "ended" and not inside then
			local copy = {}
			for k, v in pairs( event ) do copy[k] = v end
			copy.phase = "cancelled"
			event = copy
		end
		self._onEvent( event )
	end
	return true
end

------------------------------------------------------------------------------------------
-- Methods

-- Places the label by its centre (see widget._centre): an aligned label's edge meets the
-- frame's, also after its text changed.
local function placeLabel( button, label )
	local place = button._labelPlace
	local x = place.x
	if place.align == "left" then
		x = -place.frameWidth * 0.5 + label.width * 0.5 + place.x
	elseif place.align == "right" then
		x = place.frameWidth * 0.5 - label.width * 0.5 + place.x
	end
	widget._centre( label, x, place.y )
end

-- A label wider than the button's frame keeps its start and its end (widget._fitText).
local function fitLabel( button, label, text )
	local width = button._labelPlace.frameWidth
	widget._fitText( label, text, width > 0 and width - 2 * LABEL_MARGIN or nil )
end

local function setLabel( self, text )
	local label = self._textLabel
	fitLabel( self, label, tostring( text ) )
	placeLabel( self, label )
	label.isVisible = true
	self._label = label
	self._labelText = tostring( text )
	applyColor( label, self._labelColor[self._state] )
end

local function getLabel( self )
	return self._labelText
end

local function setEnabled( self, flag )
	self._isEnabled = flag and true or false
	if not self._isEnabled and self._isFocus then
		release( self )
	end
end

local function setFillColor( self, ... )
	local shape = self._parts.shape
	if not shape then return end
	local c = { ... }
	if type( c[1] ) == "table" then
		self._fillColors = { default = copyColor( c[1].default, self._fillColors.default ), over = copyColor( c[1].over, self._fillColors.over ) }
	else
		self._fillColors = { default = copyColor( c ), over = self._fillColors.over }
	end
	applyColor( shape, self._fillColors[self._state] )
end

local function loseFocus( self )
	release( self )
end

local function finalize( self )
	if self._fade then
		transition.cancel( self._fade )
		self._fade = nil
	end
	if self._isFocus then
		display.getCurrentStage():setFocus( nil )
		self._isFocus = false
	end
end

------------------------------------------------------------------------------------------
-- Construction

local SLICE_FRAMES = {}
for _, name in ipairs( NINE_SLICES ) do
	SLICE_FRAMES[#SLICE_FRAMES + 1] = name .. "Frame"
	SLICE_FRAMES[#SLICE_FRAMES + 1] = name .. "OverFrame"
end

-- The game's sheet (frames are its numbers), else the theme's (frames are looked up by name).
local function sheetFor( o, themeOptions )
	if o.sheet ~= nil then return o.sheet end
	if themeOptions and themeOptions.sheet and themeOptions.data then
		return widget._newThemeSheet( themeOptions )
	end
	return nil
end

function M.new( options, theme )
	local o = options or {}
	local t = theme or {}

	local imageless = o.shape ~= nil or o.textOnly
	if not imageless then
		widget._checkRequirements( options, theme, M._widgetName )
	end

	local labelColor = o.labelColor or t.labelColor or { default = { 0, 0, 0 }, over = { 0.25, 0.25, 0.25, 0.5 } }
	local r =
	{
		id = o.id or "widget_button",
		baseDir = o.baseDir or system.ResourceDirectory,
		widgetType = "button",
		width = o.width or t.width,
		height = o.height or t.height,
		label = o.label or "",
		font = o.font or t.font or native.systemFont,
		fontSize = o.fontSize or t.fontSize or 14,
		labelAlign = o.labelAlign or "center",
		labelXOffset = o.labelXOffset or 0,
		labelYOffset = o.labelYOffset or 0,
		emboss = o.emboss,
		isEnabled = o.isEnabled ~= false,
		shape = o.shape,
		cornerRadius = o.cornerRadius,
		radius = o.radius,
		vertices = o.vertices,
		fillColor = o.fillColor,
		strokeColor = o.strokeColor,
		strokeWidth = o.strokeWidth,
		textOnly = o.textOnly or false,
		defaultFile = o.defaultFile,
		overFile = o.overFile,
		defaultFrame = o.defaultFrame,
		overFrame = o.overFrame,
	}
	if type( r.emboss ) ~= "boolean" then r.emboss = t.emboss or false end
	for _, name in ipairs( SLICE_FRAMES ) do
		r[name] = o[name] or t[name]
	end

	local allSlices = true
	for _, name in ipairs( SLICE_FRAMES ) do
		if r[name] == nil then allSlices = false end
	end

	local kind
	if not ( r.defaultFrame or r.overFrame or r.defaultFile or r.overFile or r.textOnly or r.shape ) and allSlices then
		kind = "nineSlice"
	elseif r.overFrame ~= nil and r.defaultFrame == nil and not r.shape then
		fail( ": defaultFrame definition expected, got nil" )
	elseif r.defaultFrame ~= nil and not r.shape then
		kind = "twoFrame"
		if r.overFrame == nil then r.overFrame = r.defaultFrame end
	elseif r.overFile ~= nil and r.defaultFile == nil and not r.shape then
		fail( ": defaultFile definition expected, got nil" )
	elseif r.defaultFile ~= nil and not r.shape then
		kind = "twoImage"
		if r.overFile == nil then r.overFile = r.defaultFile end
	elseif r.shape and not r.textOnly then
		kind = "shape"
	elseif r.textOnly then
		kind = "textOnly"
	end

	if kind == "nineSlice" then
		if not r.width then fail( ": width expected, got nil" ) end
		if not r.height then fail( ": height expected, got nil" ) end
		r.sheet, r.data, r.layout = sheetFor( o, t )
		if not r.sheet then fail( ": 9 piece frame or default/over frame definition expected, got nil" ) end
	elseif kind == "twoFrame" then
		-- Frame numbers refer to the game's own image sheet.
		r.sheet = o.sheet
		if not r.sheet then fail( ": sheet definition expected, got nil" ) end
	elseif kind == nil then
		fail( ": 9 piece frame or default/over frame definition expected, got nil" )
	end

	local button = widget._new( r )
	button._widgetName = M._widgetName
	if kind == "nineSlice" then
		button._parts = newNineSlice( button, r )
	elseif kind == "twoFrame" then
		button._parts = newTwoFrame( button, r )
	elseif kind == "twoImage" then
		button._parts = newTwoImage( button, r )
	elseif kind == "shape" then
		button._parts = newShape( button, r )
	else
		button._parts = {}
	end
	button._kind = kind

	-- The label, placed by its alignment within the button's frame.
	local frame = button._parts.default or button._parts.shape
	local frameWidth = frame and frame.contentWidth or 0
	local newText = r.emboss and display.newEmbossedText or display.newText
	local label = newText( { parent = button, text = r.label, x = 0, y = 0, font = r.font, fontSize = r.fontSize } )
	button._labelPlace = { align = r.labelAlign, frameWidth = frameWidth, x = r.labelXOffset, y = r.labelYOffset }
	fitLabel( button, label, r.label )
	placeLabel( button, label )
	button._label = label
	button._labelText = r.label
	button._labelColor = { default = copyColor( labelColor.default, { 0, 0, 0, 1 } ), over = copyColor( labelColor.over, { 0, 0, 0, 1 } ) }
	button._hasLabelColor = o.labelColor ~= nil
	button._alphaFade = t.alphaFade or false
	if r.label == "" and kind ~= "textOnly" then
		-- Without a label the whole button fades.
		button._label = nil
		label.isVisible = false
	end

	button._isEnabled = r.isEnabled
	button._onPress = type( o.onPress ) == "function" and o.onPress or nil
	button._onRelease = type( o.onRelease ) == "function" and o.onRelease or nil
	button._onEvent = type( o.onEvent ) == "function" and o.onEvent or nil
	button._textLabel = label
	setState( button, "default" )

	button.touch = touch
	button:addEventListener( "touch", button )
	button.setLabel = setLabel
	button.getLabel = getLabel
	button.setEnabled = setEnabled
	button.setFillColor = setFillColor
	button._loseFocus = loseFocus
	button._finalize = finalize

	widget._calculatePosition( button, o )
	return button
end

return M
