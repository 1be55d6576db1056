-- The engine's start-up chunk: the Lua-side object model (event dispatchers, the Runtime
-- object, the display-object class) and small additions to the standard libraries.
-- Engine libraries that are not present in a given build are skipped.

local _G = _G
local system, display, native = system, display, native

-- callListener( f, ... ) answers true and f's result, or false once f's error was reported.
local callListener = ...

-- The engine's own dispatches ask for isolated listeners: one that raises is reported and the
-- others still get the event. A game's dispatchEvent call lets the error reach the caller.
local function callIsolated( isolate, f, ... )
	if isolate and callListener then
		return callListener( f, ... )
	end
	return true, f( ... )
end

-------------------------------------------------------------------------------------------
-- Object: new makes an instance whose metatable index is the class; newClass a subclass.
local Object = {}
Object.__index = Object

function Object:new( o )
	o = o or {}
	setmetatable( o, self )
	self.__index = self
	return o
end

function Object:newClass( o )
	local class = self:new( o )
	class._super = self
	return class
end

-------------------------------------------------------------------------------------------
-- Event dispatchers.

function cloneArray( array )
	local copy = {}
	for i = 1, #array do
		copy[i] = array[i]
	end
	return copy
end

local EventDispatcher = Object:newClass()

EventDispatcher._indexForType = {
	table = "_tableListeners",
	["function"] = "_functionListeners",
}

local profiles = {}

local function profileFor( name )
	if name == nil or not ( display and display._allocateProfile ) then
		return nil
	end
	local id = profiles[name]
	if id == nil then
		id = display._allocateProfile( tostring( name ) .. " (event)" ) or false
		profiles[name] = id
	end
	return id or nil
end

local function listenerArray( self, kind, name, create )
	local field = EventDispatcher._indexForType[kind]
	if not field then
		return nil
	end
	local lists = rawget( self, field )
	if not lists then
		if not create then return nil end
		lists = {}
		rawset( self, field, lists )
	end
	local array = lists[name]
	if not array and create then
		array = {}
		lists[name] = array
	end
	return array, lists
end

-- The nearest caller with line information, seen from the function that called this one:
-- the embedded chunks have none, so a mistake made through a subclass's addEventListener is
-- placed at the game's line. Answers its level there (0 when there is none) and its place.
local getinfo = debug.getinfo
local function gameCaller()
	local level = 3
	local info = getinfo( level, "Sl" )
	while info and info.currentline <= 0 do
		level = level + 1
		info = getinfo( level, "Sl" )
	end
	if not info then return 0, "" end
	return level - 1, info.short_src .. ":" .. info.currentline .. ": "
end

