-- The start-up benchmark's game: one rectangle, nothing else.
display.newRect( display.contentCenterX, display.contentCenterY, 100, 100 ):setFillColor( 1, 0.5, 0 )
