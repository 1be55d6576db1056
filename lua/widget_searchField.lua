-- Search field widget: a rounded field with a magnifying glass, the text typed into it (a
-- placeholder while empty) and a clear button. A touch on the field gives it the keyboard,
-- taking it from a native text field or box that has it: typed characters are added, the
-- "deleteBack" key removes the last character, "enter" submits, and touching another field
-- (or setEditing( false )) ends the editing. The listener gets "userInput" events with phase
-- "began", "editing", "submitted" or "ended".
local widget = require( "widget" )

local M = {}

local kName = "widget.newSearchField"

-- The field that has the keyboard, if any.
local editing = nil

local function report( self, phase, extra )
	if not self._listener then return end
	local event = { name = "userInput", phase = phase, target = self, text = self._text }
	for k, v in pairs( extra or {} ) do event[k] = v end
	widget._call( self._listener, event )
end

local function showText( self )
	local empty = self._text == ""
	self._label.text = empty and self._placeholder or self._text
	-- The text starts at its left edge, whatever its width (placed by its centre).
	widget._centre( self._label, self._textLeft + self._label.width * 0.5, 0 )
	widget._setColour( self._label, empty and self._placeholderColor or self._textColor )
	self._cancel.isVisible = not empty
end

local function changeText( self, text, newCharacters )
	local old = self._text
	self._text = text
	showText( self )
	report( self, "editing", { oldText = old, newCharacters = newCharacters or "", startPosition = #old + 1 } )
end

local function setEditing( self, flag )
	if flag then
		-- The keyboard leaves a native text field or box that has it (which hears "ended"),
		-- also when this field kept its editing since: what is typed next comes here.
		native.setKeyboardFocus( nil )
		if editing == self then return end
		if editing then setEditing( editing, false ) end
		editing = self
		report( self, "began" )
	elseif editing == self then
		editing = nil
		report( self, "ended" )
	end
end

-- The text without its last UTF-8 character.
local function withoutLastCharacter( text )
	local i = #text
	while i > 1 and text:byte( i ) >= 0x80 and text:byte( i ) < 0xC0 do
		i = i - 1
	end
	return text:sub( 1, i - 1 )
end

local function onCharacter( event )
	local self = editing
	if self and type( event.character ) == "string" and event.character ~= "" then
		changeText( self, self._text .. event.character, event.character )
		return true
	end
	return false
end

local function onKey( event )
	local self = editing
	if not self or event.phase ~= "down" then return false end
	if event.keyName == "deleteBack" then
		if self._text ~= "" then changeText( self, withoutLastCharacter( self._text ) ) end
		return true
	elseif event.keyName == "enter" then
		report( self, "submitted" )
		return true
	end
	return false
end

-- Keyboard listeners live while at least one search field exists.
local fieldCount = 0

local function touch( self, event )
	if event.phase == "began" then
		widget._focus( self, event )
	elseif self._hasFocus and ( event.phase == "ended" or event.phase == "cancelled" ) then
		widget._releaseFocus( self, event )
		if event.phase == "ended" and widget._isWithinBounds( self, event ) then
			if self._text ~= "" and widget._isWithinBounds( self._cancel, event ) then
				changeText( self, "" )
			end
			setEditing( self, true )
		end
	end
	return true
end

local function getText( self )
	return self._text
end

local function setText( self, text )
	self._text = tostring( text or "" )
	showText( self )
end

local function finalize( self )
	setEditing( self, false )
	fieldCount = fieldCount - 1
	if fieldCount == 0 then
		Runtime:removeEventListener( "character", onCharacter )
		Runtime:removeEventListener( "key", onKey )
	end
end

function M.new( options, theme )
	widget._checkRequirements( options, theme, kName )
	local opt = options or {}
	local sheet, frames = widget._sheetAndFrames( opt, theme, {
		leftFrame = "leftFrame", middleFrame = "middleFrame", rightFrame = "rightFrame",
		magnifyingGlassFrame = "magnifyingGlassFrame", cancelFrame = "cancelFrame",
	}, kName )
	theme = theme or {}
	local group = widget._newGroup( opt, "widget_searchField", "searchField" )
	local edgeWidth = widget._size( opt, theme, "edgeWidth", 15 )
	local height = widget._size( opt, theme, "edgeHeight", 30 )
	local width = math.max( 2 * edgeWidth + 1, widget._size( opt, nil, "width", 150 ) )
	local glassWidth = widget._size( opt, theme, "magnifyingGlassFrameWidth", 16 )
	local glassHeight = widget._size( opt, theme, "magnifyingGlassFrameHeight", 16 )
	local cancelWidth = widget._size( opt, theme, "cancelFrameWidth", 16 )
	local cancelHeight = widget._size( opt, theme, "cancelFrameHeight", 16 )

	display.newImageRect( group, sheet, frames.leftFrame, edgeWidth, height ).x = edgeWidth * 0.5
	display.newImageRect( group, sheet, frames.middleFrame, width - 2 * edgeWidth, height ).x = width * 0.5
	display.newImageRect( group, sheet, frames.rightFrame, edgeWidth, height ).x = width - edgeWidth * 0.5
	display.newImageRect( group, sheet, frames.magnifyingGlassFrame, glassWidth, glassHeight ).x = edgeWidth * 0.5 + glassWidth * 0.5
	group._cancel = display.newImageRect( group, sheet, frames.cancelFrame, cancelWidth, cancelHeight )
	group._cancel.x = width - edgeWidth * 0.5 - cancelWidth * 0.5

	local textLeft = edgeWidth * 0.5 + glassWidth + 6
	local fontSize = widget._size( opt, theme, "fontSize", math.floor( height * 0.5 ) )
	group._label = display.newText( {
		parent = group, text = "", x = 0, y = 0, font = opt.font or theme.font or native.systemFont,
		fontSize = fontSize,
	} )
	group._textLeft = textLeft
	group._text = tostring( opt.text or "" )
	group._placeholder = tostring( opt.placeholder or "" )
	group._textColor = opt.textColor or theme.textColor or { 0, 0, 0 }
	group._placeholderColor = opt.placeholderColor or theme.placeholderColor or { 0.6, 0.6, 0.6 }
	group._listener = opt.listener
	showText( group )

	if fieldCount == 0 then
		Runtime:addEventListener( "character", onCharacter )
		Runtime:addEventListener( "key", onKey )
	end
	fieldCount = fieldCount + 1

	group.getText = getText
	group.setText = setText
	group.setEditing = setEditing
	group._finalize = finalize
	return widget._finish( group, opt, touch )
end

return M
