print( "never" )
local t = {
local x = = 1
