-- The scrolling engine of the scroll view, the table view and the picker wheel: the content
-- group follows the finger, is held within its limits with a rubber band, coasts after a fling
-- with a velocity that decays each frame, springs back when it overshoots, reports phases to
-- the widget's listener and drives the scroll bar.
--
-- A widget makes one engine (require( "widget_momentumScrolling" ):new()) and calls
-- engine:_touch( view, event ) from its touch listener and engine:_runtime( view, event ) from
-- an enterFrame listener; the module itself can be used the same way with dots.
local Prototype = require( "LumoraPrototype" )

local M = Prototype:newClass( "widget_momentumScrolling" )

M.scrollStopThreshold = 250
M._direction = nil
M._didSetLimits = false

-- The finger moves this far from where it went down before a drag picks its axis.
local AXIS_THRESHOLD = 12
local SNAP_TIME = 400
local STOP_VELOCITY = 0.01
local MIN_BAR_HEIGHT = 24

local abs = math.abs

-- Method calls (engine:_touch( view, event )) and module calls (M._touch( view, event )).
local function split( a, b, c )
	if type( a ) == "table" and rawget( a, "class" ) ~= nil then
		return a, b, c
	end
	return M, a, b
end

local function isCompatibilityMode1()
	return display.getDefault( "graphicsCompatibility" ) == 1
end

local function notify( view, event )
	local listener = view._listener
	if type( listener ) == "function" then
		listener( event )
	elseif type( listener ) == "table" and type( listener[event.name or "scroll"] ) == "function" then
		listener[event.name or "scroll"]( listener, event )
	end
end

-- The target of the events the engine sends the widget's listener: the widget itself, as in
-- the touch phases the widget passes on, so that a listener can call its methods.
local function eventTarget( view )
	return view._widget or view
end

-- The widget that shows the content (its bounds are the visible area).
local function holder( view )
	return view._widget or view.parent
end

local function computeLimits( self, view )
	local compat = isCompatibilityMode1()
	self.bottomLimit = view._topPadding or 0
	if view._scrollHeight then
		self.upperLimit = -view._scrollHeight + view._height - ( view._bottomPadding or 0 )
	end
	self.rightLimit = view._leftPadding or 0
	if view._scrollWidth then
		self.leftLimit = -view._scrollWidth + view._width - ( view._rightPadding or 0 )
	end
	if compat then
		local halfHeight, halfWidth = ( view._height or 0 ) * 0.5, ( view._width or 0 ) * 0.5
		self.bottomLimit = self.bottomLimit - halfHeight
		if self.upperLimit then self.upperLimit = self.upperLimit - halfHeight end
		self.rightLimit = self.rightLimit - halfWidth
		if self.leftLimit then self.leftLimit = self.leftLimit - halfWidth end
	end
	self._didSetLimits = true
end

local function cancelTween( view )
	if view._tween then
		transition.cancel( view._tween )
		view._tween = nil
	end
end

local function moveTo( view, key, target, time )
	cancelTween( view )
	local function arrived()
		view._tween = nil
		if not view._isFocus then
			-- The content is still: getVelocity answers 0.
			view._velocity = 0
			notify( view, { phase = "stopped", target = eventTarget( view ) } )
		end
	end
	if time > 0 then
		view._tween = transition.to( view, { [key] = target, time = time, transition = easing.outQuad, onComplete = arrived } )
	else
		view[key] = target
		arrived()
	end
end

local function snapTime( view )
	return view.isBounceEnabled == false and 0 or SNAP_TIME
end

local function snapBackVertical( self, view, animate )
	computeLimits( self, view )
	if view._isVerticalScrollingDisabled then
		return "none"
	end
	local limit, target, barPosition = "none"
	local parentHeight = view._height or 0
	if view.y > self.bottomLimit or ( not view._isUsedInPickerWheel and view.contentHeight < parentHeight ) then
		limit, target, barPosition = "bottom", self.bottomLimit, "top"
	elseif self.upperLimit and view.y < self.upperLimit then
		limit, target, barPosition = "top", self.upperLimit, "bottom"
	end
	if target and animate then
		if view._scrollBar then
			view._scrollBar:setPositionTo( barPosition )
		end
		moveTo( view, "y", target, snapTime( view ) )
	end
	return limit
end

