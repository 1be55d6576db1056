-- The built-in analytics library: a provider-backed library whose default provider is a stub.
local Library = require( "LumoraLibrary" )

local lib = Library:new( {
	name = "analytics",
	publisherId = "org.lumora",
	usesProviders = true,
} )

local init = lib:newInitFunction( "analytics provider" )

function lib.init( providerName, appId, listener )
	if providerName ~= nil and appId == nil and listener == nil then
		-- One argument: it is the app id of the default provider.
		appId = providerName
		providerName = "flurry"
	end
	return init( providerName, appId, listener )
end

return lib
