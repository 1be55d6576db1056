-- A camera fill: the host's stand-in cameras answer moving colour bars. The back camera's
-- picture fills the top rect; from frame 5 on the front camera's does.
display.setDefault( "background", 0, 0, 0 )
local screen = display.newRect( 160, 120, 320, 240 )
screen.fill = { type = "camera" }
print( "camera fill", screen.fill ~= nil )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 5 then display.setDefault( "cameraSource", "front" ) end
end )
