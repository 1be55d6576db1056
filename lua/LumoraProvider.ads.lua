-- The stub provider of the ads library on platforms without an ad network.
local Provider = require( "LumoraProvider" )
local ads = Provider:newClass( "LumoraProvider.ads" )

ads.isStub = true
ads.testAppId = "No_TestAppId_Exists"

local function unavailable()
	print( "WARNING: The 'ads' library is not available on this platform." )
end

for _, name in ipairs( { "init", "show", "hide", "height", "load", "isLoaded" } ) do
	ads[name] = unavailable
end

return ads
