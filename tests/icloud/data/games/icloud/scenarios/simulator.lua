-- A game that reports the simulator environment gets nothing from the module.
local getInfo = system.getInfo
system.getInfo = function( key, ... )
	if key == "environment" then return "simulator" end
	return getInfo( key, ... )
end
local iCloud = require "plugin.iCloud"
local names = {}
for name in pairs( iCloud ) do names[#names + 1] = name end
table.sort( names )
for _, name in ipairs( names ) do
	print( name, iCloud[name]( { type = "Score", filename = "a.txt", contents = "x", onComplete = print } ) )
end
