-- What the scenarios share: a minimal gameNetwork front end (the engine ships none), a
-- printer of events, and a runner of steps at given frames.
local M = {}

-- The game's gameNetwork table with the provider installed into it.
function M.install( fields )
	package.preload["LumoraProvider.gameNetwork"] = function()
		return { new = function( self, instance ) return instance end }
	end
	local gameNetwork = fields or {}
	package.loaded.gameNetwork = gameNetwork
	return require "LumoraProvider.gameNetwork.gamecenter"
end

local function isDisplayObject( v )
	return type( v ) == "table" and type( v.removeSelf ) == "function" and v.width ~= nil
end

-- One line: tables with their keys sorted, display objects as <image WxH>.
function M.dump( v )
	if isDisplayObject( v ) then return string.format( "<image %dx%d>", v.width, v.height ) end
	if type( v ) == "string" then return string.format( "%q", v ) end
	if type( v ) == "number" then return string.format( "%.14g", v ) end
	if type( v ) ~= "table" then return tostring( v ) end
	local keys = {}
	for k in pairs( v ) do keys[#keys + 1] = k end
	table.sort( keys, function( a, b )
		if type( a ) == type( b ) then return a < b end
		return type( a ) == "number"
	end )
	local parts = {}
	for _, k in ipairs( keys ) do
		parts[#parts + 1] = ( type( k ) == "number" and "[" .. k .. "]" or k ) .. "=" .. M.dump( v[k] )
	end
	return "{" .. table.concat( parts, ", " ) .. "}"
end

-- A listener that prints its events under a tag.
function M.listener( tag )
	return function( event ) print( tag, M.dump( event ) ) end
end

-- Runs steps[frame] at the start of that frame; exits at frame steps.last.
function M.run( steps )
	local frame = 0
	Runtime:addEventListener( "enterFrame", function()
		frame = frame + 1
		if steps[frame] then
			print( "-- frame " .. frame )
			steps[frame]()
		end
		if frame == steps.last then os.exit( 0 ) end
	end )
end

-- The message of an error raised by f, without its position.
function M.raised( f )
	local ok, message = pcall( f )
	return ok and "no error" or ( tostring( message ):gsub( "^[^:]*:%d+: ", "" ) )
end

return M
