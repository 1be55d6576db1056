-- A listener that raises is reported and the listeners after it still get the event: function
-- and table listeners of a display object and of the Runtime, for touches, taps, keys and
-- frames, and a table listener without the event's method. A failing object listener ends
-- the touch's dispatch as a handled one does, so the Runtime's touch listeners do not get
-- that touch. A game's own dispatchEvent call lets the error reach the caller.
local frame = 0
Runtime:addEventListener( "unhandledError", function( e )
	print( "frame " .. frame .. ": unhandledError: " .. e.errorMessage )
	return true
end )

local function failing( name )
	return function( e ) error( name .. " " .. ( e.phase or e.name ) .. " failed", 0 ) end
end
local function reporting( name )
	return function( e ) print( "frame " .. frame .. ": " .. name .. " " .. ( e.phase or e.name ) ) end
end

local box = display.newRect( 100, 100, 80, 80 )
box:addEventListener( "touch", failing( "box touch" ) )
box:addEventListener( "touch", reporting( "box touch" ) )
box:addEventListener( "touch", { touch = function( self, e ) print( "frame " .. frame .. ": box table touch " .. e.phase ) end } )
box:addEventListener( "tap", { tap = function() error( "box table tap failed", 0 ) end } )
box:addEventListener( "tap", reporting( "box tap" ) )
Runtime:addEventListener( "touch", reporting( "runtime touch" ) )
Runtime:addEventListener( "tap", reporting( "runtime tap" ) )

Runtime:addEventListener( "key", failing( "key" ) )
Runtime:addEventListener( "key", reporting( "key" ) )
-- A table without the event's method is reported as a failing listener.
Runtime:addEventListener( "key", { character = function() end } )
Runtime:addEventListener( "key", { key = function( self, e ) print( "frame " .. frame .. ": table key " .. e.phase ) end } )

-- The failing frame listener comes first and counts the frames after the others read them.
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 2 then error( "frame listener failed", 0 ) end
end )
Runtime:addEventListener( "enterFrame", function()
	if frame == 2 then print( "frame 2: second frame listener" ) end
end )

local dispatcher = system.newEventDispatcher()
dispatcher:addEventListener( "custom", failing( "custom" ) )
dispatcher:addEventListener( "custom", reporting( "custom" ) )
local ok, message = pcall( dispatcher.dispatchEvent, dispatcher, { name = "custom" } )
print( "own dispatch: " .. tostring( ok ) .. ", " .. tostring( message ) )
