-- The key-value store: conversions, warnings, persistence into a second run, the
-- identity token and the change listener (changes are scripted).
local iCloud = require "plugin.iCloud"
local show = require( "show" ).show

local runs = ( iCloud.get( "runs" ) or 0 ) + 1
iCloud.set( "runs", runs )
print( "run", runs )
if runs == 1 then
	iCloud.set( "k", true )
	print( "k after a boolean", iCloud.get( "k" ) )
	iCloud.set( 1, 2 )
	local t = { a = true, n = 2, s = "x\0y", inner = { b = false }, f = print, [3] = "no string key" }
	t.self, t.inner.outer = t, t -- met again on the way down: left out
	iCloud.set( "t", t )
	print( "t", show( iCloud.get( "t" ) ) )
	print( "get(5) answers", select( "#", iCloud.get( 5 ) ), "values" )
	iCloud.set( "gone", "x" )
	iCloud.delete( "gone" )
	iCloud.delete( 7 )
	print( "gone", iCloud.get( "gone" ) )
	print( "synchronize", iCloud.synchronize() )
else
	print( "table", show( iCloud.table() ) )
end
local token = iCloud.identityToken()
print( "token", token == nil and "nil" or ( token:match( "^[A-Za-z0-9+/]+=*$" ) and "base64" or token ) )

iCloud.setKVSListener( function( e ) print( "first listener", show( e ) ) end )
iCloud.setKVSListener( function( e ) print( "second listener", show( e ) ) end )

local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 3 then
		print( "blob", iCloud.get( "blob" ), "when", iCloud.get( "when" ), "plain", show( iCloud.get( "plain" ) ) )
	elseif frame == 5 then
		iCloud.setKVSListener( nil )
		print( "listener removed" )
		-- The scripted change of frame 4 brought a value; the account was signed out at frame 3.
		print( "remote", iCloud.get( "remote" ), "token", iCloud.identityToken() )
	end
end )
