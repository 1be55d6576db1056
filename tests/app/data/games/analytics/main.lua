-- The analytics module seen from a game: every form of logEvent and logScreenName, and
-- names that cannot be sent. With the control module, the game prints what the service
-- recorded, one event a line, for the test to compare with the service's own file.
local ga = require "plugin.googleAnalytics.v2"

print( "module table " .. tostring( ga == plugin.googleAnalytics.v2 and ga == package.loaded["plugin.googleAnalytics.v2"] ) )
ga.init( "ignored" )
ga.logEvent( "e", "button", 5 )
ga.logEvent( "e", "button", "start", 3 )
ga.logEvent( "e", "button", "7" )
ga.logEvent( "e", 2, "x", "2.5" )
ga.logEvent( "nested", { level = 3, name = "cave", flags = { hard = true, tries = { 1, 2 } }, callback = print } )
-- A file reference carries the file's bytes; text that is not UTF-8 is kept as far as it is.
ga.logEvent( "file", { note = { filename = "note.txt", baseDir = system.ResourceDirectory }, text = "a\255b" } )
ga.logEvent( "bad\255name" )
ga.logEvent( 12 )
ga.logEvent( 1234567 )
ga.logScreenName( "menu" )
ga.logEvent( "alone" )
ga.logEvent( "flag", true )
ga.logEvent( {} )
ga.logScreenName( nil )
ga.logEvent()

local ok, services = pcall( require, "lumora.services" )
if ok then
	local json = require "json"
	local state = services.state( "analytics" )
	print( "configurations " .. tostring( state.configurations ) )
	for _, event in ipairs( state.events ) do print( json.encode( event ) ) end
end
