-- The embedded modules inside a real runtime.
local lpeg = require( "lpeg" )
print( "lpeg", lpeg.match( lpeg.C( lpeg.R( "09" ) ^ 1 ), "2024 rest" ) )
print( "re", require( "re" ).match( "key = value", "{%w+} ' '* '=' ' '* {%w+}" ) )

local json = require( "json" )
local nested = { list = { 1, 2, { deep = { flag = true, text = "é" } } }, n = 1.5 }
local back = json.decode( json.encode( nested ) )
print( "json round trip", back.list[3].deep.flag, back.list[3].deep.text, back.n, #back.list )
print( "json prettify", json.prettify( '{"a":1} trailing' ) )

print( "easing", require( "easing" ).outQuad( 5, 10, 0, 100 ) )

local scene = require( "scenes.menu" )
print( "scene", scene.title, scene.module )

require( "ads" ).show( "banner" )

local order = {}
local late = function() order[#order + 1] = "late" end
Runtime:addEventListener( "custom", function()
	order[#order + 1] = "first"
	Runtime:addEventListener( "custom", late )
end )
Runtime:dispatchEvent( { name = "custom" } )
print( "dispatch", table.concat( order, " " ) )
order = {}
Runtime:dispatchEvent( { name = "custom" } )
print( "dispatch again", table.concat( order, " " ) )

print( "load", select( "#", load( function() return nil end ) ) )
