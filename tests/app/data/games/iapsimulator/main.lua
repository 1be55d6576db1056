-- A game that makes system.getInfo answer "simulator" before it requires the in-app purchase
-- module: every function only prints its warning, and the store cannot be used.
local getInfo = system.getInfo
system.getInfo = function( key ) if key == "environment" then return "simulator" end return getInfo( key ) end
local iap = require "plugin.apple.iap"

print( "fields", iap.target, iap.isActive, iap.canMakePurchases, iap.canLoadProducts, getmetatable( iap ) )
local names = {}
for name, f in pairs( iap ) do if type( f ) == "function" then names[#names + 1] = name end end
table.sort( names )
for _, name in ipairs( names ) do print( name, select( "#", iap[name]( function() end ) ) ) end