local function snapBackHorizontal( self, view, animate )
	computeLimits( self, view )
	if view._isHorizontalScrollingDisabled then
		return "none"
	end
	local limit, target = "none"
	if self.leftLimit and view.x < self.leftLimit then
		limit, target = "left", self.leftLimit
	elseif view.x > self.rightLimit then
		limit, target = "right", self.rightLimit
	end
	if target and animate then
		moveTo( view, "x", target, snapTime( view ) )
	end
	return limit
end

function M._snapBackVertical( a, b, c )
	local self, view, animate = split( a, b, c )
	return snapBackVertical( self, view, animate )
end

function M._snapBackHorizontal( a, b, c )
	local self, view, animate = split( a, b, c )
	return snapBackHorizontal( self, view, animate )
end

local function clamp( view, velocity )
	local max = view._maxVelocity or 1.5
	if velocity > max then return max end
	if velocity < -max then return -max end
	return velocity
end

local function within( self, view, key )
	if key == "y" then
		return view.y <= self.bottomLimit and ( not self.upperLimit or view.y >= self.upperLimit )
	end
	return view.x <= self.rightLimit and ( not self.leftLimit or view.x >= self.leftLimit )
end

-- One finger movement along the drag axis: key is "x" or "y".
local function drag( self, view, event, key )
	local horizontal = key == "x"
	local position = horizontal and event.x or event.y
	local previousKey = horizontal and "_prevXPos" or "_prevYPos"
	local delta = position - view[previousKey]
	view[previousKey] = position
	if delta ~= 0 then
		-- The finger still moves: a release now flings.
		view._timeHeld = event.time
	end

	local inside = within( self, view, key )
	view[key] = view[key] + ( inside and delta or delta * 0.5 )

	local previousDeltaKey = horizontal and "_prevDeltaX" or "_prevDeltaY"
	if view._widgetType == "scrollView" and view._listener and inside then
		local d = delta ~= 0 and delta or view[previousDeltaKey] or 0
		if horizontal then
			self._direction = d < 0 and "left" or d > 0 and "right" or self._direction
		else
			self._direction = d < 0 and "up" or d > 0 and "down" or self._direction
		end
	end
	view[previousDeltaKey] = delta
	view._delta = delta

	local snapBack = horizontal and snapBackHorizontal or snapBackVertical
	local limit = "none"
	if view.isBounceEnabled ~= false then
		if not view._isUsedInPickerWheel then
			limit = snapBack( self, view, false )
		end
	else
		limit = snapBack( self, view, true )
	end
	if not horizontal and limit ~= "top" and limit ~= "bottom" and view._scrollBar then
		view._scrollBar:move()
	end
end

function M._touch( a, b, c )
	local self, view, event = split( a, b, c )
	local phase = event.phase
	local stage = display.getCurrentStage()

	if phase == "began" then
		if not view._isUsedInPickerWheel then
			local parent = holder( view )
			if parent and parent.contentBounds then
				local bounds = parent.contentBounds
				if event.x < bounds.xMin or event.x > bounds.xMax or event.y < bounds.yMin or event.y > bounds.yMax then
					stage:setFocus( view, nil )
					view._isFocus = false
					if view._moveDirection == "horizontal" then
						snapBackHorizontal( self, view, true )
					else
						snapBackVertical( self, view, true )
					end
					return true
				end
			end
		end
		view._startXPos, view._startYPos = event.x, event.y
		view._prevXPos, view._prevYPos = event.x, event.y
		view._prevX, view._prevY = view.x, view.y
		view._prevTime = event.time or system.getTimer()
		view._delta, view._prevDeltaX, view._prevDeltaY = 0, 0, 0
		view._velocity = 0
		view._moveDirection = nil
		view._trackVelocity = true
		view._updateRuntime = false
		computeLimits( self, view )
		cancelTween( view )
		stage:setFocus( view, event.id )
		view._isFocus = true

	elseif phase == "moved" and view._isFocus then
		if not view._moveDirection then
			local dx = abs( event.x - view._startXPos )
			local dy = abs( event.y - view._startYPos )
			if dx > AXIS_THRESHOLD or dy > AXIS_THRESHOLD then
				if view._scrollBar and ( view._scrollHeight or 0 ) > ( view._height or 0 ) then
					view._scrollBar:show()
				end
				if dx > dy then
					if not view._isHorizontalScrollingDisabled then
						view._moveDirection = "horizontal"
						snapBackVertical( self, view, true )
					end
				elseif not view._isVerticalScrollingDisabled then
					view._moveDirection = "vertical"
					snapBackHorizontal( self, view, true )
				end
			end
		end
		if view._moveDirection == "horizontal" then
			drag( self, view, event, "x" )
		elseif view._moveDirection == "vertical" then
			drag( self, view, event, "y" )
		end

	elseif ( phase == "ended" or phase == "cancelled" ) and view._isFocus then
		local time = event.time or system.getTimer()
		view._lastTime = time
		view._trackVelocity = false
		view._updateRuntime = true
		self._direction = nil
		local threshold = view.scrollStopThreshold or M.scrollStopThreshold
		if time - ( view._timeHeld or 0 ) > threshold then
			view._velocity = 0
		end
		local speed = abs( view._velocity or 0 )
		if ( view._delta or 0 ) < 0 then
			view._velocity = -speed
		elseif ( view._delta or 0 ) > 0 then
			view._velocity = speed
		end
		stage:setFocus( view, nil )
		view._isFocus = false
		-- Content pulled past a limit along either axis springs back, also when it does not coast.
		if view._moveDirection == "horizontal" then
			snapBackHorizontal( self, view, true )
		end
		snapBackVertical( self, view, true )
	end
	return true
