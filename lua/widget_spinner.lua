-- Spinner widget: an activity indicator. start() turns its image by deltaAngle every
-- incrementEvery ms (or, with count above 1, steps through that many frames of the sheet
-- from startFrame over time ms); stop() holds it where it is.
local widget = require( "widget" )

local M = {}

local kName = "widget.newSpinner"

local function enterFrame( self, event )
	if not self._startTime then
		self._startTime = event.time
	end
	local elapsed = event.time - self._startTime
	if self._count > 1 then
		local index = math.floor( elapsed / self._frameTime ) % self._count
		if index ~= self._frameIndex then
			self._frameIndex = index
			self._image:setFrame( index + 1 )
		end
	else
		local steps = math.floor( elapsed / self._incrementEvery )
		self._image.rotation = self._baseRotation + ( steps * self._deltaAngle ) % 360
	end
end

local function start( self )
	if self._isSpinning then return end
	self._isSpinning = true
	self._startTime = nil
	self._baseRotation = self._image.rotation
	Runtime:addEventListener( "enterFrame", self )
end

local function stop( self )
	if not self._isSpinning then return end
	self._isSpinning = false
	Runtime:removeEventListener( "enterFrame", self )
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local sheet, frames = widget._sheetAndFrames( opt, theme, { startFrame = "startFrame" }, kName )
	theme = theme or {}
	local group = widget._newGroup( opt, "widget_spinner", "spinner" )
	local w = widget._size( opt, theme, "width", 40 )
	local h = widget._size( opt, theme, "height", 40 )
	group._count = math.max( 1, math.floor( tonumber( opt.count ) or 1 ) )
	group._frameTime = math.max( 1, ( tonumber( opt.time ) or 1000 ) / group._count )
	group._deltaAngle = widget._size( opt, theme, "deltaAngle", 30 )
	group._incrementEvery = math.max( 1, widget._size( opt, theme, "incrementEvery", 80 ) )
	group._frameIndex = 0
	if group._count > 1 then
		local sequence = { name = "spin", start = frames.startFrame, count = group._count }
		group._image = display.newSprite( group, sheet, sequence )
		group._image.width, group._image.height = w, h
	else
		group._image = display.newImageRect( group, sheet, frames.startFrame, w, h )
	end
	-- the image turns inside a fixed square, so the anchored group keeps its place
	local side = math.sqrt( w * w + h * h )
	widget._newHitArea( group, 0, 0, side, side )

	group.start = start
	group.stop = stop
	group.enterFrame = enterFrame
	group._finalize = stop
	return widget._finish( group, opt )
end

return M
