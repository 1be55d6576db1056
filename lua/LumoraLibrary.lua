-- The class of every Lua library of the engine and of plug-ins: a named, versioned table,
-- optionally backed by an interchangeable provider chosen by name.
local Prototype = require( "LumoraPrototype" )

local Library = Prototype:newClass( "LumoraLibrary", { shouldNewConvertFirstParameterToInstance = true } )

Library.name = "anonymous"
Library.publisherId = "anonymous"
Library.version = 1
Library.revision = 1

local anonymousCount = 0

local function isSimulator()
	return system and system.getInfo and system.getInfo( "environment" ) == "simulator"
end

-- Makes t an instance of a new subclass named after it.
function Library.new( class, t )
	if t ~= nil and type( t ) ~= "table" then
		assert( false, "Bad argument #1 to new() (Expected table. Got " .. type( t ) .. ".)" )
	end
	t = t or {}
	local subclass = Prototype.newClass( class, t.name, { shouldNewConvertFirstParameterToInstance = true } )
	return Prototype.new( subclass, t )
end

local function expectType( t, key, kind )
	local v = rawget( t, key )
	assert( v == nil or type( v ) == kind,
		"Expected " .. kind .. " for library property '" .. key .. "'. Got " .. type( v ) .. " instead." )
end

function Library:initialize()
	expectType( self, "name", "string" )
	expectType( self, "publisherId", "string" )
	expectType( self, "version", "number" )
	expectType( self, "revision", "number" )
	if rawget( self, "name" ) == nil then
		anonymousCount = anonymousCount + 1
		self.name = "anonymous" .. anonymousCount
	end
	if self.usesProviders then
		self:initializeProvider()
	end
end

function Library:initializeProvider()
	local provider = self:requireProvider()
	if type( provider ) == "table" then
		self._provider = provider
		self._providerName = nil
		self:setExtension( function( t, key )
			local p = rawget( t, "_provider" )
			return p and p[key]
		end )
	end
end

function Library:providerNameToModuleName( providerName )
	local name = "LumoraProvider." .. self.name
	if providerName then
		name = name .. "." .. providerName
	end
	return name
end

function Library:requireProvider( providerName )
	local moduleName = self:providerNameToModuleName( providerName )
	local ok, result = pcall( require, moduleName )
	if ok then
		return result
	end
	if isSimulator() then
		print( "WARNING: The '" .. tostring( self.name ) .. "' provider (" .. tostring( providerName ) .. ") is not available on the simulator" )
		return nil
	end
	assert( false, string.format( "ERROR: Could not load provider (%s) due to the following reason: %s.",
		tostring( providerName ), tostring( result ) ) )
end

function Library:getProvider()
	return self._provider
end

function Library:getCurrentProvider()
	return self._providerName
end

function Library:setCurrentProvider( providerName )
	if providerName ~= self._providerName then
		local ok, provider = pcall( self.requireProvider, self, providerName )
		if ok and provider then
			self._provider = provider
			self._providerName = providerName
			return true
		end
		if not isSimulator() then
			print( "ERROR: Could not find provider (" .. self:providerNameToModuleName( providerName ) .. ") for library (" .. tostring( self.name ) .. ")." )
		end
	end
	return false
end

-- The init function shared by the built-in provider-backed libraries (ads, analytics): the first
-- call for a provider name selects that provider and initialises it; later calls for the same
-- name are refused. testAppIdPhrase is how the alert names the provider, e.g. "ad network".
function Library:newInitFunction( testAppIdPhrase )
	local lib = self
	local name = lib.name
	local initialized = {}

	return function( providerName, appId, listener )
		if not providerName then
			print( "WARNING: " .. name .. ".init() missing parameters." )
			return false
		end
		if initialized[providerName] ~= nil then
			print( "WARNING: " .. name .. ".init() was already called for " .. tostring( providerName ) .. "." )
			return false
		end
		if not lib:setCurrentProvider( providerName ) then
			return false
		end
		local provider = lib:getProvider()
		if type( appId ) ~= "string" then
			appId = provider.testAppId
			local message = string.format( "No app id was supplied to %s.init(). Using test app id (%s) instead for %s '%s'",
				name, tostring( appId ), testAppIdPhrase, tostring( providerName ) )
			-- Without native alerts (headless hosts) the warning is printed instead.
			if native and native.showAlert then
				native.showAlert( "Warning", message, { "OK" } )
			else
				print( "Warning: " .. message )
			end
		end
		if appId == "" then
			print( "WARNING: An invalid app ID was given to the " .. name .. ".init() function. This ID must be set to a non-empty string." )
			return false
		end
		local result = provider.init( providerName, appId, listener )
		initialized[providerName] = result
		return result
	end
end

return Library