end

local function coast( self, view, time )
	local dt = time - ( view._lastTime or time )
	view._lastTime = time
	local velocity = view._velocity or 0

	if abs( velocity ) < STOP_VELOCITY then
		view._velocity = 0
		view._updateRuntime = false
		if view.autoHideScrollBar and view._scrollBar then
			view._scrollBar:hide()
		end
		if velocity ~= 0 then
			notify( view, { phase = "stopped", target = eventTarget( view ) } )
		end
		return
	end

	velocity = clamp( view, velocity * ( view._friction or 0.972 ) )
	view._velocity = velocity

	if view._moveDirection == "horizontal" then
		if view._isHorizontalScrollingDisabled then return end
		view._hasHitLeftLimit, view._hasHitRightLimit = false, false
		view.x = view.x + velocity * dt
		local limit = snapBackHorizontal( self, view, true )
		if limit == "left" or limit == "right" then
			-- The fling ends at the limit (the content springs back there, if past it).
			view._velocity = 0
			view._updateRuntime = false
			if view._listener then
				if limit == "left" then view._hasHitLeftLimit = true else view._hasHitRightLimit = true end
				notify( view, { direction = limit, limitReached = true, target = eventTarget( view ) } )
			end
		end
	elseif not view._isVerticalScrollingDisabled then
		view._hasHitTopLimit, view._hasHitBottomLimit = false, false
		view.y = view.y + velocity * dt
		if view._scrollBar then
			view._scrollBar:move()
		end
		local limit = snapBackVertical( self, view, view._moveDirection == "vertical" )
		if limit == "top" or limit == "bottom" then
			if view.autoHideScrollBar and view._scrollBar then
				view._scrollBar:hide()
			end
			if limit == "top" then view._hasHitTopLimit = true else view._hasHitBottomLimit = true end
			view._velocity = 0
			view._updateRuntime = false
			notify( view, { direction = limit == "top" and "up" or "down", limitReached = true, target = eventTarget( view ) } )
		end
	end
end

local function track( view, time )
	local dt = time - ( view._prevTime or time )
	view._prevTime = time
	if dt <= 0 then
		return
	end
	local key, previousKey
	if view._moveDirection == "horizontal" then
		key, previousKey = "x", "_prevX"
	elseif view._moveDirection == "vertical" then
		key, previousKey = "y", "_prevY"
	else
		return
	end
	local position = view[key]
	if position ~= view[previousKey] then
		view._velocity = clamp( view, ( position - ( view[previousKey] or position ) ) / dt )
		view[previousKey] = position
	end
end

function M._runtime( a, b, c )
	local self, view, event = split( a, b, c )
	local time = event.time or system.getTimer()
	if view._updateRuntime then
		coast( self, view, time )
	end
	if view._trackVelocity then
		track( view, time )
	end
end

------------------------------------------------------------------------------------------
-- Scroll bar

local ScrollBar = {}
ScrollBar.__index = ScrollBar

