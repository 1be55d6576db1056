-- The scroll view: a clipping container showing part of a content group that the finger drags
-- and flings (the scrolling engine of widget_momentumScrolling).
local widget = require( "widget" )
local MomentumScrolling = require( "widget_momentumScrolling" )

local M =
{
	_options = {},
	_widgetName = "widget.newScrollView",
}

local SCROLL_TAG = "_widgetScrollTransition"

-- A view's own timed scroll (tagged for games that cancel by tag); a new one replaces it, and
-- the scrolls of other views go on.
local function cancelScroll( view )
	if view._scrollTransition then
		transition.cancel( view._scrollTransition )
		view._scrollTransition = nil
	end
end

local function opt( value, default )
	if value == nil then return default end
	return value
end

local function createScrollView( scrollView, options )
	local engine = MomentumScrolling:new()
	local width, height = options.width, options.height

	-- The background, then the content's frame (its origin is the view's top left corner),
	-- then the fixed group holding the scroll bar. In compatibility mode 1 the engine's limits
	-- lie half the view's size further up and left, so the frame's origin is the view's centre.
	local background = widget._centre( display.newRect( scrollView, 0, 0, width, height ), 0, 0 )
	local color = options.backgroundColor
	widget._setColour( background, color[1] ~= nil and color or { 1, 1, 1, 1 } )
	if options.hideBackground then
		background.isVisible = false
		background.isHitTestable = true
	end

	local frame = display.newGroup()
	scrollView:insert( frame )
	local compat = widget._isCompatibilityMode1()
	if not compat then
		frame.x, frame.y = -width * 0.5, -height * 0.5
	end

	local view = display.newGroup()
	frame:insert( view )

	local fixedGroup = display.newGroup()
	scrollView:insert( fixedGroup )
	fixedGroup.x, fixedGroup.y = 0, -height * 0.5

	view._widget = scrollView
	view._engine = engine
	view._fixedGroup = fixedGroup
	view._background = background
	view._widgetType = "scrollView"
	view._width, view._height = width, height
	-- The scroll size the game asked for: the content's extent never makes the area smaller.
	view._askedScrollWidth, view._askedScrollHeight = options.scrollWidth or 0, options.scrollHeight or 0
	view._scrollWidth = math.max( view._askedScrollWidth, width )
	view._scrollHeight = math.max( view._askedScrollHeight, height )
	view._topPadding, view._bottomPadding = options.topPadding, options.bottomPadding
	view._leftPadding, view._rightPadding = options.leftPadding, options.rightPadding
	view._isHorizontalScrollingDisabled = options.horizontalScrollDisabled
	view._isVerticalScrollingDisabled = options.verticalScrollDisabled
	view._isLocked = options.isLocked or ( options.horizontalScrollDisabled and options.verticalScrollDisabled )
	view._friction = options.friction
	view._maxVelocity = options.maxVelocity
	view.scrollStopThreshold = options.scrollStopThreshold
	view.isBounceEnabled = options.isBounceEnabled
	view.autoHideScrollBar = options.autoHideScrollBar
	view._hideScrollBar = options.hideScrollBar
	view._scrollBarOptions = options.scrollBarOptions
	view._listener = options.listener
	view._velocity = 0
	view.x, view.y = options.leftPadding, options.topPadding
	if compat then
		view.x, view.y = view.x - width * 0.5, view.y - height * 0.5
	end

	scrollView._view = view
	scrollView._engine = engine

	-- Touches anywhere on the view (background or content) drive the engine; the focus the
	-- engine takes is on the content, whose parents see the touch too.
	function scrollView:touch( event )
		if event.phase == "began" then
			view._timeHeld = event.time
		end
		if not view._isLocked then
			engine:_touch( view, event )
		end
		if view._listener then
			local copy = {}
			for k, v in pairs( event ) do copy[k] = v end
			copy.direction = engine._direction
			copy.target = scrollView
			view._listener( copy )
		end
		return true
	end
	scrollView:addEventListener( "touch", scrollView )

	function view:enterFrame( event )
		engine:_runtime( view, event )
	end
	Runtime:addEventListener( "enterFrame", view )

	if not view._hideScrollBar and view._scrollHeight > height and not view._isLocked then
		engine:createScrollBar( view, view._scrollBarOptions )
	end
	return view
end

------------------------------------------------------------------------------------------
-- Methods

local function stopScrolling( view )
	view._updateRuntime = false
	view._trackVelocity = false
	view._velocity = 0
end

local function scrollToPosition( self, options )
	options = options or {}
	local view = self._view
	stopScrolling( view )
	if view._tween then
		transition.cancel( view._tween )
		view._tween = nil
	end
	cancelScroll( view )
	local onComplete = options.onComplete
	view._scrollTransition = transition.to( view, {
		x = options.x or view.x,
		y = options.y or view.y,
		time = options.time or 400,
		tag = SCROLL_TAG,
		transition = easing.inOutQuad,
		onComplete = function()
			view._scrollTransition = nil
			if view._scrollBar then view._scrollBar:move() end
			if type( onComplete ) == "function" then onComplete() end
		end,
	} )
