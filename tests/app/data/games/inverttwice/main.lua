-- filter.invert over the whole screen: of source.png, or of the image that a module named
-- "input" names when the folder holds one (the test adds it with the frame that an earlier
-- run saved), so that two runs invert the image twice.
display.setDefault( "background", 0, 0, 0 )
local found, input = pcall( require, "input" )
local name = found and input or "source.png"
local rect = display.newRect( 32, 32, 64, 64 )
rect.fill = { type = "image", filename = name }
rect.fill.effect = "filter.invert"
print( "inverted", name, rect.fill.effect ~= nil )
