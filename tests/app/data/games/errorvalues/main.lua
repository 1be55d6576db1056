-- Error values of every kind reach unhandledError and the log.
Runtime:addEventListener( "unhandledError", function( event )
	print( "unhandled", string.format( "%q", event.errorMessage ), #event.errorMessage,
		string.sub( event.stackTrace, 1, 17 ) == "\nstack traceback:" )
	return true
end )
local raisers = {
	function() error( { code = 1 } ) end,
	function() error() end,
	function() error( true, 0 ) end,
	function() error( 42, 0 ) end,
	function() error( "nul\0inside", 0 ) end,
}
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if raisers[frames] then raisers[frames]() end
end )