end

local function scrollTo( self, position, options )
	options = options or {}
	local view = self._view
	cancelScroll( view )
	position = position or "top"
	local params = {
		time = options.time or 400,
		tag = SCROLL_TAG,
		transition = easing.inOutQuad,
		onComplete = function()
			view._scrollTransition = nil
			if type( options.onComplete ) == "function" then options.onComplete() end
			stopScrolling( view )
			if view._scrollBar then view._scrollBar:move() end
		end,
	}
	-- The ends the finger can drag to (the engine's limits): the last bottomPadding or
	-- rightPadding pixels stay clear.
	local engine = self._engine
	engine:_snapBackVertical( view, false )
	if position == "top" then
		params.y = engine.bottomLimit
	elseif position == "bottom" then
		params.y = engine.upperLimit
	elseif position == "left" then
		params.x = engine.rightLimit
	elseif position == "right" then
		params.x = engine.leftLimit
	else
		widget._error( "ERROR: " .. self._widgetName .. ": scrollTo position must be \"top\", \"bottom\", \"left\" or \"right\", got " .. tostring( position ) )
	end
	view._scrollTransition = transition.to( view, params )
end

local function getContentPosition( self )
	return self._view.x, self._view.y
end

local function getView( self )
	return self._view
end

local function getVelocity( self )
	return self._view._velocity
end

local function rebuildScrollBar( self )
	local view = self._view
	if view._scrollBar then
		view._scrollBar:removeSelf()
		view._scrollBar = nil
	end
	if not view._hideScrollBar and view._scrollHeight > view._height and not view._isLocked then
		self._engine:createScrollBar( view, view._scrollBarOptions )
	end
end

M._rebuildScrollBar = rebuildScrollBar

-- Puts the content back within its limits at once.
local function applyPosition( self )
	local view, engine = self._view, self._engine
	engine:_snapBackVertical( view, false )
	if engine.upperLimit and view.y < engine.upperLimit then view.y = engine.upperLimit end
	if view.y > engine.bottomLimit then view.y = engine.bottomLimit end
	if engine.leftLimit and view.x < engine.leftLimit then view.x = engine.leftLimit end
	if view.x > engine.rightLimit then view.x = engine.rightLimit end
	if view._scrollBar then view._scrollBar:move() end
end

M._applyPosition = applyPosition

local function setScrollWidth( self, width )
	widget._checkNumber( self._widgetName, "setScrollWidth: width", width, 0 )
	local scrollView = self
	timer.performWithDelay( 2, function()
		local view = scrollView._view
		if not view then return end
		view._askedScrollWidth = width
		view._scrollWidth = math.max( width, view._width )
	end )
end

local function setScrollHeight( self, height )
	widget._checkNumber( self._widgetName, "setScrollHeight: height", height, 0 )
	local scrollView = self
	timer.performWithDelay( 2, function()
		local view = scrollView._view
		if not view then return end
		view._askedScrollHeight = height
		view._scrollHeight = math.max( height, view._height )
		rebuildScrollBar( scrollView )
	end )
end

-- The far right and bottom edges of the content in its own coordinates (0 when it is empty
-- or lies above and left of its origin): the scroll area runs from the view's top left corner
-- to there, wherever the content starts.
local function contentExtent( view )
	if ( view.numChildren or 0 ) == 0 then
		return 0, 0
	end
	local b = view.contentBounds
	local ox, oy = view:localToContent( 0, 0 )
	local right, bottom = b.xMax - ox, b.yMax - oy
	if right ~= right or bottom ~= bottom then
		return 0, 0
	end
	return math.max( right, 0 ), math.max( bottom, 0 )
end

-- The scroll size: the content's extent, never less than the game asked for nor than the view.
local function measureScrollArea( view )
	local right, bottom = contentExtent( view )
	view._scrollWidth = math.max( right, view._askedScrollWidth or 0, view._width )
	view._scrollHeight = math.max( bottom, view._askedScrollHeight or 0, view._height )
end

local function updateScrollAreaSize( self )
	measureScrollArea( self._view )
	rebuildScrollBar( self )
	applyPosition( self )
end

local function setSize( self, width, height )
	widget._checkNumber( self._widgetName, "setSize: width", width, 0 )
	widget._checkNumber( self._widgetName, "setSize: height", height, 0 )
	local view = self._view
	self.width, self.height = width, height
	view._background.width, view._background.height = width, height
	local dx, dy = ( view._width - width ) * 0.5, ( view._height - height ) * 0.5
	view._width, view._height = width, height
	if widget._isCompatibilityMode1() then
		-- The content's origin is the view's centre: the top left corner moved by half the change.
		view.x, view.y = view.x + dx, view.y + dy
	else
		view.parent.x, view.parent.y = -width * 0.5, -height * 0.5
	end
	view._fixedGroup.y = -height * 0.5
	measureScrollArea( view )
	rebuildScrollBar( self )
	applyPosition( self )
end

local function insert( self, ... )
	self._view:insert( ... )
	updateScrollAreaSize( self )
end

local function remove( self, object )
	if type( object ) == "number" then
		self._view:remove( object )
	elseif object then
		object:removeSelf()
	end
	updateScrollAreaSize( self )
end

local function setIsLocked( self, flag )
	self._view._isLocked = flag and true or false
end

-- A widget inside the view hands its touch over: the view takes it from here as if it had
-- begun on the view.
local function takeFocus( self, event )
	local view = self._view
	display.getCurrentStage():setFocus( nil )
	local target = event.target
	if target then
		local owner = target._isWidget and target or target.parent
		if owner and type( owner._loseFocus ) == "function" then
			owner:_loseFocus()
		end
	end
	local began = {}
	for k, v in pairs( event ) do began[k] = v end
	began.phase = "began"
	began.target = self
	self:touch( began )
end

local function scale()
	print( "WARNING: " .. M._widgetName .. " does not support scaling" )
end

local function finalize( self )
	local view = self._view
	if not view then return end
	Runtime:removeEventListener( "enterFrame", view )
	cancelScroll( view )
	if view._tween then
		transition.cancel( view._tween )
		view._tween = nil
	end
	if view._scrollBar then
		view._scrollBar:removeSelf()
		view._scrollBar = nil
	end
	if view._isFocus then
		display.getCurrentStage():setFocus( nil )
		view._isFocus = false
	end
	self._view = nil
end

-- Sizes and rates the game may pass: NaN, infinite or negative values are refused (a NaN
-- friction or speed bound would carry the content off to NaN while it coasts).
local function checkOptions( o, name )
	for _, key in ipairs( { "width", "height", "scrollWidth", "scrollHeight" } ) do
		widget._checkNumber( name, key, o[key], 0 )
	end
	for _, key in ipairs( { "topPadding", "bottomPadding", "leftPadding", "rightPadding", "left", "top", "x", "y" } ) do
		widget._checkNumber( name, key, o[key] )
	end
	widget._checkNumber( name, "friction", o.friction, 0 )
	widget._checkNumber( name, "maxVelocity", o.maxVelocity, 0, false, true )
	widget._checkNumber( name, "scrollStopThreshold", o.scrollStopThreshold, 0, false, true )
end

-- widgetName: the name errors give (a table view is a scroll view too).
function M.new( options, theme, widgetName )
	local o = options or {}
	widgetName = widgetName or M._widgetName
	checkOptions( o, widgetName )
	local width = o.width or display.contentWidth
	local height = o.height or display.contentHeight
	local resolved =
	{
		id = o.id or "widget_scrollView",
		baseDir = o.baseDir,
		widgetType = "scrollView",
		width = width,
		height = height,
		listener = o.listener,
		hideBackground = o.hideBackground or false,
		backgroundColor = o.backgroundColor or { 1, 1, 1, 1 },
		topPadding = o.topPadding or 0,
		bottomPadding = o.bottomPadding or 0,
		leftPadding = o.leftPadding or 0,
		rightPadding = o.rightPadding or 0,
		horizontalScrollDisabled = o.horizontalScrollDisabled or false,
		verticalScrollDisabled = o.verticalScrollDisabled or false,
		friction = o.friction or 0.972,
		maxVelocity = o.maxVelocity or 1.5,
		scrollWidth = o.scrollWidth,
		scrollHeight = o.scrollHeight,
		hideScrollBar = o.hideScrollBar or false,
		isLocked = o.isLocked or false,
		scrollStopThreshold = o.scrollStopThreshold or 250,
		isBounceEnabled = opt( o.isBounceEnabled, true ) ~= false,
		autoHideScrollBar = opt( o.autoHideScrollBar, true ) ~= false,
		scrollBarOptions = o.scrollBarOptions or {},
	}
	local scrollView = widget._newContainer( resolved )
	scrollView._widgetName = widgetName
	createScrollView( scrollView, resolved )
	widget._calculatePosition( scrollView, { x = o.x, y = o.y, left = o.left, top = o.top } )

	widget._methods( scrollView, "_view", {
		scrollToPosition = scrollToPosition,
		scrollTo = scrollTo,
		getContentPosition = getContentPosition,
		getView = getView,
		getVelocity = getVelocity,
		setScrollWidth = setScrollWidth,
		setScrollHeight = setScrollHeight,
		updateScrollAreaSize = updateScrollAreaSize,
		setSize = setSize,
		insert = insert,
		remove = remove,
		setIsLocked = setIsLocked,
		takeFocus = takeFocus,
	} )
	scrollView.scale = scale
	scrollView._finalize = finalize
	return scrollView
end

return M
