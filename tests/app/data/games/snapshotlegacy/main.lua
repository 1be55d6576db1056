-- In the legacy graphics mode a snapshot is made all the same, with a warning.
local s = display.newSnapshot( 40, 30 )
print( "snapshot", s.width, s.height )
