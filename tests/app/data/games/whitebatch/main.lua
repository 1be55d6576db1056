-- Four images of one texture (left half one colour, right half another) in one group, so
-- they draw together: white, tinted, half transparent and white again. At frame 2 the tinted
-- and the transparent one become white and opaque, so every vertex colour is white.
display.setDefault( "background", 0, 0, 0 )

local images = {}
for i = 1, 4 do
	images[i] = display.newImageRect( "halves.png", 80, 80 )
	images[i].x, images[i].y = 40 + 80 * ( i - 1 ), 100
end
images[2]:setFillColor( 1, 0.5, 0.25 )
images[3].alpha = 0.5
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		images[2]:setFillColor( 1 )
		images[3].alpha = 1
		print( "all white" )
	end
end )
print( "started" )
