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
	-- then the fixed group holding the scroll bar.
	local background = display.newRect( scrollView, 0, 0, width, height )
	local color = options.backgroundColor
	background:setFillColor( color[1] or 1, color[2] or 1, color[3] or 1, color[4] or 1 )
	if options.hideBackground then
		background.isVisible = false
		background.isHitTestable = true
	end

	local frame = display.newGroup()
	scrollView:insert( frame )
	frame.x, frame.y = -width * 0.5, -height * 0.5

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
	view._scrollWidth = math.max( options.scrollWidth or width, width )
	view._scrollHeight = math.max( options.scrollHeight or height, height )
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
	if position == "top" then
		params.y = view._topPadding or 0
	elseif position == "bottom" then
		-- The end the finger can drag to: the last bottomPadding pixels stay clear.
		params.y = -view._scrollHeight + view._height - ( view._bottomPadding or 0 )
	elseif position == "left" then
		params.x = view._leftPadding or 0
	elseif position == "right" then
		params.x = -view._scrollWidth + view._width - ( view._rightPadding or 0 )
	else
		error( "ERROR: " .. M._widgetName .. ": scrollTo position must be \"top\", \"bottom\", \"left\" or \"right\", got " .. tostring( position ), 2 )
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
	local scrollView = self
	timer.performWithDelay( 2, function()
		if not scrollView._view then return end
		scrollView._view._scrollWidth = math.max( width, scrollView._view._width )
	end )
end

local function setScrollHeight( self, height )
	local scrollView = self
	timer.performWithDelay( 2, function()
		if not scrollView._view then return end
		scrollView._view._scrollHeight = math.max( height, scrollView._view._height )
		rebuildScrollBar( scrollView )
	end )
end

local function updateScrollAreaSize( self )
	local view = self._view
	view._scrollWidth = math.max( view.contentWidth, view._width )
	view._scrollHeight = math.max( view.contentHeight, view._height )
	rebuildScrollBar( self )
	applyPosition( self )
end

local function setSize( self, width, height )
	local view = self._view
	self.width, self.height = width, height
	view._background.width, view._background.height = width, height
	view._width, view._height = width, height
	view.parent.x, view.parent.y = -width * 0.5, -height * 0.5
	view._fixedGroup.y = -height * 0.5
	view._scrollWidth = math.max( view.contentWidth, width )
	view._scrollHeight = math.max( view.contentHeight, height )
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

function M.new( options )
	local o = options or {}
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
	createScrollView( scrollView, resolved )
	widget._calculatePosition( scrollView, { x = o.x, y = o.y, left = o.left, top = o.top } )

	scrollView.scrollToPosition = scrollToPosition
	scrollView.scrollTo = scrollTo
	scrollView.getContentPosition = getContentPosition
	scrollView.getView = getView
	scrollView.getVelocity = getVelocity
	scrollView.setScrollWidth = setScrollWidth
	scrollView.setScrollHeight = setScrollHeight
	scrollView.updateScrollAreaSize = updateScrollAreaSize
	scrollView.setSize = setSize
	scrollView.insert = insert
	scrollView.remove = remove
	scrollView.setIsLocked = setIsLocked
	scrollView.takeFocus = takeFocus
	scrollView.scale = scale
	scrollView._finalize = finalize
	return scrollView
end

return M
