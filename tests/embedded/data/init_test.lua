-- The start-up chunk's event dispatchers and standard-library additions, without engine
-- libraries (each engine hook is optional).
local failures = {}
local function check( name, ok ) if not ok then failures[#failures + 1] = name end end

-- A display library reduced to its orphan collection and the profiling hooks (which record
-- the names of the profiles made and how many are open).
local orphanCollections = 0
local profileNames, openProfiles = {}, 0
display = {
	_collectOrphans = function() orphanCollections = orphanCollections + 1 end,
	_allocateProfile = function( name ) profileNames[#profileNames + 1] = name; return #profileNames end,
	_beginProfile = function( id ) openProfiles = openProfiles + 1; return id end,
	_addProfileEntry = function() end,
	_endProfile = function() openProfiles = openProfiles - 1 end,
}

require( "init" )

-- Function listeners first, then table listeners; answer true when any listener did.
local order = {}
local tl = { ping = function( self, e ) order[#order + 1] = "table"; return true end }
Runtime:addEventListener( "ping", tl )
Runtime:addEventListener( "ping", function( e ) order[#order + 1] = "function"; return false end )
check( "dispatch answers true", Runtime:dispatchEvent( { name = "ping" } ) == true )
check( "function listeners first", table.concat( order, "," ) == "function,table" )

-- A listener added during a dispatch is not called by it; one removed during it is not called after.
local calls = {}
local late = function() calls[#calls + 1] = "late" end
local second
local added = false
local first = function()
	calls[#calls + 1] = "first"
	if not added then
		added = true
		Runtime:addEventListener( "evt", late )
		Runtime:removeEventListener( "evt", second )
	end
end
second = function() calls[#calls + 1] = "second" end
Runtime:addEventListener( "evt", first )
Runtime:addEventListener( "evt", second )
Runtime:dispatchEvent( { name = "evt" } )
check( "added and removed during dispatch " .. table.concat( calls, "," ), table.concat( calls, "," ) == "first" )
calls = {}
Runtime:dispatchEvent( { name = "evt" } )
check( "later dispatch sees the change", table.concat( calls, "," ) == "first,late" )

check( "remove answers", Runtime:removeEventListener( "evt", late ) == true and Runtime:removeEventListener( "evt", late ) == false )
check( "hasEventListener", Runtime:hasEventListener( "ping", tl ) and not Runtime:hasEventListener( "ping", late ) )
-- A listener that is neither a function nor a table (nor a field of that name) is refused with
-- the same message whatever it was.
for _, bad in ipairs( { { "nothing" }, { "evt", 5 }, { "evt", "text" }, { "evt", true } } ) do
	local ok, msg = pcall( Runtime.addEventListener, Runtime, bad[1], bad[2] )
	check( "refused listener " .. tostring( bad[2] ) .. ": " .. tostring( msg ),
		not ok and string.sub( msg, -#"addEventListener: listener cannot be nil: nil" ) == "addEventListener: listener cannot be nil: nil" )
end

-- An event without a name reaches no listener and answers false, profiled or not; a table
-- listener without a method named after the event is an error, not skipped.
check( "profile per event name", table.indexOf( profileNames, "ping (event)" ) ~= nil and openProfiles == 0 )
for _, event in ipairs( { {}, { phase = "x" } } ) do
	local ok, answer = pcall( Runtime.dispatchEvent, Runtime, event )
	check( "event without name: " .. tostring( answer ), ok and answer == false )
end
local ok, msg = pcall( Runtime.dispatchEvent, Runtime, 5 )
check( "event that is no table: " .. tostring( msg ), not ok and string.find( msg, "event must be a table (got number)", 1, true ) )
local reached = {}
Runtime:addEventListener( "pong", function() reached[#reached + 1] = "function" end )
Runtime:addEventListener( "pong", { ping = function() reached[#reached + 1] = "wrong method" end } )
ok, msg = pcall( Runtime.dispatchEvent, Runtime, { name = "pong" } )
check( "table listener without method: " .. tostring( msg ), not ok and
	string.find( msg, "the table listener of 'pong' has no method of that name (a nil value)", 1, true ) and
	table.concat( reached, "," ) == "function" and openProfiles == 0 )

-- Frame bookkeeping.
Runtime:dispatchEvent( { name = "enterFrame", frame = 7, time = 1234 } )
check( "frame id", Runtime.getFrameID() == 8 and Runtime.getFrameStartTime() == 1234 )
check( "verifyListener", Runtime.verifyListener( tl, "ping" ) == tl and Runtime.verifyListener( tl, "pong" ) == nil )

-- Standard-library additions.
check( "table.indexOf", table.indexOf( { "a", "b" }, "b" ) == 2 and table.indexOf( { "a" }, "z" ) == nil )
local c = table.copy( { 1, 2 }, { 3 } )
check( "table.copy", #c == 3 and c[3] == 3 )
check( "math.round", math.round( 2.5 ) == 3 and math.round( -2.5 ) == -2 )
check( "string.starts/ends", string.starts( "lumora", "lum" ) and string.ends( "lumora", "ora" ) and not string.ends( "a", "ab" ) )
ok, msg = pcall( require, "scenes/menu" )
check( "require with slash", not ok and string.find( msg, "Error calling 'require(\"scenes/menu\")'. Lua requires package names to use '.' as path separators", 1, true ) )
check( "globals", type( timer ) == "table" and type( transition ) == "table" and type( easing ) == "table" and Runtime._G == _G )
check( "collectgarbage options", collectgarbage( "collectlua" ) == 0 and type( collectgarbage( "count" ) ) == "number" )
check( "collectlua leaves orphans", orphanCollections == 0 and display._collectOrphans == nil )
collectgarbage( "collect" )
check( "collect collects orphans", orphanCollections == 1 )
check( "collectorphans collects orphans only", collectgarbage( "collectorphans" ) == 0 and orphanCollections == 2 )

return table.concat( failures, "\n" )
