-- Slider widget: a track with a filled part and a handle, horizontal (the default) or
-- vertical. Its value is a whole percentage: 0 at the left (bottom), 100 at the right (top).
-- A touch on the slider moves the handle to the finger and follows it; the listener gets
-- each phase of the touch with the event's value set.
local widget = require( "widget" )

local M = {}

local kName = "widget.newSlider"

local function clampPercent( v )
	v = tonumber( v ) or 0
	if v ~= v then v = 0 end
	return math.max( 0, math.min( 100, math.floor( v + 0.5 ) ) )
end

-- Places the handle and sizes the filled part for the current value.
local function layout( self )
	local along = self.value / 100 * self._length
	local fill, cap = self._fill, self._capLength
	-- The fill grows from the filled cap; it is placed by its centre (see widget._centre).
	if self._isVertical then
		local y = self._length - along
		self._handle.y = y
		local size = math.max( 1, self._length - cap - y )
		fill.height = size
		fill.y = self._length - cap - size * 0.5
		fill.isVisible = y < self._length - cap
	else
		self._handle.x = along
		local size = math.max( 1, along - cap )
		fill.width = size
		fill.x = cap + size * 0.5
		fill.isVisible = along > cap
	end
end

-- Not a number (nor a string of one), or NaN, keeps the current value, as a stepper's does.
local function setValue( self, value )
	value = widget._toNumber( value )
	if value == nil then return end
	self.value = clampPercent( value )
	layout( self )
end

-- The value at the event's point, from the content bounds of the track's ends.
local function valueAt( self, event )
	local first, last = self._startCap.contentBounds, self._endCap.contentBounds
	local fraction
	if self._isVertical then
		local top, bottom = first.yMin, last.yMax
		fraction = ( bottom - event.y ) / math.max( 1, bottom - top )
	else
		local left, right = first.xMin, last.xMax
		fraction = ( event.x - left ) / math.max( 1, right - left )
	end
	return clampPercent( fraction * 100 )
end

local function touch( self, event )
	if self._isEnabled == false then return false end
	local phase = event.phase
	if phase == "began" then
		widget._focus( self, event )
	elseif not self._hasFocus then
		return false
	end
	if phase == "began" or phase == "moved" then
		setValue( self, valueAt( self, event ) )
	elseif phase == "ended" or phase == "cancelled" then
		widget._releaseFocus( self, event )
	end
	if self._listener then
		event.value = self.value
		event.target = self
		widget._call( self._listener, event )
	end
	return true
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local vertical = opt.orientation == "vertical"
	local names = vertical
		and { topFrame = "topFrame", middleVerticalFrame = "middleVerticalFrame", bottomFrame = "bottomFrame",
			fillVerticalFrame = "fillVerticalFrame", handleFrame = "handleFrame" }
		or { leftFrame = "leftFrame", middleFrame = "middleFrame", rightFrame = "rightFrame",
			fillFrame = "fillFrame", handleFrame = "handleFrame" }
	local sheet, frames = widget._sheetAndFrames( opt, theme, names, kName )

	local group = widget._newGroup( opt, "widget_slider", "slider" )
	group._isVertical = vertical
	group._listener = opt.listener
	local fw = widget._size( opt, theme, "frameWidth", 10 )
	local fh = widget._size( opt, theme, "frameHeight", 10 )
	local hw = widget._size( opt, theme, "handleWidth", 28 )
	local hh = widget._size( opt, theme, "handleHeight", 28 )
	local length = vertical and widget._size( opt, nil, "height", 200 ) or widget._size( opt, nil, "width", 200 )
	length = math.max( length, 2 * fw + 1 )
	group._length = length

	if vertical then
		widget._newHitArea( group, 0, length * 0.5, math.max( fw, hw ), length + hh )
	else
		widget._newHitArea( group, length * 0.5, 0, length + hw, math.max( fh, hh ) )
	end
	if vertical then
		-- top cap (track), middle, bottom cap (filled), the fill growing upwards from it
		group._capLength = fh
		group._startCap = display.newImageRect( group, sheet, frames.topFrame, fw, fh )
		group._startCap.y = fh * 0.5
		group._track = display.newImageRect( group, sheet, frames.middleVerticalFrame, fw, length - 2 * fh )
		group._track.y = length * 0.5
		group._endCap = display.newImageRect( group, sheet, frames.bottomFrame, fw, fh )
		group._endCap.y = length - fh * 0.5
		group._fill = display.newImageRect( group, sheet, frames.fillVerticalFrame, fw, 1 )
	else
		-- left cap (filled), middle, right cap (track), the fill growing rightwards from the left
		group._capLength = fw
		group._startCap = display.newImageRect( group, sheet, frames.leftFrame, fw, fh )
		group._startCap.x = fw * 0.5
		group._track = display.newImageRect( group, sheet, frames.middleFrame, length - 2 * fw, fh )
		group._track.x = length * 0.5
		group._endCap = display.newImageRect( group, sheet, frames.rightFrame, fw, fh )
		group._endCap.x = length - fw * 0.5
		group._fill = display.newImageRect( group, sheet, frames.fillFrame, 1, fh )
	end
	group._handle = display.newImageRect( group, sheet, frames.handleFrame, hw, hh )
	group.value = clampPercent( opt.value == nil and 50 or opt.value )
	layout( group )

	group.setValue = setValue
	return widget._finish( group, opt, touch )
end

return M
