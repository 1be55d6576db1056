-- Tab bar widget: a bar of buttons of which one is selected. Each entry of options.buttons
-- gives its id, label, icons (defaultFile/overFile, or defaultFrame/overFrame of the sheet;
-- the theme's icons otherwise), selected and onPress. A press on a button selects it and
-- calls its onPress with the event's target the button.
local widget = require( "widget" )

local M = {}

local kName = "widget.newTabBar"

local function showSelected( self )
	for i, button in ipairs( self._buttons ) do
		local on = ( i == self._selectedIndex )
		button._iconOver.isVisible = on
		button._iconDefault.isVisible = not on
		if button._label then
			widget._setColour( button._label, on and button._labelColor.over or button._labelColor.default )
		end
		button.isSelected = on
	end
	local highlight = self._highlight
	local selected = self._buttons[self._selectedIndex]
	highlight.isVisible = selected ~= nil
	if selected then
		highlight.x = selected._slotX
	end
end

local function press( self, index, event )
	self._selectedIndex = index
	showSelected( self )
	local button = self._buttons[index]
	if button._onPress then
		event = event or { name = "touch", phase = "began" }
		event.target = button
		widget._call( button._onPress, event )
	end
end

-- Selects the button at index; with simulatePress its onPress runs as for a press.
local function setSelected( self, index, simulatePress )
	index = tonumber( index )
	if not index or not self._buttons[index] then
		widget._error( "ERROR: setSelected: button index expected between 1 and " .. #self._buttons .. ", got " .. tostring( index ) )
	end
	if simulatePress then
		press( self, index )
	else
		self._selectedIndex = index
		showSelected( self )
	end
end

local function buttonTouch( button, event )
	if event.phase == "began" then
		local bar = button._bar
		if bar._isEnabled ~= false then
			press( bar, button._index, event )
		end
	end
	return true
end

-- A button's icon: its own files, its frames of the bar's sheet, or the theme's icons.
local function iconFile( spec, which )
	return spec[which .. "File"] or ( which == "over" and spec.defaultFile ) or nil
end

local function cannotLoad( file )
	widget._error( "ERROR: " .. kName .. ": cannot load the button image " .. tostring( file ) )
end

local function newIcon( group, bar, spec, which, sheet, frames, w, h, baseDir )
	local file = iconFile( spec, which )
	if file then
		local icon = display.newImageRect( group, file, spec.baseDir or baseDir, w, h )
		if not icon then cannotLoad( file ) end
		return icon
	end
	local frame = spec[which .. "Frame"] or ( which == "over" and spec.defaultFrame ) or nil
	if frame then
		return display.newImageRect( group, spec.sheet or bar._sheet, frame, w, h )
	end
	return display.newImageRect( group, sheet, which == "over" and frames.iconOverFrame or frames.iconDefaultFrame, w, h )
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local sheet, frames = widget._sheetAndFrames( opt, theme, {
		backgroundFrame = "backgroundFrame", tabSelectedLeftFrame = "tabSelectedLeftFrame",
		tabSelectedMiddleFrame = "tabSelectedMiddleFrame", tabSelectedRightFrame = "tabSelectedRightFrame",
		iconDefaultFrame = "iconDefaultFrame", iconOverFrame = "iconOverFrame",
	}, kName )
	theme = theme or {}
	local buttons = opt.buttons
	if type( buttons ) ~= "table" or #buttons < 1 then
		widget._error( "ERROR: " .. kName .. ": buttons expected, a list of at least one button" )
	end
	-- The buttons' image files are looked for before anything is drawn: a refused tab bar
	-- leaves nothing.
	for _, spec in ipairs( buttons ) do
		for _, which in ipairs{ "default", "over" } do
			local file = iconFile( spec, which )
			if file and not widget._fileExists( file, spec.baseDir or opt.baseDir ) then cannotLoad( file ) end
		end
	end

	local group = widget._newGroup( opt, "widget_tabBar", "tabBar" )
	group._sheet = opt.sheet
	local width = widget._size( opt, nil, "width", display.contentWidth )
	local height = widget._size( opt, theme, "height", theme.backgroundFrameHeight or 52 )
	local capWidth = widget._size( opt, theme, "tabSelectedFrameWidth", 8 )
	local background = display.newImageRect( group, sheet, frames.backgroundFrame, width, height )
	background.x = width * 0.5

	-- The selected button's highlight: two caps and a stretched middle, one slot wide.
	local slot = width / #buttons
	local highlight = display.newGroup()
	group:insert( highlight )
	-- In the first slot until a button is selected: hidden, it still counts in the bar's bounds.
	highlight.x = slot * 0.5
	local middleWidth = math.max( 1, slot - 2 * capWidth - 4 )
	display.newImageRect( highlight, sheet, frames.tabSelectedLeftFrame, capWidth, height ).x = -( middleWidth + capWidth ) * 0.5
	display.newImageRect( highlight, sheet, frames.tabSelectedMiddleFrame, middleWidth, height )
	display.newImageRect( highlight, sheet, frames.tabSelectedRightFrame, capWidth, height ).x = ( middleWidth + capWidth ) * 0.5
	group._highlight = highlight

	local labelColours = theme.labelColor or {}
	group._buttons = {}
	group._selectedIndex = 0
	for i, spec in ipairs( buttons ) do
		local button = display.newGroup()
		group:insert( button )
		button.id = spec.id or i
		button._index = i
		button._bar = group
		button._onPress = spec.onPress
		button._slotX = ( i - 0.5 ) * slot
		local iconWidth = spec.width or theme.iconWidth or 32
		local iconHeight = spec.height or theme.iconHeight or 32
		local hasLabel = spec.label ~= nil
		local iconY = hasLabel and -height * 0.12 or 0
		button._iconDefault = newIcon( button, group, spec, "default", sheet, frames, iconWidth, iconHeight, group.baseDir )
		button._iconOver = newIcon( button, group, spec, "over", sheet, frames, iconWidth, iconHeight, group.baseDir )
		button._iconDefault.y, button._iconOver.y = iconY, iconY
		local colours = spec.labelColor or labelColours
		button._labelColor = { default = colours.default or { 0.5, 0.5, 0.5 }, over = colours.over or { 0, 0, 0 } }
		if hasLabel then
			local size = spec.size or theme.labelSize or 10
			button._label = widget._centre( display.newText( button, tostring( spec.label ), 0, 0,
				spec.font or theme.labelFont or native.systemFont, size ),
				spec.labelXOffset or 0, height * 0.5 - size + ( spec.labelYOffset or 0 ) )
		end
		-- the whole slot takes the touch
		widget._newHitArea( button, 0, 0, slot, height ):toBack()
		button.x = button._slotX
		button.touch = buttonTouch
		button:addEventListener( "touch", button )
		group._buttons[i] = button
		if spec.selected then group._selectedIndex = i end
	end
	showSelected( group )

	group.setSelected = setSelected
	return widget._finish( group, opt )
end

return M
