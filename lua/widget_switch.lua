-- Switch widget: an on/off toggle (style "onOff", the default), a radio button ("radio") or
-- a check box ("checkbox"). A touch that ends on the switch toggles it (a radio button only
-- turns on, and turns off the other radio buttons of its parent group); onPress and
-- onRelease get the touch's "began" and "ended", onEvent every phase when neither is given.
local widget = require( "widget" )

local M = {}

local kName = "widget.newSwitch"
local kStyles = { onOff = true, radio = true, checkbox = true }
local kSlideTime = 100

-- Shows the switch's state: the on/off handle at its end (sliding when animated), or the
-- on or off image.
local function showState( self, isAnimated, onComplete )
	if self._style == "onOff" then
		local handle, over = self._handle, self._handleOver
		local x = self.isOn and self._handleTravel or -self._handleTravel
		transition.cancel( handle )
		transition.cancel( self._backgroundOn )
		if isAnimated then
			transition.to( handle, { x = x, time = kSlideTime, onComplete = onComplete } )
			transition.to( self._backgroundOn, { alpha = self.isOn and 1 or 0, time = kSlideTime } )
		else
			handle.x = x
			self._backgroundOn.alpha = self.isOn and 1 or 0
			if onComplete then onComplete() end
		end
		over.x = x
	else
		self._imageOn.isVisible = self.isOn
		self._imageOff.isVisible = not self.isOn
		if onComplete then onComplete() end
	end
end

-- Turns off the other radio buttons that share this one's parent.
local function clearRadioSiblings( self )
	local parent = self.parent
	if not parent or not parent.numChildren then return end
	for i = 1, parent.numChildren do
		local other = parent[i]
		if other ~= self and other._widgetType == "switch" and other._style == "radio" and other.isOn then
			other.isOn = false
			showState( other, false )
		end
	end
end

local function setState( self, options )
	options = options or {}
	local isOn = options.isOn == true
	if self._style == "radio" and isOn then
		clearRadioSiblings( self )
	end
	self.isOn = isOn
	showState( self, options.isAnimated == true, options.onComplete )
end

local function setPressed( self, pressed )
	if self._style == "onOff" then
		self._handleOver.isVisible = pressed
		self._handle.isVisible = not pressed
	end
end

local function touch( self, event )
	if self._isEnabled == false then return false end
	local phase = event.phase
	if phase == "began" then
		widget._focus( self, event )
		setPressed( self, true )
		if self._onPress then widget._call( self._onPress, event ) end
	elseif not self._hasFocus then
		return false
	elseif phase == "moved" then
		setPressed( self, widget._isWithinBounds( self, event ) )
	elseif phase == "ended" or phase == "cancelled" then
		widget._releaseFocus( self, event )
		setPressed( self, false )
		if phase == "ended" and widget._isWithinBounds( self, event ) then
			if self._style == "radio" then
				setState( self, { isOn = true } )
			else
				setState( self, { isOn = not self.isOn, isAnimated = true } )
			end
			if self._onRelease then widget._call( self._onRelease, event ) end
		end
	end
	if self._onEvent and not self._onPress and not self._onRelease then
		widget._call( self._onEvent, event )
	end
	return true
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local style = opt.style or "onOff"
	if not kStyles[style] then
		widget._error( "ERROR: " .. kName .. ": style expected \"onOff\", \"radio\" or \"checkbox\", got " .. tostring( style ) )
	end
	if type( theme ) == "table" and type( theme[style] ) == "table" then
		theme = theme[style]
	end

	-- The frames are found (or refused) before anything is drawn: a refused switch leaves nothing.
	local names = style == "onOff" and {
		onOffBackgroundFrame = "onOffBackgroundFrame", onOffBackgroundOffFrame = "onOffBackgroundOffFrame",
		onOffHandleDefaultFrame = "onOffHandleDefaultFrame", onOffHandleOverFrame = "onOffHandleOverFrame",
	} or { frameOff = "frameOff", frameOn = "frameOn" }
	local sheet, frames = widget._sheetAndFrames( opt, theme, names, kName )

	local group = widget._newGroup( opt, "widget_switch", "switch" )
	group._style = style
	group.isOn = opt.initialSwitchState == true
	group._onPress, group._onRelease, group._onEvent = opt.onPress, opt.onRelease, opt.onEvent

	if style == "onOff" then
		local w = widget._size( opt, theme, "onOffBackgroundWidth", 60 )
		local h = widget._size( opt, theme, "onOffBackgroundHeight", 30 )
		local hw = widget._size( opt, theme, "onOffHandleWidth", h )
		local hh = widget._size( opt, theme, "onOffHandleHeight", h )
		group._backgroundOff = display.newImageRect( group, sheet, frames.onOffBackgroundOffFrame, w, h )
		group._backgroundOn = display.newImageRect( group, sheet, frames.onOffBackgroundFrame, w, h )
		group._handle = display.newImageRect( group, sheet, frames.onOffHandleDefaultFrame, hw, hh )
		group._handleOver = display.newImageRect( group, sheet, frames.onOffHandleOverFrame, hw, hh )
		group._handleOver.isVisible = false
		group._handleTravel = ( w - hw ) * 0.5
	else
		local w = widget._size( opt, theme, "width", 30 )
		local h = widget._size( opt, theme, "height", 30 )
		group._imageOff = display.newImageRect( group, sheet, frames.frameOff, w, h )
		group._imageOn = display.newImageRect( group, sheet, frames.frameOn, w, h )
	end
	showState( group, false )

	group.setState = setState
	group._finalize = function( self )
		if self._handle then
			transition.cancel( self._handle )
			transition.cancel( self._backgroundOn )
		end
	end
	return widget._finish( group, opt, touch )
end

return M
