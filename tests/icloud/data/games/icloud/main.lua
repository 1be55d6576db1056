-- Runs the scenario named in the sandbox's Documents/scenario.txt (written by the test).
local file = io.open( system.pathForFile( "scenario.txt", system.DocumentsDirectory ), "r" )
local name = file and file:read( "*l" )
if file then file:close() end
if not name then
	print( "no scenario" )
	return
end
require( "scenarios." .. name )
