-- Stepper widget: a minus and a plus half that count a value down and up between
-- minimumValue and maximumValue. A press steps once; holding repeats every
-- timerIncrementSpeed ms, twice as fast after changeSpeedAtIncrement repeats. onPress gets
-- each step with phase "increment" or "decrement", or "minLimit" / "maxLimit" when the
-- value could not move, and the event's value.
local widget = require( "widget" )

local M = {}

local kName = "widget.newStepper"
local kFrames = { "defaultFrame", "noMinusFrame", "noPlusFrame", "minusActiveFrame", "plusActiveFrame" }

local function show( self, which )
	for _, name in ipairs( kFrames ) do
		self._images[name].isVisible = ( name == which )
	end
end

-- The frame at rest: an end that cannot move further is shown disabled.
local function showAtRest( self )
	if self._value <= self._minimum then
		show( self, "noMinusFrame" )
	elseif self._maximum and self._value >= self._maximum then
		show( self, "noPlusFrame" )
	else
		show( self, "defaultFrame" )
	end
end

-- One step in the pressed direction; answers the phase reported.
local function step( self, event )
	local phase
	if self._direction < 0 then
		if self._value - 1 < self._minimum then
			phase = "minLimit"
		else
			self._value = self._value - 1
			phase = "decrement"
		end
	else
		if self._maximum and self._value + 1 > self._maximum then
			phase = "maxLimit"
		else
			self._value = self._value + 1
			phase = "increment"
		end
	end
	self.value = self._value
	if self._onPress then
		widget._call( self._onPress, { name = "stepperEvent", phase = phase, value = self._value, target = self,
			x = event and event.x, y = event and event.y } )
	end
	return phase
end

local function stopRepeating( self )
	if self._timer then
		timer.cancel( self._timer )
		self._timer = nil
	end
end

-- While held, steps again after each interval; the interval halves once the count of
-- repeats reaches changeSpeedAtIncrement.
local function scheduleRepeat( self )
	local interval = self._repeats >= self._changeSpeedAt and self._speed * 0.5 or self._speed
	self._timer = timer.performWithDelay( interval, function()
		self._timer = nil
		self._repeats = self._repeats + 1
		step( self )
		scheduleRepeat( self )
	end )
end

local function touch( self, event )
	if self._isEnabled == false then return false end
	local phase = event.phase
	if phase == "began" then
		widget._focus( self, event )
		local b = self.contentBounds
		self._direction = event.x < ( b.xMin + b.xMax ) * 0.5 and -1 or 1
		show( self, self._direction < 0 and "minusActiveFrame" or "plusActiveFrame" )
		self._repeats = 0
		step( self, event )
		stopRepeating( self )
		scheduleRepeat( self )
	elseif not self._hasFocus then
		return false
	elseif phase == "ended" or phase == "cancelled" then
		widget._releaseFocus( self, event )
		stopRepeating( self )
		showAtRest( self )
	end
	return true
end

local function getValue( self )
	return self._value
end

local function setValue( self, value )
	value = widget._toNumber( value ) or self._value
	value = math.max( self._minimum, value )
	if self._maximum then value = math.min( self._maximum, value ) end
	self._value = value
	self.value = value
	showAtRest( self )
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	-- Every option is checked before anything is drawn: a refused stepper leaves nothing.
	local minimum = tonumber( opt.minimumValue ) or 0
	local maximum = tonumber( opt.maximumValue )
	if maximum and maximum < minimum then
		widget._error( "ERROR: " .. kName .. ": maximumValue must not be below minimumValue" )
	end
	local names = {}
	for _, name in ipairs( kFrames ) do names[name] = name end
	local sheet, frames = widget._sheetAndFrames( opt, theme, names, kName )

	local group = widget._newGroup( opt, "widget_stepper", "stepper" )
	local w = widget._size( opt, theme, "width", 96 )
	local h = widget._size( opt, theme, "height", 30 )
	group._images = {}
	for _, name in ipairs( kFrames ) do
		group._images[name] = display.newImageRect( group, sheet, frames[name], w, h )
	end
	group._minimum, group._maximum = minimum, maximum
	group._speed = math.max( 1, tonumber( opt.timerIncrementSpeed ) or 1000 )
	group._changeSpeedAt = tonumber( opt.changeSpeedAtIncrement ) or 5
	group._onPress = opt.onPress
	group._value = group._minimum
	setValue( group, tonumber( opt.initialValue ) or 0 )

	group.getValue = getValue
	group.setValue = setValue
	group._finalize = stopRepeating
	return widget._finish( group, opt, touch )
end

return M