local function barRange( bar )
	local view = bar._view
	return math.max( 0, ( view._height or 0 ) - bar._height )
end

function ScrollBar:show()
	if self._fade then
		transition.cancel( self._fade )
		self._fade = nil
	end
	self.group.alpha = 1
end

function ScrollBar:hide()
	if self._fade then
		transition.cancel( self._fade )
	end
	local bar = self
	self._fade = transition.to( self.group, { alpha = 0, time = SNAP_TIME, transition = easing.outQuad,
		onComplete = function() bar._fade = nil end } )
end

function ScrollBar:move()
	local view, engine = self._view, self._engine
	local top, bottom = engine.bottomLimit or 0, engine.upperLimit
	if not bottom or bottom >= top then
		return
	end
	local y = view.y
	if y > top or y < bottom then
		return
	end
	self.group.y = ( top - y ) / ( top - bottom ) * barRange( self )
end

function ScrollBar:setPositionTo( position )
	if position == "top" then
		self.group.y = 0
	elseif position == "bottom" then
		self.group.y = barRange( self )
	end
end

function ScrollBar:removeSelf()
	if self._fade then
		transition.cancel( self._fade )
		self._fade = nil
	end
	if self.group.parent then
		self.group:removeSelf()
	end
end

-- The image sheet and frames of the bar: the options, then the theme's scrollBar entry.
local function barArt( options )
	local ok, widget = pcall( require, "widget" )
	local theme = ok and widget.theme and widget.theme.scrollBar or {}
	local art =
	{
		sheet = options.sheet or theme.sheet,
		data = theme.data,
		width = options.frameWidth or options.width or theme.width or 5,
		height = options.frameHeight or options.height or theme.height or 5,
		topFrame = options.topFrame or theme.topFrame,
		middleFrame = options.middleFrame or theme.middleFrame,
		bottomFrame = options.bottomFrame or theme.bottomFrame,
	}
	if type( art.sheet ) == "string" and art.data then
		local sheet, data = widget._newThemeSheet( art )
		art.sheet = sheet
		art.frameIndex = function( name ) return type( name ) == "number" and name or data:getFrameIndex( name ) end
	else
		art.frameIndex = function( name ) return name end
	end
	return art
end

-- A part of the bar whose top edge is at top: an image of the sheet's frame, or a plain grey
-- rectangle when there is no sheet to draw it from. Placed by its centre, which means the same
-- in every graphics mode.
local function barPart( group, art, frame, top, height )
	local part
	local index = frame ~= nil and art.frameIndex( frame )
	if type( art.sheet ) == "userdata" and index then
		part = display.newImageRect( group, art.sheet, index, art.width, height )
	else
		part = display.newRect( group, 0, 0, art.width, height )
		local grey = isCompatibilityMode1() and 127.5 or 0.5
		part:setFillColor( grey, grey, grey )
	end
	part.anchorX, part.anchorY = 0.5, 0.5
	part.x, part.y = 0, top + height * 0.5
	return part
end

function M.createScrollBar( a, b, c )
	local self, view, options = split( a, b, c )
	options = options or {}
	if view._scrollBar then
		view._scrollBar:removeSelf()
		view._scrollBar = nil
	end
	local art = barArt( options )
	local visible = view._height or 0
	local content = math.max( view._scrollHeight or visible, 1 )
	local height = math.max( MIN_BAR_HEIGHT, 100 * visible / content )

	local group = display.newGroup()
	local top = barPart( group, art, art.topFrame, 0, art.height )
	local middleHeight = math.max( height - 2 * art.height, 1 )
	local middle = barPart( group, art, art.middleFrame, art.height, middleHeight )
	local bottom = barPart( group, art, art.bottomFrame, art.height + middleHeight, art.height )
	group.x = ( view._width or 0 ) * 0.5 - art.width
	group.alpha = 0

	local bar = setmetatable( { group = group, top = top, middle = middle, bottom = bottom,
		_view = view, _engine = self, _height = height }, ScrollBar )
	if view._fixedGroup then
		view._fixedGroup:insert( group )
	end
	view._scrollBar = bar

	computeLimits( self, view )
	if not view._didPlaceContent then
		view._didPlaceContent = true
		view.y = self.bottomLimit
	end
	if not view.autoHideScrollBar then
		bar:show()
	end
	bar:move()
	return bar
end

return M
