-- Progress view widget: a track with a fill that shows a fraction from 0 to 1.
-- setProgress moves the fill (over 250 ms when isAnimated); getProgress answers the last
-- fraction set.
local widget = require( "widget" )

local M = {}

local kName = "widget.newProgressView"
local kAnimationTime = 250

-- A bar of a left cap, a stretched middle and a right cap; sizeBar lays it out from x0.
local function newBar( group, sheet, left, middle, right, capWidth, height )
	local bar = display.newGroup()
	group:insert( bar )
	bar._left = display.newImageRect( bar, sheet, left, capWidth, height )
	bar._middle = display.newImageRect( bar, sheet, middle, 1, height )
	bar._right = display.newImageRect( bar, sheet, right, capWidth, height )
	bar._capWidth = capWidth
	return bar
end

local function sizeBar( bar, x0, width )
	local cap = bar._capWidth
	width = math.max( 2 * cap, width )
	bar._left.x = x0 + cap * 0.5
	bar._middle.width = math.max( 1, width - 2 * cap )
	bar._middle.x = x0 + width * 0.5
	bar._middle.isVisible = width > 2 * cap
	bar._right.x = x0 + width - cap * 0.5
end

local function showFill( self, fraction )
	self._shown = fraction
	local fill = self._fill
	fill.isVisible = fraction > 0
	if fraction > 0 then
		sizeBar( fill, self._fillXOffset, fraction * self._innerWidth )
	end
end

local function enterFrame( self, event )
	if not self._animationStart then
		self._animationStart = event.time
	end
	local t = math.min( 1, ( event.time - self._animationStart ) / kAnimationTime )
	showFill( self, self._from + ( self._progress - self._from ) * t )
	if t >= 1 then
		Runtime:removeEventListener( "enterFrame", self )
		self._isAnimating = false
	end
end

local function stopAnimation( self )
	if self._isAnimating then
		Runtime:removeEventListener( "enterFrame", self )
		self._isAnimating = false
	end
end

local function setProgress( self, fraction )
	fraction = tonumber( fraction ) or 0
	if fraction ~= fraction then fraction = 0 end
	fraction = math.max( 0, math.min( 1, fraction ) )
	stopAnimation( self )
	self._progress = fraction
	if self._isAnimated then
		self._from = self._shown
		self._animationStart = nil
		self._isAnimating = true
		Runtime:addEventListener( "enterFrame", self )
	else
		showFill( self, fraction )
	end
end

local function getProgress( self )
	return self._progress
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local names = {}
	for _, part in ipairs( { "fillOuterLeftFrame", "fillOuterMiddleFrame", "fillOuterRightFrame",
		"fillInnerLeftFrame", "fillInnerMiddleFrame", "fillInnerRightFrame" } ) do
		names[part] = part
	end
	local sheet, frames = widget._sheetAndFrames( opt, theme, names, kName )
	local group = widget._newGroup( opt, "widget_progressView", "progressView" )
	local outerWidth = widget._size( opt, theme, "fillOuterWidth", 10 )
	local outerHeight = widget._size( opt, theme, "fillOuterHeight", 10 )
	local fillWidth = widget._size( opt, theme, "fillWidth", 10 )
	local fillHeight = widget._size( opt, theme, "fillHeight", 10 )
	local width = math.max( 2 * outerWidth, widget._size( opt, nil, "width", 200 ) )
	group._fillXOffset = widget._size( opt, nil, "fillXOffset", 0 )
	local fillYOffset = widget._size( opt, nil, "fillYOffset", 0 )
	group._innerWidth = math.max( 0, width - 2 * group._fillXOffset )

	local outer = newBar( group, sheet, frames.fillOuterLeftFrame, frames.fillOuterMiddleFrame,
		frames.fillOuterRightFrame, outerWidth, outerHeight )
	sizeBar( outer, 0, width )
	group._fill = newBar( group, sheet, frames.fillInnerLeftFrame, frames.fillInnerMiddleFrame,
		frames.fillInnerRightFrame, fillWidth, fillHeight )
	group._fill.y = fillYOffset
	-- The hidden fill lies inside the track, so the widget's bounds are the track's.
	sizeBar( group._fill, group._fillXOffset, 0 )
	group._isAnimated = opt.isAnimated == true
	group._progress = 0
	showFill( group, 0 )

	group.setProgress = setProgress
	group.getProgress = getProgress
	group.enterFrame = enterFrame
	group._finalize = stopAnimation
	return widget._finish( group, opt )
end

return M
