-- The built-in ads library: a provider-backed library whose default provider is a stub.
local Library = require( "LumoraLibrary" )

local lib = Library:new( {
	name = "ads",
	publisherId = "org.lumora",
	usesProviders = true,
} )

lib.init = lib:newInitFunction( "ad network" )

return lib
