-- What the account gives: the identity token, the container, the document list and the
-- record account status (the account is set by the sandbox's services.json).
local iCloud = require "plugin.iCloud"
local show = require "show"

print( "token", iCloud.identityToken() and "present" or "nil" )
iCloud.docInit{ onComplete = function( e ) show.event( "event", e ) end }
iCloud.docList{ onComplete = function( e ) show.event( "event", e ) end }
iCloud.recordAccountStatus{ onComplete = function( e ) show.event( "event", e ) end }
iCloud.recordFetch{ recordName = "r", onComplete = function( e ) show.event( "event", e ) end }
iCloud.recordAccountStatus()
