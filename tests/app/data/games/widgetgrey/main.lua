-- Widget colours given as one grey value (or a grey and its alpha), as setFillColor takes
-- them. A is pressed from frame 2; frames 1 and 2 are captured.
display.setDefault( "background", 0, 0, 0 )
local widget = require( "widget" )

-- A: light grey, and half-transparent white while pressed.
widget.newButton{ shape = "rect", x = 80, y = 60, width = 120, height = 60,
	fillColor = { default = { 0.8 }, over = { 1, 0.5 } } }

-- B: a white label on blue.
widget.newButton{ shape = "rect", x = 240, y = 60, width = 120, height = 80, fillColor = { default = { 0, 0, 1 } },
	label = "H", fontSize = 60, labelColor = { default = { 1 }, over = { 1 } } }

-- C: a dark grey given after construction.
local c = widget.newButton{ shape = "rect", x = 80, y = 160, width = 120, height = 60 }
c:setFillColor( { default = { 0.4 } } )

-- D: a scroll view's mid-grey background.
widget.newScrollView{ left = 180, top = 130, width = 120, height = 60, backgroundColor = { 0.6 }, hideScrollBar = true }
