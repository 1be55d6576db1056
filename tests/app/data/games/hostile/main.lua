-- A hostile game: every function of the libraries a game reaches and every method and
-- property of every kind of object it can make, called and written with hostile values
-- (wrong kinds of self, NaN, infinities, integer limits, huge and odd strings, tables
-- whose metatable raises, functions that raise). Every call is protected: the engine must
-- answer each with a value or a Lua error, and never corrupt its memory. The work is
-- spread over frames so that what was made is also drawn.
--
-- Prints "confusion <kind>.<method> accepted <other kind>" for a method that ran on an
-- object of another kind, then "sweep calls N" and "sweep done".
local kinds = require "kinds"
local trace = false -- true: each library function's name on the standard error before its calls

Runtime:addEventListener( "unhandledError", function() return true end )

local function raise() error( "hostile", 0 ) end
local raising = setmetatable( {}, {
	__index = raise, __newindex = raise, __len = raise, __call = raise, __tostring = raise, __concat = raise,
	__eq = raise, __lt = raise, __le = raise, __unm = raise, __add = raise, __sub = raise, __mul = raise,
	__div = raise, __mod = raise, __pow = raise,
} )
local huge = string.rep( "A", 70000 )

-- Plain hostile values (nil is handled by the argument counts).
local plain = {
	false, true, 0 / 0, math.huge, -math.huge, 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 2 ^ 32, 2 ^ 63, -2 ^ 63, 2 ^ 53, -1, 0,
	0.5, 1e9, -1e9, 1e-300, "", "x", huge, "%s%n%d%99999s", "../../../etc/passwd", "/etc/passwd", "a\0b", "1e999",
	"nan", {}, { 1, 2, 3 }, raising, raise, function() end, coroutine.create( function() end ),
}

