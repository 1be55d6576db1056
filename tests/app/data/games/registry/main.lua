-- A hostile game that edits what the engine keeps beside Lua: the upvalues and environments
-- of C functions and userdata stay out of its reach, the system modules (io, lfs, lpeg,
-- LuaSocket) take no object of another kind whatever the registry names, and every value
-- of the registry is replaced, in turn, by light userdata found elsewhere in it, by numbers, by
-- tables and by nil, the engine's features used after each round. The last round is left
-- in place while frames go on (timers, listeners and network completions arrive then).
-- The game may break; the process must not.
local kinds = require "kinds"
local lfs = require "lfs"
local lpeg = require "lpeg"
local sqlite3 = require "sqlite3"
local socket = require "socket"

Runtime:addEventListener( "unhandledError", function() return true end )

local group = display.newGroup()
kinds.make( group )

-- What native code keeps beside its functions and userdata.
print( "C upvalue", select( "#", debug.getupvalue( io.tmpfile, 1 ) ), select( "#", debug.setupvalue( io.tmpfile, 1, print ) ) )
print( "C environment", debug.getfenv( io.write ), ( pcall( debug.setfenv, io.write, {} ) ) )
local file = io.tmpfile()
print( "userdata environment", debug.getfenv( file ), ( pcall( debug.setfenv, file, {} ) ) )
local captured = 7
print( "Lua upvalue", debug.getupvalue( function() return captured end, 1 ) )

-- The system modules' objects (files, directories, locks, patterns, sockets), each offered to every function of every module and every
-- method of every kind while the registry names it as that kind.
local registry = debug.getregistry()
local documents = system.pathForFile( "", system.DocumentsDirectory )
local _, directory = lfs.dir( documents )
local objects = {
	{ "file", file },
	{ "directory", directory },
	{ "lock", lfs.lock_dir( documents ) },
	{ "pattern", lpeg.P "a" },
	{ "database", sqlite3.open_memory() },
	{ "tcp", socket.tcp() },
	{ "udp", socket.udp() },
	{ "plain", newproxy( true ) },
}
for _, o in ipairs( objects ) do
	-- Nothing a socket is asked waits.
	if o[1] == "tcp" or o[1] == "udp" then o[2]:settimeout( 0 ) end
end
local names = { "FILE*", "directory metatable", "lock metatable", "lpeg-pattern", "tcp{master}", "udp{unconnected}" }
local saved = {}
for _, name in ipairs( names ) do saved[name] = registry[name] end
local functions = {}
local function collect( t )
	for key, f in pairs( t ) do
		-- Reading standard input or ending the process is not what is tried here.
		if type( f ) == "function" and key ~= "read" and key ~= "lines" and key ~= "exit" then functions[#functions + 1] = f end
	end
end
collect( io )
collect( lfs )
collect( lpeg )
collect( socket )
for _, name in ipairs( names ) do
	collect( saved[name] )
	if type( saved[name].__index ) == "table" then collect( saved[name].__index ) end
end
local calls, accepted = 0, 0
for _, name in ipairs( names ) do
	for _, donor in ipairs( objects ) do
		registry[name] = debug.getmetatable( donor[2] )
		for _, victim in ipairs( objects ) do
			for _, f in ipairs( functions ) do
				calls = calls + 1
				pcall( f, victim[2], "a" )
			end
		end
	end
	registry[name] = saved[name]
end
io.output( io.stdout )
print( "kind calls", calls > 1000 )
local fresh = io.tmpfile()
print( "own kinds", io.type( fresh ), lpeg.match( lpeg.P "a", "a" ), fresh:write( "x" ), io.type( directory ) )

-- The features a game uses, each in a protected call (the game may well be broken).
local function exercise( label )
	local ok = {}
	local function try( f, ... ) ok[#ok + 1] = ( pcall( f, ... ) ) end
	try( timer.performWithDelay, 1, function() end )
	try( Runtime.addEventListener, Runtime, "enterFrame", function() end )
	try( Runtime.dispatchEvent, Runtime, { name = "custom" } )
	try( network.request, "http://127.0.0.1:9/", "GET", function() end )
	try( function() transition.to( display.newRect( group, 0, 0, 2, 2 ), { x = 9, time = 10 } ) end )
	try( function() local db = sqlite3.open_memory(); db:exec( "CREATE TABLE t( x )" ); db:close() end )
	try( function() local f = io.tmpfile(); f:write( "x" ); f:seek( "set" ); f:read( "*a" ); f:close() end )
	try( function() for _ in lfs.dir( documents ) do end end )
	try( lpeg.match, lpeg.P "a", "a" )
	try( function() return require( "json" ).encode( { 1 } ) end )
	try( audio.loadSound, "blip.wav", system.TemporaryDirectory )
	try( require, "plugin.notifications.v2" )
	try( system.getInfo, "platform" )
	try( collectgarbage, "collect" )
	print( "exercised", label )
end

local keys, userdata = {}, {}
for key, value in pairs( registry ) do
	keys[#keys + 1] = key
	if type( value ) == "userdata" then userdata[#userdata + 1] = value end
end
local before = {}
for _, key in ipairs( keys ) do before[key] = registry[key] end
local rounds = {
	{ "numbers", function( i ) return i end },
	{ "tables", function() return {} end },
	{ "nil", function() return nil end },
	{ "userdata", function( i ) return userdata[i % #userdata + 1] end },
}
for n, round in ipairs( rounds ) do
	for i, key in ipairs( keys ) do registry[key] = round[2]( i ) end
	exercise( round[1] )
	if n < #rounds then
		for _, key in ipairs( keys ) do registry[key] = before[key] end
	end
end
