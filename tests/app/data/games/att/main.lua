-- The tracking-permission module seen from a game: the status, requests with function,
-- table and missing listeners, the events they get and the advertising identifier, frame
-- by frame. A later run in the same sandbox finds the answer kept.
local att = require "plugin.att"

local frame = 0
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )

-- Every field of an event, sorted, so that an extra one shows.
local function describe( e )
	local keys = {}
	for k in pairs( e ) do keys[#keys + 1] = tostring( k ) end
	table.sort( keys )
	local parts = {}
	for _, k in ipairs( keys ) do parts[#parts + 1] = k .. "=" .. tostring( e[k] ) end
	return table.concat( parts, " " )
end

local function listener( tag )
	return function( e ) print( "frame " .. frame .. ": " .. tag .. ": " .. describe( e ) ) end
end

print( "status " .. att.status .. ", foo " .. tostring( att.foo ) .. ", [1] " .. tostring( att[1] ) )
print( "adId " .. att.getAdId() )
att.request( listener( "function listener" ) )
print( "after the request: status " .. att.status )
att.request( { att = function( self, e ) print( "frame " .. frame .. ": table listener: " .. describe( e ) ) end } )
att.request()
att.request( "not a listener" )
att.request( { other = function() print( "never" ) end } )
-- From a coroutine that is over before the answer comes: the answer comes on the main state.
local co = coroutine.create( function() att.request( listener( "coroutine listener" ) ) end )
coroutine.resume( co )
co = nil
collectgarbage()

timer.performWithDelay( 200, function()
	print( "frame " .. frame .. ": status " .. att.status .. ", adId " .. att.getAdId() )
	att.request( listener( "later request" ) )
end )
timer.performWithDelay( 400, function()
	print( "frame " .. frame .. ": adId again " .. att.getAdId() )
end )