function EventDispatcher:addEventListener( name, listener )
	if listener == nil then
		listener = self[name]
	end
	local kind = type( listener )
	if kind ~= "function" and kind ~= "table" then
		local level, place = gameCaller()
		if kind ~= "nil" then
			-- The error's text is the same for every refused listener: the warning names the type.
			print( "WARNING: " .. place .. "addEventListener( \"" .. tostring( name ) .. "\" ): the listener is a " .. kind .. "; a listener is a function or a table" )
		end
		error( "addEventListener: listener cannot be nil: nil", level )
	end
	local array = listenerArray( self, kind, name, true )
	array[#array + 1] = listener
	return true
end

function EventDispatcher:didRemoveListener( name )
end

function EventDispatcher:removeEventListener( name, listener )
	if listener == nil then
		listener = self[name]
	end
	local array, lists = listenerArray( self, type( listener ), name, false )
	local removed = false
	if array then
		for i = 1, #array do
			if rawequal( array[i], listener ) then
				table.remove( array, i )
				removed = true
				break
			end
		end
		if #array == 0 then
			lists[name] = nil
		end
	end
	self:didRemoveListener( name )
	return removed
end

local function contains( array, listener )
	if not array then return false end
	for i = 1, #array do
		if rawequal( array[i], listener ) then
			return true
		end
	end
	return false
end

function EventDispatcher:hasEventListener( name, listener )
	return contains( listenerArray( self, type( listener ), name, false ), listener )
end

function EventDispatcher:respondsToEvent( name )
	local f = rawget( self, "_functionListeners" )
	local t = rawget( self, "_tableListeners" )
	return ( f ~= nil and f[name] ~= nil ) or ( t ~= nil and t[name] ~= nil )
end

function EventDispatcher:dispatchEvent( event, isolate )
	-- An event without a name reaches no listener. A table listener is called through its
	-- method named after the event; one without such a method is an error.
	if type( event ) ~= "table" then
		error( "dispatchEvent: event must be a table (got " .. type( event ) .. ")", 2 )
	end
	-- An engine object (a display object, a native object...) is the target of what is
	-- dispatched to it, as it is for the engine's own events; a target the caller set stays.
	if rawget( event, "target" ) == nil and type( rawget( self, "_proxy" ) ) == "userdata" then
		event.target = self
	end
	local name = event.name
	local result = false
	local failed = false
	local profile
	local id = profileFor( name )
	if id then
		profile = display._beginProfile( id )
	end

	local functions = listenerArray( self, "function", name, false )
	if functions then
		local live = functions
		for _, listener in ipairs( cloneArray( functions ) ) do
			if contains( live, listener ) then
				if profile then display._addProfileEntry( profile, listener ) end
				local ok, r = callIsolated( isolate, listener, event )
				if not ok then failed = true elseif r then result = r end
			end
		end
	end

	local tables = listenerArray( self, "table", name, false )
	if tables then
		local live = tables
		for _, listener in ipairs( cloneArray( tables ) ) do
			if contains( live, listener ) then
				local method = listener[name]
				local ok, r
				if type( method ) ~= "function" then
					local message = "dispatchEvent: the table listener of '" .. tostring( name ) .. "' has no method of that name (a " .. type( method ) .. " value)"
					if not ( isolate and callListener ) then
						if profile then display._endProfile( profile ) end
						error( message, 2 )
					end
					-- Reported as a listener's own error is; the others still get the event.
					ok = callListener( error, message, 0 )
				else
					if profile then display._addProfileEntry( profile, listener ) end
					ok, r = callIsolated( isolate, method, listener, event )
				end
				if not ok then failed = true elseif r then result = r end
			end
		end
	end

	if profile then
		display._endProfile( profile )
	end
	-- The second answer tells the engine a listener failed (a display object's failing
	-- listener ends its dispatch as a handled one does).
	if failed then return result, true end
	return result
end

if system then
	function system.newEventDispatcher()
		return EventDispatcher:new()
	end
end

-------------------------------------------------------------------------------------------
if display and display._initProfiling then
	display._initProfiling()
end

-------------------------------------------------------------------------------------------
-- A dispatcher that switches physics event sources on with the first listener of a
-- collision event and off with the last.
local CountingDispatcher = EventDispatcher:newClass()

local function counting( events )
	local set = {}
	for _, n in ipairs( events ) do set[n] = true end
	return set
end

local collisionEvents = counting( { "collision", "preCollision", "postCollision", "particleCollision" } )
local sensorEvents = counting( { "orientation", "accelerometer", "gyroscope", "location", "heading" } )

local function beginListener( name )
	if system and system.beginListener then system.beginListener( name ) end
end

local function endListener( name )
	if system and system.endListener then system.endListener( name ) end
end

function CountingDispatcher:addEventListener( name, listener )
	local first = collisionEvents[name] and not self:respondsToEvent( name )
	local r = EventDispatcher.addEventListener( self, name, listener )
	if first then beginListener( name ) end
	return r
end

function CountingDispatcher:removeEventListener( name, listener )
	local r = EventDispatcher.removeEventListener( self, name, listener )
	if r and collisionEvents[name] and not self:respondsToEvent( name ) then
		endListener( name )
	end
	return r
end

-------------------------------------------------------------------------------------------
-- The Runtime object.
local RuntimeClass = CountingDispatcher:newClass()

function RuntimeClass:addEventListener( name, listener )
	if name == "key" and system and system.getInfo and system.getInfo( "environment" ) == "simulator" then
		local platform = system.getInfo( "platform" )
		if platform == "ios" or platform == "tvos" or platform == "winphone" then
			print( "WARNING: Runtime:addEventListener: real " .. platform .. " devices don't generate 'key' events" )
		end
	end
	local first = sensorEvents[name] and not self:respondsToEvent( name )
	local r = CountingDispatcher.addEventListener( self, name, listener )
	if first then beginListener( name ) end
	return r
end

function RuntimeClass:didRemoveListener( name )
	if sensorEvents[name] and not self:respondsToEvent( name ) then
		endListener( name )
	end
end

Runtime = RuntimeClass:new()

if system then
	Runtime._proxy = { __index = system.__proxyindex, __newindex = system.__proxynewindex }
end

function Runtime:hasEventSource( name )
	return system and system.hasEventSource and system.hasEventSource( name ) or false
end

function Runtime:setCheckGlobals()
end

function Runtime.verifyListener( listener, name )
	local t = type( listener )
	if t == "function" or ( t == "table" and type( listener[name] ) == "function" ) then
		return listener
	end
	return nil
end

function Runtime.callListener( listener, name, ... )
	if type( listener ) == "function" then
		return listener( ... )
	end
	return listener[name]( listener, ... )
end

Runtime.Object = {}
function Runtime.Object:new( o )
	o = o or {}
	setmetatable( o, self )
	self.__index = self
	return o
end

do
	local frameNumber, frameTime = 0, 0
	Runtime:addEventListener( "enterFrame", function( event )
		frameNumber = event.frame or frameNumber
		frameTime = event.time or frameTime
	end )
	function Runtime.getFrameID()
		return frameNumber + 1
	end
	function Runtime.getFrameStartTime()
		return frameTime
	end
end

-------------------------------------------------------------------------------------------
-- The display-object class: listener bits follow the first and last listener of a name.
local DisplayObject = CountingDispatcher:new()

function DisplayObject:addEventListener( name, listener )
	local first = not self:respondsToEvent( name )
	local r = CountingDispatcher.addEventListener( self, name, listener )
	if first and self._setHasListener then
		self:_setHasListener( name, true )
	end
	return r
end

function DisplayObject:removeEventListener( name, listener )
	local r = CountingDispatcher.removeEventListener( self, name, listener )
	if r and not self:respondsToEvent( name ) and self._setHasListener then
		self:_setHasListener( name, false )
	end
	return r
end

if system and system.__proxyregister then
	system.__proxyregister( "DisplayObject", DisplayObject )
end

-------------------------------------------------------------------------------------------
-- display additions.
if display then
	function display.loadRemoteImage( url, method, listener, ... )
		local args = { ... }
		local params, filename, baseDir, x, y
		local i = 1
		if type( args[i] ) == "table" then params = args[i]; i = i + 1 end
		if type( args[i] ) == "string" then filename = args[i]; i = i + 1 end
		if type( args[i] ) == "userdata" then baseDir = args[i]; i = i + 1 end
		if type( args[i] ) == "number" and type( args[i + 1] ) == "number" then x, y = args[i], args[i + 1] end
		baseDir = baseDir or ( system and system.DocumentsDirectory )
		if not filename then
			print( "ERROR: no destination filename supplied to display.loadRemoteImage()" )
			return
		end
		local relay = {}
		function relay.networkRequest( _, event )
			if not event.isError and event.phase == "ended" then
				event.target = display.newImage( filename, baseDir, x, y )
			end
			Runtime.callListener( listener, "networkRequest", event )
		end
		if params then
			network.download( url, method, relay, params, filename, baseDir )
		else
			network.download( url, method, relay, filename, baseDir )
		end
	end

	function display.remove( object )
		if object and type( object.removeSelf ) == "function" then
			object:removeSelf()
		end
	end

	function display.newRetinaText( ... )
		print( "WARNING: display.newRetinaText() has been deprecated. display.newText() is now retina-aware." )
		return display.newText( ... )
	end
end

-------------------------------------------------------------------------------------------
timer = require( "timer" )
easing = require( "easing" )
transition = require( "transition" )

-------------------------------------------------------------------------------------------
-- collectgarbage: "collect" also destroys orphaned display objects; "collectlua" does not;
-- "collectorphans" destroys the orphans only.
do
	local standardCollect = collectgarbage
	local collectOrphans = display and display._collectOrphans
	function collectgarbage( option, argument )
		if option == "collectlua" then
			return standardCollect( "collect" )
		end
		if option == "collectorphans" then
			if collectOrphans then collectOrphans() end
			return 0
		end
		if option == "collect" then
			local r = standardCollect( "collect" )
			if collectOrphans then collectOrphans() end
			return r
		end
		return standardCollect( option, argument )
	end
	if display then
		display._collectOrphans = nil
	end
end

do
	local ok, net = pcall( require, "network" )
	network = ok and net or nil
end

-------------------------------------------------------------------------------------------
function table.indexOf( t, value )
	for i = 1, #t do
		if t[i] == value then
			return i
		end
	end
	return nil
end

function table.copy( ... )
	local result = {}
	for _, t in ipairs( { ... } ) do
		for i = 1, #t do
			result[#result + 1] = t[i]
		end
	end
	return result
end

function math.round( x )
	return math.floor( x + 0.5 )
end

function string.starts( s, prefix )
	return string.sub( s, 1, #prefix ) == prefix
end

function string.ends( s, suffix )
	return suffix == "" or string.sub( s, -#suffix ) == suffix
end

-------------------------------------------------------------------------------------------
-- Videos pause with the application and play again when it resumes.
do
	local tracked = setmetatable( {}, { __mode = "kv" } )
	local paused = setmetatable( {}, { __mode = "kv" } )
	if native and native.newVideo then
		local newVideo = native.newVideo
		function native.newVideo( ... )
			local video = newVideo( ... )
			if video then tracked[video] = true end
			return video
		end
	end
	Runtime:addEventListener( "_internalSystem", function( event )
		if event.type == "applicationSuspend" then
			for video in pairs( tracked ) do
				if not video.isPaused and type( video.pause ) == "function" then
					video:pause()
					paused[video] = true
				end
			end
		elseif event.type == "applicationResume" then
			for video in pairs( paused ) do
				if type( video.play ) == "function" then
					video:play()
				end
			end
			for video in pairs( paused ) do paused[video] = nil end
		end
	end )
end

-------------------------------------------------------------------------------------------
local standardPrint, standardRequire = print, require
if lumorabaselib and lumorabaselib.print then
	print = lumorabaselib.print
end

function require( name )
	if type( name ) == "string" and string.find( name, "/", 1, true ) then
		error( "Error calling 'require(\"" .. name .. "\")'. Lua requires package names to use '.' as path separators, not '/'. Replace the '/' characters with '.' and try again.", 2 )
	end
	return standardRequire( name )
end

-------------------------------------------------------------------------------------------
if native then
	function native._getProvider( kind, name )
		local ok, provider = pcall( standardRequire, "LumoraProvider.native." .. kind .. "." .. name )
		if ok then
			return provider
		end
		return nil
	end
	local canShowPopup, showPopup = native.canShowPopup, native.showPopup
	if canShowPopup then
		function native.canShowPopup( name, ... )
			if canShowPopup( name, ... ) then
				return true
			end
			local provider = native._getProvider( "popup", name )
			return provider ~= nil and type( provider.canShowPopup ) == "function" and provider.canShowPopup( name, ... ) or false
		end
	end
	if showPopup then
		function native.showPopup( name, ... )
			if canShowPopup and canShowPopup( name ) then
				return showPopup( name, ... )
			end
			local provider = native._getProvider( "popup", name )
			if provider and type( provider.showPopup ) == "function" then
				return provider.showPopup( name, ... )
			end
			return showPopup( name, ... )
		end
	end
end

-------------------------------------------------------------------------------------------
function Runtime.hideErrorAlerts()
	Runtime:addEventListener( "unhandledError", function() return true end )
end

-------------------------------------------------------------------------------------------
if system and system.getInfo then
	local getInfo = system.getInfo
	function system.getInfo( key, ... )
		if key == "isoLanguageCode" then
			local code = getInfo( key, ... )
			if type( code ) ~= "string" then
				return ""
			end
			code = string.gsub( string.lower( code ), "_", "-" )
			if string.sub( code, 1, 2 ) == "zh" and not string.ends( code, "hans" ) and not string.ends( code, "hant" ) then
				local country = getInfo( "isoCountryCode" )
				country = type( country ) == "string" and string.lower( country ) or ""
				if country == "cn" or country == "sg" then
					code = code .. "-hans"
				else
					code = code .. "-hant"
				end
			end
			return code
		elseif key == "isoCountryCode" then
			local code = getInfo( key, ... )
			if type( code ) ~= "string" then
				return ""
			end
			return string.lower( code )
		end
		return getInfo( key, ... )
	end
end

-------------------------------------------------------------------------------------------
function sendLaunchAnalytics()
	if system and system.getInfo and system.getInfo( "environment" ) == "simulator" then
		return nil
	end
	local ok, launchpad = pcall( standardRequire, "launchpad" )
	if ok and type( launchpad ) == "table" and launchpad.launchAnalytics then
		local called, result = pcall( launchpad.launchAnalytics )
		if called then
			return result
		end
	end
	return nil
end

-------------------------------------------------------------------------------------------
if system and system.getInfo then
	local model = system.getInfo( "model" )
	if model ~= nil and model ~= "(null)" then
		local function info( key ) return tostring( system.getInfo( key ) ) end
		local function pref( category, key )
			if system.getPreference then
				return tostring( system.getPreference( category, key ) )
			end
			return "nil"
		end
		print( "Platform: " .. table.concat( { info( "model" ), info( "architectureInfo" ), info( "platformVersion" ),
			info( "GL_RENDERER" ), info( "GL_VERSION" ), info( "build" ) }, " / " ) .. " / " ..
			table.concat( { pref( "ui", "language" ), pref( "locale", "country" ), pref( "locale", "identifier" ),
			pref( "locale", "language" ) }, " | " ) )
	end
end

Runtime._G = _G
