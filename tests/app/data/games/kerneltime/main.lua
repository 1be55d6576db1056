-- generator.random over the left half of the screen and generator.marchingAnts over the
-- right half. Their own time transforms (modulo 1 s and 0.75 s) make both repeat: at 60
-- frames a second every 60 and 45 frames.
display.setDefault( "background", 0, 0, 0 )
local noise = display.newRect( 16, 32, 32, 64 )
noise.fill.effect = "generator.random"
local ants = display.newRect( 48, 32, 32, 64 )
ants.fill.effect = "generator.marchingAnts"
print( "effects", noise.fill.effect ~= nil, ants.fill.effect ~= nil )