-- Option tables: every option key a library reads, all set to one hostile value.
local optionKeys = {
	"x", "y", "width", "height", "time", "delay", "loops", "channel", "duration", "fadein", "onComplete", "iterations",
	"radius", "x1", "y1", "x2", "y2", "text", "font", "fontSize", "align", "filename", "baseDir", "type", "numFrames",
	"frames", "start", "count", "name", "sequence", "loopCount", "loopDirection", "frameCount", "sheetContentWidth",
	"sheetContentHeight", "vertices", "uvs", "indices", "mode", "zoomEven", "color1", "color2", "direction", "paint1",
	"paint2", "isFullResolution", "captureOffscreenArea", "xMin", "xMax", "yMin", "yMax", "density", "friction",
	"bounce", "filter", "shape", "outline", "chain", "connectFirstAndLastChainVertex", "box", "halfWidth", "halfHeight",
	"angle", "isSensor", "categoryBits", "maskBits", "groupIndex", "maxParticles", "textureFileName", "emitterType",
	"particleLifespan", "startParticleSize", "finishParticleSize", "effect", "category", "kernel", "vertexData",
	"uniformData", "graph", "nodes", "output", "isHitTestable", "alpha", "rotation", "xScale", "yScale", "transition",
	"onEvent", "onRelease", "listener", "rowHeight", "id", "label", "left", "top", "value", "scale", "anchorX",
	"anchorY", "pixelWidth", "pixelHeight", "format", "level", "quality", "fps", "imageSuffix", "components",
	"componentCount", "normalized", "instancesToReplicate", "wrapX", "wrapY", "minFilter", "magFilter",
}
local options = {}
for _, v in ipairs( { 0 / 0, math.huge, -math.huge, 2 ^ 31, -2 ^ 31, 2 ^ 63, -2 ^ 63, -1, 0, 1e9, "", huge, raising,
	raise, true } ) do
	local t = {}
	for _, key in ipairs( optionKeys ) do t[key] = v end
	t[1] = v; t[2] = v
	options[#options + 1] = t
end

-- Every method and property name of the engine's object kinds.
local memberNames = {
	"_properties", "_type", "alpha", "anchorChildren", "anchorX", "anchorY", "contentBounds", "contentHeight",
	"contentToLocal", "contentWidth", "getParent", "insert", "isHitTestMasked", "isHitTestable", "isVisible",
	"localToContent", "maskRotation", "maskScaleX", "maskScaleY", "maskX", "maskY", "numChildren", "parent", "remove",
	"removeSelf", "rotate", "scale", "setFocus", "setMask", "setReferencePoint", "stage", "stageBounds", "toBack",
	"toFront", "translate", "x", "xMax", "xMin", "y", "yMax", "yMin", "rotation", "xScale", "yScale", "width", "height",
	"absolutePosition", "maxParticles", "pause", "start", "state", "stop", "anchorSegments", "append", "blendMode",
	"fill", "fillExtendedData", "fillExtension", "fillVertexCount", "innerStrokeWidth", "path", "setColor",
	"setFillColor", "setFillVertexColor", "setStroke", "setStrokeColor", "setStrokeVertexColor", "stroke",
	"strokeExtendedData", "strokeExtension", "strokeVertexCount", "strokeWidth", "canvas", "canvasMode", "clearColor",
	"discard", "group", "invalidate", "textureFilter", "textureWrapX", "textureWrapY", "frame", "isPlaying",
	"numFrames", "play", "sequence", "setFrame", "setSequence", "timeScale", "useFrameForAnchors", "baselineOffset",
	"highlight", "setEmbossColor", "setSize", "setText", "setTextColor", "shadow", "size", "text", "applyForce",
	"applyLinearImpulse", "createGroup", "createParticle", "destroyParticles", "queryRegion", "rayCast",
	"particleCount", "particleDamping", "particleGravityScale", "particleRadius", "angularDamping", "angularVelocity",
	"applyAngularImpulse", "applyTorque", "bodyType", "getInertia", "getLinearVelocity",
	"getLinearVelocityFromLocalPoint", "getLinearVelocityFromWorldPoint", "getMassLocalCenter", "getMassWorldCenter",
	"getWorldVector", "gravityScale", "isAwake", "isBodyActive", "isBullet", "isFixedRotation", "isSensor",
	"isSleepingAllowed", "linearDamping", "mass", "resetMassData", "setLinearVelocity", "addEventListener",
	"removeEventListener", "dispatchEvent", "r", "g", "b", "a", "effect", "blendEquation", "r1", "g1", "b1", "a1", "r2",
	"g2", "b2", "a2", "scaleX", "scaleY", "radius", "x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "type",
	"textureBounds", "textureVertices", "filename", "baseDir", "releaseSelf", "preload", "wrapX", "wrapY",
	"setBackground", "draw", "cache", "pixelWidth", "pixelHeight", "newCaptureEvent", "setVertex", "getVertex", "setUV",
	"getUV", "getVertexOffset", "update", "getLowestIndex", "getAttributeDetails", "setAttributeValue", "instances",
	"intensity", "blurSize", "sigma", "angle", "numPixels", "center", "removeSelf", "getAnchorA", "getAnchorB",
	"getReactionForce", "getReactionTorque", "setLimits", "getLimits", "setRotationLimits", "getRotationLimits",
	"length", "frequency", "dampingRatio", "motorSpeed", "maxMotorTorque", "isMotorEnabled", "isLimitEnabled",
	"reactionForce", "jointType", "isActive", "isCollideConnected", "exec", "close", "prepare", "nrows", "rows", "urows",
	"step", "reset", "finalize", "bind_values", "bind_names", "bind", "get_value", "get_values", "get_named_values",
	"columns", "get_name", "get_names", "last_insert_rowid", "changes", "total_changes", "errcode", "errmsg", "isopen",
	"match", "next", "read", "write", "lines", "seek", "setvbuf", "flush", "send", "receive", "settimeout", "connect",
	"bind", "listen", "accept", "getsockname", "getpeername", "setoption", "shutdown", "dirty", "getfd", "setfd",
	"getstats", "setstats", "enable", "disable", "vibrate", "getInputDevice", "permanentId", "displayName",
	"descriptor", "MFiProfile", "androidDeviceId", "connectionState", "canVibrate",
	"getUserLocation", "setRegion", "setCenter", "requestLocation", "getAddressLocation", "addMarker", "removeMarker",
	"removeAllMarkers", "nearestAddress", "mapType", "isLocationUpdating",
}

-- The values that can stand as self: every object made, and plain values.
local function selves( made )
	local s = {}
	for _, m in ipairs( made ) do s[#s + 1] = m end
	for _, v in ipairs( { 1, "x", true, raising, raise } ) do s[#s + 1] = { name = type( v ), value = v } end
	return s
end

-- The methods of an object: functions read under every member name, and the functions of
-- the class and metatable tables behind it.
local function methodsOf( value )
	local found, names = {}, {}
	local function take( name, f )
		if type( f ) == "function" and not found[name] then found[name] = f; names[#names + 1] = name end
	end
	for _, name in ipairs( memberNames ) do
		local ok, f = pcall( function() return value[name] end )
		if ok then take( name, f ) end
	end
	local ok, mt = pcall( getmetatable, value )
	local tables = { ok and type( mt ) == "table" and mt or nil }
	if type( value ) == "table" then tables[#tables + 1] = rawget( value, "_class" ) end
	if ok and type( mt ) == "table" and type( rawget( mt, "__index" ) ) == "table" then tables[#tables + 1] = rawget( mt, "__index" ) end
	for _, t in ipairs( tables ) do
		if type( t ) == "table" then
			for name, f in pairs( t ) do
				if type( name ) == "string" and not name:match( "^__" ) then take( name, f ) end
			end
		end
	end
	table.sort( names )
	return names, found
end

-- A protected call; display objects it answers are removed at once, so that what thousands
-- of calls make does not pile up.
local calls = 0
local function settle( ok, ... )
	for i = 1, select( "#", ... ) do
		local r = select( i, ... )
		if type( r ) == "table" and rawget( r, "_proxy" ) then pcall( function() r:removeSelf() end ) end
	end
	return ok, ...
end
local function call( f, ... )
	calls = calls + 1
	return settle( pcall( f, ... ) )
end

-- Engine kinds whose methods take their object as self: any other self must raise.
local strict = {
	imageTexture = true, canvasTexture = true, captureTexture = true, meshPath = true, database = true, statement = true,
	joint = true, weldJoint = true, file = true, directory = true,
}

-- The work, as a queue of steps run a slice per frame. Each step belongs to a part; the
-- sandbox's Documents/part.txt names the part a run sweeps (every part without it), so
-- that the parts run side by side, each well within a test's time.
local part
do
	local file = io.open( system.pathForFile( "part.txt", system.DocumentsDirectory ), "r" )
	part = file and file:read( "*l" )
	trace = file and file:read( "*l" ) == "trace"
	if file then file:close() end
end
local steps = {}
local function later( group, f )
	if not part or part == group then steps[#steps + 1] = f end
end

local holder = display.newGroup()
local made

local function fresh()
	-- The holder itself may have been removed or had its fields overwritten by the sweep.
	pcall( function() holder:removeSelf() end )
	holder = display.newGroup()
	pcall( transition.cancelAll )
	pcall( timer.cancelAll )
	made = kinds.make( holder )
	return made
end

-- Wrong kinds of self: each method of each kind, on fresh objects, with every other
-- object and plain values as self.
local textures = { imageTexture = true, canvasTexture = true, captureTexture = true }
local joints = { joint = true, weldJoint = true }
-- Two parts, each for half the kinds.
local confused = 0
local function confuse( first, last )
	local objects = fresh()
	for k, kind in ipairs( objects ) do
		if k >= first and k <= last then
			local names = methodsOf( kind.value )
			for _, name in ipairs( names ) do
				objects = fresh()
				local method = select( 2, methodsOf( objects[k].value ) )[name]
				for _, other in ipairs( selves( objects ) ) do
					local sameFamily = ( textures[kind.name] and textures[other.name] and name == "releaseSelf" )
						or ( joints[kind.name] and joints[other.name] )
					if other.value ~= objects[k].value and other.name ~= kind.name and method then
						local ok = call( method, other.value, 1, 1, 1 )
						if ok and strict[kind.name] and not sameFamily then
							confused = confused + 1
							print( "confusion " .. kind.name .. "." .. name .. " accepted " .. other.name )
						end
					end
				end
			end
			objects = fresh()
		end
	end
	print( "confusion checked", confused )
end
local half = math.floor( #kinds.make( display.newGroup() ) / 2 )
later( "confusion", function() confuse( 1, half ) end )
later( "confusion2", function() confuse( half + 1, math.huge ) end )

-- Library functions.
-- Left out: calls that end the run, wait, write to stdout, or make and remove files under
-- hostile names wherever the process runs.
local skip = {
	["os.exit"] = true, ["os.remove"] = true, ["os.rename"] = true, ["os.tmpname"] = true, ["os.execute"] = true,
	["io.read"] = true, ["io.lines"] = true, ["io.input"] = true, ["io.output"] = true, ["io.close"] = true,
	["io.popen"] = true, ["io.write"] = true, ["io.stdin"] = true,
	["io.open"] = true, ["lfs.mkdir"] = true, ["lfs.rmdir"] = true, ["lfs.touch"] = true, ["lfs.chdir"] = true,
	["lfs.link"] = true, ["lfs.lock_dir"] = true, ["lfs.lock"] = true, ["lfs.unlock"] = true, ["lfs.setmode"] = true,
	["sqlite3.open"] = true,
	["string.rep"] = true, ["native.requestExit"] = true, ["system.openURL"] = true,
	["_G.print"] = true, ["_G.error"] = true, ["_G.setmetatable"] = true, ["_G.rawset"] = true, ["_G.setfenv"] = true,
	["_G.module"] = true, ["socket.url.absolute"] = true, ["_G.dofile"] = true, ["_G.loadfile"] = true, ["_G.collectgarbage"] = true,
}
local libraries = {
	"_G", "display", "graphics", "native", "system", "audio", "timer", "transition", "Runtime", "easing", "string",
	"math", "table", "coroutine", "os", "io", "al", "media",
}
-- (LuaSocket's network calls are left out: they would look names up and wait on the
-- network; its pure helpers are in.)
local modules = { "json", "lpeg", "re", "lfs", "mime", "sqlite3", "plugin.utf8", "physics", "widget", "composer",
	"ltn12", "socket.url", "socket.headers", "crypto", "network", "store", "plugin.iCloud", "plugin.att", "plugin.googleAnalytics.v2",
	"plugin.apple.iap", "plugin.notifications.v2", "plugin.applovinMax", "LumoraProvider.gameNetwork.gamecenter" }
-- The parts of the library functions (the libraries and modules not named go to
-- "libraries" and "modules").
local groupOf = {
	display = "display", graphics = "display", native = "native", media = "native", system = "native",
	audio = "audio", al = "audio",
	store = "store", ["plugin.apple.iap"] = "iap", ["plugin.iCloud"] = "cloud", ["plugin.att"] = "services",
	["plugin.googleAnalytics.v2"] = "services", ["plugin.notifications.v2"] = "services",
	["plugin.applovinMax"] = "services", ["LumoraProvider.gameNetwork.gamecenter"] = "services", crypto = "network",
	network = "network",
	physics = "physics", widget = "widgets", composer = "widgets",
}
-- The game-centre provider installs into the game's own gameNetwork table.
package.loaded.gameNetwork = package.loaded.gameNetwork or {}
local functions = {}
local function collect( libName, lib, group )
	local names = {}
	for name, f in pairs( lib ) do
		-- Private functions written in Lua (a library's own helpers) are left out: a game
		-- that calls them breaks only that library's Lua state. Native ones are in.
		local private = type( name ) == "string" and type( f ) == "function" and name:sub( 1, 1 ) == "_"
			and debug.getinfo( f, "S" ).what == "Lua"
		if type( name ) == "string" and type( f ) == "function" and not skip[libName .. "." .. name] and not private then
			names[#names + 1] = name
		end
	end
	table.sort( names )
	for _, name in ipairs( names ) do
		-- Each purchase the sweep makes is kept by the simulated store: they get a part of
		-- their own, so that the store's other functions start with a small state.
		local part = name:match( "^purchase" ) and ( group == "store" or group == "iap" ) and "purchases" or group
		functions[#functions + 1] = { libName .. "." .. name, lib[name], lib, part }
	end
end
for _, name in ipairs( libraries ) do
	if type( _G[name] ) == "table" then collect( name, _G[name], groupOf[name] or "libraries" ) end
end
for _, name in ipairs( modules ) do
	local ok, lib = pcall( require, name )
	if ok and type( lib ) == "table" then collect( name, lib, groupOf[name] or "modules" ) end
end

-- Argument lists: a plain hostile value at each of four positions, plausible values
-- elsewhere; option tables and objects at the first two positions.
local baselines = { { 10, 10, 10, 10 }, { "dot.png", 10, 10, 10 } }
local function sweep( f, self )
	local function run( a1, a2, a3, a4 )
		if self ~= nil then call( f, self, a1, a2, a3, a4 ) else call( f, a1, a2, a3, a4 ) end
	end
	run()
	run( nil, 10 )
	for _, v in ipairs( plain ) do
		for _, base in ipairs( baselines ) do
			run( v, base[2], base[3], base[4] )
			run( base[1], v, base[3], base[4] )
			run( base[1], base[2], v, base[4] )
			run( base[1], base[2], base[3], v )
		end
		run( v, v, v, v )
	end
	for _, list in ipairs( { options, made or {} } ) do
		for _, entry in ipairs( list ) do
			local v = list == options and entry or entry.value
			run( v, 10, 10, 10 )
			run( display.getCurrentStage(), v, 10, 10 )
		end
	end
end

-- The values written to properties: the plain ones and every object made.
local function propertyValues()
	local values = {}
	for _, v in ipairs( plain ) do values[#values + 1] = v end
	for _, m in ipairs( made or {} ) do values[#values + 1] = m.value end
	return values
end

for i, entry in ipairs( functions ) do
	later( entry[4], function()
		if i % 20 == 1 or not made then fresh() end
		local name, f, lib = entry[1], entry[2], entry[3]
		if trace then io.stderr:write( "sweep " .. name .. "\n" ) end
		local started = os.clock()
		if name:match( "^Runtime%." ) then sweep( f, lib ) else sweep( f, nil ) end
		if trace then io.stderr:write( string.format( "took %s %.2f\n", name, os.clock() - started ) ) end
	end )
end

-- Methods and properties of every kind.
local kindCount = #kinds.make( display.newGroup() )
for k = 1, kindCount do
	-- Two parts: the methods, then the properties, of every kind.
	later( "methods", function()
		local objects = fresh()
		local kind = objects[k]
		if not kind then return end
		local names, methods = methodsOf( kind.value )
		for _, name in ipairs( names ) do
			sweep( methods[name], kind.value )
			if k <= #made and made[k].value ~= kind.value then break end
		end
	end )
	later( "properties", function()
		local objects = fresh()
		local kind = objects[k]
		if not kind or type( kind.value ) == "function" then return end
		-- The properties the object answers (the others would only be stored in its table).
		local known = {}
		for _, name in ipairs( memberNames ) do
			local ok, v = pcall( function() return kind.value[name] end )
			if ok and v ~= nil and type( v ) ~= "function" then known[#known + 1] = name end
		end
		for _, name in ipairs( known ) do
			for _, v in ipairs( propertyValues() ) do
				call( function() kind.value[name] = v end )
				call( function() return kind.value[name] end )
			end
		end
		for _, name in ipairs( memberNames ) do call( function() return kind.value[name] end ) end
	end )
end

-- Removal and collection inside listeners.
later( "confusion2", function()
	local objects = fresh()
	for _, kind in ipairs( objects ) do
		pcall( function()
			kind.value:addEventListener( "finalize", function( event )
				collectgarbage( "collect" )
				pcall( function() event.target:removeSelf() end )
				pcall( function() holder:removeSelf() end )
			end )
		end )
		pcall( function() kind.value:removeSelf() end )
	end
	collectgarbage( "collect" )
	holder = display.newGroup()
end )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	local step = steps[frame]
	if step then
		step()
		collectgarbage( "collect" )
	elseif frame == #steps + 1 then
		fresh()
		print( "sweep functions " .. #functions .. " kinds " .. kindCount )
		print( "sweep calls " .. calls )
		print( "sweep done" )
	end
end )
