-- Buttons under scripted touches. Frames (script numbering): A is pressed on 2, dragged off on
-- 3 and back on 4, then lifted inside on 5; pressed again on 7 and lifted outside on 8. B is
-- pressed on 10, dragged off and back, lifted inside on 13; pressed on 15 and lifted outside on
-- 16. The disabled button D lets its touch through to the runtime on 18. Removing a group on 20
-- removes the widgets it holds, also in a nested group, by their own removeSelf. The image
-- buttons are pressed one at a time on 24, 26 and 28. Frames 2 to 4 and 23 to 28 are captured.
display.setDefault( "background", 0, 0, 0 )
local widget = require( "widget" )
widget.setTheme( "widget_theme_halves" )

-- The script's frame number, from the clock (frame 1 is at 0 ms).
local function now() return math.floor( system.getTimer() * 0.03 + 0.5 ) + 1 end

local colors = { default = { 1, 0, 0 }, over = { 0, 1, 0 } }

-- A: a shape button heard through onEvent only.
widget.newButton{ id = "A", shape = "rect", x = 160, y = 60, width = 200, height = 60, fillColor = colors,
	onEvent = function( e ) print( now(), "A onEvent", e.phase, e.target.id ) end }

-- B: onPress and onRelease.
local presses, releases = 0, 0
widget.newButton{ id = "B", shape = "roundedRect", x = 160, y = 180, width = 200, height = 60, fillColor = colors,
	label = "B", labelColor = { default = { 0, 0, 1 }, over = { 1, 1, 1 } },
	onPress = function( e ) presses = presses + 1; print( now(), "B onPress", e.phase ) end,
	onRelease = function( e ) releases = releases + 1; print( now(), "B onRelease", e.phase ) end }

-- Image kinds: nine slices of the theme, two frames of the game's sheet, one image file.
local nine = widget.newButton{ id = "nine", x = 40, y = 300, width = 60, height = 40,
	onEvent = function( e ) print( now(), "nine onEvent", e.phase ) end }
local sheet = graphics.newImageSheet( "halves.png", { width = 8, height = 8, numFrames = 2 } )
widget.newButton{ id = "two", x = 120, y = 300, width = 40, height = 40, sheet = sheet, defaultFrame = 1, overFrame = 2 }
widget.newButton{ id = "file", x = 200, y = 300, width = 64, height = 32, defaultFile = "halves.png" }
print( "kinds", nine._kind )

local d = widget.newButton{ id = "D", shape = "circle", radius = 30, x = 280, y = 420,
	onEvent = function( e ) print( now(), "D onEvent", e.phase ) end }
d:setEnabled( false )
Runtime:addEventListener( "touch", function( e ) print( now(), "runtime touch", e.phase ) end )

-- Label methods.
local labelled = widget.newButton{ id = "L", textOnly = true, label = "first", x = 40, y = 420 }
labelled:setLabel( "second" )
print( "label", labelled:getLabel(), labelled.id )

-- Errors, each raised at the line of the game's call.
local sheetOnly = graphics.newImageSheet( "halves.png", { width = 8, height = 8, numFrames = 2 } )
local errorCases =
{
	{ "over frame alone", { overFrame = 2, sheet = sheetOnly } },
	{ "over file alone", { overFile = "halves.png" } },
	{ "two frames without sheet", { defaultFrame = 1 } },
	{ "nine slices without width", { height = 40 } },
	{ "nine slices without height", { width = 40 } },
}
for _, c in ipairs( errorCases ) do
	local ok, err = pcall( function() local b = widget.newButton( c[2] ); return b end )
	print( c[1], ok, err )
end
package.preload["widget_theme_bare"] = function() return { button = { none = {} } } end
widget.setTheme( "widget_theme_bare" )
local ok, err = pcall( function() local b = widget.newButton( { width = 10, height = 10 } ); return b end )
print( "theme without data", ok, err )
ok, err = pcall( function() local b = widget.newButton( { width = 10, height = 10, style = "none" } ); return b end )
print( "style without data", ok, err )
-- The game's own sheet with frame numbers needs no theme data.
ok, err = pcall( function()
	return widget.newButton( { x = -100, y = -100, sheet = sheetOnly, defaultFrame = 1, overFrame = 2 } )
end )
print( "own sheet without theme data", ok, type( err ) )
widget.setTheme( "widget_theme_halves" )

-- Removal through groups.
local outer = display.newGroup()
local inner = display.newGroup()
outer:insert( inner )
local function watch( w )
	local finalize = w._finalize
	w._finalize = function( self )
		print( now(), "finalize", self.id )
		if finalize then finalize( self ) end
	end
	return w
end
inner:insert( watch( widget.newButton{ id = "nested button", shape = "rect", x = 10, y = 10, width = 10, height = 10 } ) )
outer:insert( watch( widget.newScrollView{ id = "scroll view", x = 160, y = 240, width = 50, height = 50, hideScrollBar = true } ) )

Runtime:addEventListener( "enterFrame", function()
	if now() == 20 then
		outer:removeSelf()
		print( now(), "removed; widgets left in the inner group:", inner.numChildren )
	elseif now() == 22 then
		print( "counts", presses, releases )
	end
end )
