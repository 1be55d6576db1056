-- Game-centre provider scenarios. The test writes Documents/scenario.txt, naming the
-- module under scenarios/ to run, and Documents/services.json, its service settings.
local f = io.open( system.pathForFile( "scenario.txt", system.DocumentsDirectory ), "r" )
local name = f and f:read( "*l" ) or "provider"
if f then f:close() end
require( "scenarios." .. name )
