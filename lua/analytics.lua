-- The built-in analytics library: a provider-backed library whose default provider is a stub.
local Library = require( "LumoraLibrary" )

local lib = Library:new( {
	name = "analytics",
	publisherId = "org.lumora",
	usesProviders = true,
} )

local initialized = {}

function lib.init( providerName, appId, listener )
	if providerName ~= nil and appId == nil and listener == nil then
		-- One argument: it is the app id of the default provider.
		appId = providerName
		providerName = "flurry"
	end
	if not providerName then
		print( "WARNING: analytics.init() missing parameters." )
		return false
	end
	if initialized[providerName] ~= nil then
		print( "WARNING: analytics.init() was already called for " .. tostring( providerName ) .. "." )
		return false
	end
	if not lib:setCurrentProvider( providerName ) then
		return false
	end
	local provider = lib:getProvider()
	if type( appId ) ~= "string" then
		appId = provider.testAppId
		local message = string.format( "No app id was supplied to analytics.init(). Using test app id (%s) instead for analytics provider '%s'",
			tostring( appId ), tostring( providerName ) )
		-- Without native alerts (headless hosts) the warning is printed instead.
		if native and native.showAlert then
			native.showAlert( "Warning", message, { "OK" } )
		else
			print( "Warning: " .. message )
		end
	end
	if appId == "" then
		print( "WARNING: An invalid app ID was given to the analytics.init() function. This ID must be set to a non-empty string." )
		return false
	end
	local result = provider.init( providerName, appId, listener )
	initialized[providerName] = result
	return result
end

return lib
