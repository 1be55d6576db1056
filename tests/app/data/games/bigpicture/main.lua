-- Shows picture.png, which the test writes beside this file: either a picture no larger
-- than the screen or one of 16384 x 16384 pixels that the engine keeps at 512 x 512 (the
-- screen's sides rounded up to powers of two). Either way the image is 512 x 512, shown
-- at half that size.
display.setDefault( "background", 0.2 )
local picture = display.newImage( "picture.png" )
print( "picture", picture.width, picture.height )
picture:scale( 0.5, 0.5 )
picture.x, picture.y = 160, 240
