-- The stub provider of the analytics library on platforms without an analytics service.
local Provider = require( "LumoraProvider" )
local analytics = Provider:newClass( "LumoraProvider.analytics" )

analytics.isStub = true

local function unavailable()
	print( "WARNING: The 'analytics' library is not available on this platform." )
end

analytics.init = unavailable
analytics.logEvent = unavailable

return analytics
