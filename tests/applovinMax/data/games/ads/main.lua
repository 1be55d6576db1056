-- The advertising plug-in's test game: runs the scenario named by the first line of
-- Documents/scenario.txt (each scenario is a module of scenarios/).
local path = system.pathForFile( "scenario.txt", system.DocumentsDirectory )
local file = path and io.open( path, "r" )
local name = file and file:read( "*l" )
if file then file:close() end
print( "scenario", name )
require( "scenarios." .. tostring( name ) )
