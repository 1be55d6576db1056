-- The plug-in never finishes a transaction itself: one the game leaves unfinished is
-- reported again in the next run. The game buys "a" when the file "buy" is in its
-- Documents folder and finishes what it hears when the file "finish" is there.
local iap = require "plugin.apple.iap"

local function present( name )
	local f = io.open( system.pathForFile( name, system.DocumentsDirectory ), "r" )
	if f then f:close() end
	return f ~= nil
end
local finish = present( "finish" )

iap.init( function( e )
	if e.name == "storeTransaction" then
		print( e.name, e.transaction.productIdentifier, e.transaction.state, e.transaction.identifier )
		if finish then iap.finishTransaction( e.transaction ) print( "finished" ) end
	end
end )
if present( "buy" ) then iap.purchase( "a" ) end
