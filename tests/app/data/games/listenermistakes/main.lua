-- Mistakes with listeners and a game's own events: every refused listener gets one error at the
-- game's line, whichever object it is added to, and one of the wrong type (not missing) a
-- warning naming its type first; an event the game dispatches to a display object has that
-- object as its target (a target the game set stays), while the Runtime's events keep none.
local function try( what, f )
	local ok, message = pcall( f )
	print( what, ok, message )
end
local rect = display.newRect( 100, 100, 100, 50 )
local dispatcher = system.newEventDispatcher()
try( "number on a rect", function() rect:addEventListener( "tap", 5 ) end )
try( "string on Runtime", function() Runtime:addEventListener( "enterFrame", "go" ) end )
try( "boolean on a dispatcher", function() dispatcher:addEventListener( "custom", true ) end )
try( "missing on a rect", function() rect:addEventListener( "tap" ) end )
print( "nothing added", rect:respondsToEvent( "tap" ), dispatcher:respondsToEvent( "custom" ) )

local group = display.newGroup()
local function report( who )
	return function( e ) print( who, e.name, e.target == rect and "rect" or e.target == group and "group" or tostring( e.target ) ) end
end
rect:addEventListener( "custom", report( "rect" ) )
group:addEventListener( "custom", { custom = function( self, e ) report( "group table" )( e ) end } )
Runtime:addEventListener( "custom", report( "Runtime" ) )
rect:dispatchEvent( { name = "custom" } )
group:dispatchEvent( { name = "custom" } )
rect:dispatchEvent( { name = "custom", target = group } )
Runtime:dispatchEvent( { name = "custom" } )
