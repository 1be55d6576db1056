-- Without records: the record functions answer nil, the account status reports an error.
local iCloud = require "plugin.iCloud"
local show = require "show"

print( "recordCreate", iCloud.recordCreate{ type = "Score" } )
print( "recordQuery", iCloud.recordQuery{ type = "Score", query = "TRUEPREDICATE", onComplete = print } )
print( "recordCreateZone", iCloud.recordCreateZone{ zoneName = "Z", onComplete = print } )
iCloud.set( "k", 1 )
print( "get", iCloud.get( "k" ) )
iCloud.recordAccountStatus{ onComplete = function( e ) show.event( "event", e ) end }
