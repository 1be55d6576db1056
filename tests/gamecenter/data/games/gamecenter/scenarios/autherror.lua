-- Authentication ends in an error: both error fields; a table of options without a usable
-- listener installs none.
local common = require "common"
local gameNetwork = common.install()

common.run( {
	[2] = function()
		print( "init", gameNetwork.init( "gamecenter", common.listener( "l" ) ) )
	end,
	last = 6,
} )
