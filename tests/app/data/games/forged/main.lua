-- A hostile game that forges engine objects. Every userdata it can make is given, in turn,
-- the metatable of every other kind with debug.setmetatable, which must refuse. Then the
-- registry's metatable of each engine kind is replaced by another kind's (debug.getregistry),
-- so that a check of the metatable alone would take, say, a database for a statement, and
-- every function of the kind is called with each other object as self: each must raise a
-- type error or do nothing. The libraries' files, directories and patterns are not donors:
-- their methods check only their metatables.
local kinds = require "kinds"
local sqlite3 = require "sqlite3"

Runtime:addEventListener( "unhandledError", function() return true end )

local group = display.newGroup()
local made = kinds.make( group )

-- Sounds and streams are light userdata, handles checked by value.
local handles = { sound = true, stream = true }
local objects = {}
local function add( name, value )
	if type( value ) == "userdata" and not handles[name] then objects[#objects + 1] = { name = name, value = value } end
end
for _, kind in ipairs( made ) do
	if type( kind.value ) == "table" then add( kind.name .. "._proxy", rawget( kind.value, "_proxy" ) )
	else add( kind.name, kind.value ) end
end
local db = sqlite3.open_memory()
db:exec( "CREATE TABLE t( b BLOB ); INSERT INTO t VALUES ( x'00112233' )" )
add( "backup", sqlite3.backup_init( sqlite3.open_memory(), "main", db, "main" ) )
add( "blob", db:blob_open( "t", "b", 1 ) )
db:create_function( "keep", 0, function( ctx ) add( "context", ctx ); ctx:result_int( 1 ) end )
db:exec( "SELECT keep()" )
local recorder = media.newRecording()
local statement = db:prepare( "SELECT 1" )
add( "recorder", recorder )
add( "statement2", statement )
add( "eventSound", media.newEventSound( "blip.wav", system.TemporaryDirectory ) )
add( "systemConstant", rawget( debug.getmetatable( system ), "__index" ) )
add( "request", network.request( "http://127.0.0.1:9/", "GET", function() end ) )
add( "plain", newproxy( false ) )
add( "proxy", newproxy( true ) )

-- debug.setmetatable leaves every userdata's metatable as it is.
local tables = {}
for _, o in ipairs( objects ) do
	local mt = debug.getmetatable( o.value )
	if mt then tables[#tables + 1] = mt end
end
tables[#tables + 1] = {}
local changed, tried = 0, 0
for _, o in ipairs( objects ) do
	local own = debug.getmetatable( o.value )
	for _, mt in ipairs( tables ) do
		if mt ~= own then
			tried = tried + 1
			if pcall( debug.setmetatable, o.value, mt ) then
				changed = changed + 1
				debug.setmetatable( o.value, own )
			end
		end
	end
	if own and pcall( debug.setmetatable, o.value, nil ) then
		changed = changed + 1
		debug.setmetatable( o.value, own )
	end
end
print( "setmetatable changed", changed, tried > 500 )
local databases = debug.getmetatable( db )
print( "setmetatable", pcall( debug.setmetatable, db, debug.getmetatable( recorder ) ) )
debug.setmetatable( db, databases )
print( "own metatable", debug.setmetatable( db, debug.getmetatable( db ) ) )

-- The registry's name of each metatable.
local registry = debug.getregistry()
local names = {}
for name, value in pairs( registry ) do
	if type( name ) == "string" and type( value ) == "table" then names[value] = name end
end

local foreign = { ["directory"] = true, ["file"] = true, ["pattern"] = true }

local function functionsOf( mt )
	local list = {}
	local function take( t )
		for name, f in pairs( t ) do
			if type( name ) == "string" and type( f ) == "function" then list[#list + 1] = { name, f } end
		end
	end
	take( mt )
	if type( rawget( mt, "__index" ) ) == "table" then take( rawget( mt, "__index" ) ) end
	table.sort( list, function( a, b ) return a[1] < b[1] end )
	return list
end

local keys = { "x", "fill", "path", "isOpen", "effect", "width", "name", "close", "step", "orientation", "setVertex",
	"startRecording", "isRecording" }
local calls, done = 0, {}
for _, donor in ipairs( objects ) do
	local mt = debug.getmetatable( donor.value )
	local name = mt and names[mt]
	if name and not foreign[donor.name] and not done[mt] then
		done[mt] = true
		local list = functionsOf( mt )
		local index = rawget( mt, "__index" )
		for _, victim in ipairs( objects ) do
			local own = debug.getmetatable( victim.value )
			if own ~= mt then
				-- Checked by metatable alone, the victim would be of the donor's kind.
				registry[name] = own
				for _, f in ipairs( list ) do
					calls = calls + 1
					pcall( f[2], victim.value, 1, 1 )
				end
				if type( index ) == "function" then
					for _, key in ipairs( keys ) do
						calls = calls + 1
						pcall( index, victim.value, key )
						local ok, method = pcall( index, donor.value, key )
						if ok and type( method ) == "function" then pcall( method, victim.value, 1, 1 ) end
					end
				end
				registry[name] = mt
			end
		end
	end
end
print( "forged calls", calls > 1000 )

-- A display object whose proxy is another kind's object, the proxies' metatable in the
-- registry being that object's.
local rect = made[1].value
local proxyName = names[debug.getmetatable( rawget( rect, "_proxy" ) )]
for _, victim in ipairs( objects ) do
	local own = debug.getmetatable( victim.value )
	if own then
		local saved = registry[proxyName]
		registry[proxyName] = own
		local fake = setmetatable( { _proxy = victim.value }, getmetatable( rect ) )
		pcall( function() return fake.x end )
		pcall( function() fake.x = 5 end )
		pcall( function() fake:toFront() end )
		pcall( display.remove, fake )
		registry[proxyName] = saved
	end
end

-- The messages a game sees.
local function try( label, value, donor, method, ... )
	local mt = debug.getmetatable( donor )
	local name = names[mt]
	local index = rawget( mt, "__index" )
	local f = rawget( mt, method ) or ( type( index ) == "table" and rawget( index, method ) ) or index( donor, method )
	registry[name] = debug.getmetatable( value )
	print( label, pcall( f, value, ... ) )
	registry[name] = mt
end
try( "database as statement", db, statement, "step" )
try( "statement as database", statement, db, "exec", "SELECT 1" )
try( "proxy as recorder", rawget( rect, "_proxy" ), recorder, "startRecording" )
try( "recorder as database", recorder, db, "close" )
print( "own kinds", statement:step(), db:isopen(), recorder:isRecording() )
statement = nil
collectgarbage( "collect" )
collectgarbage( "collect" )
print( "collected" )
