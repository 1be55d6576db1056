-- generator.marchingAnts over the whole screen. The effect's own time transform (modulo
-- 0.75 s) makes the dashes repeat every 45 frames at 60 frames a second.
display.setDefault( "background", 0, 0, 0 )
local ants = display.newRect( 32, 32, 64, 64 )
ants.fill.effect = "generator.marchingAnts"
print( "ants", ants.fill.effect ~= nil )
