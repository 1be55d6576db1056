-- The map view: marker ids, keys, the user's location after authorisation, geocoding from
-- the gazetteer in services.json, and taps on markers and on the map.
display.setDefault( "background", 0, 0, 0 )

local function dump( label, t )
	local keys = {}
	for k in pairs( t ) do keys[#keys + 1] = k end
	table.sort( keys )
	local parts = {}
	for _, k in ipairs( keys ) do parts[#parts + 1] = k .. "=" .. tostring( t[k] ) end
	print( label, table.concat( parts, " " ) )
end

local frame = 1
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )

local map = native.newMapView( 160, 120, 300, 200 )
print( "map", map.x, map.y, map.width, map.height, map.mapType, map.isZoomEnabled, map.isScrollEnabled )
map:setRegion( 48.85, 2.35, 0.02, 0.03 )

dump( "before permission", map:getUserLocation() )
print( "updating after the request", map.isLocationUpdating )

local one = map:addMarker( 48.8566, 2.3522, { title = "Paris", subtitle = "centre" } )
local two = map:addMarker( 48.855, 2.3575, { title = "East", listener = function( e ) dump( "frame " .. frame .. " marker two", e ) end } )
print( "ids", one, two )
map:removeMarker( "1" )
map:removeMarker( 1 )
local three = map:addMarker( 48.845, 2.3425, { listener = { mapMarker = function( self, e ) dump( "frame " .. frame .. " marker three", e ) end } } )
print( "after removing 1 the next id is", three )
print( "image marker", map:addMarker( 48.8425, 2.3625, { imageFile = "flag.png" } ) )
print( "missing image", map:addMarker( 48.85, 2.35, { imageFile = "missing.png" } ) )
print( "missing image in a table", map:addMarker( 48.85, 2.35, { imageFile = { filename = "missing.png", baseDir = system.DocumentsDirectory } } ) )

map:addEventListener( "mapLocation", function( e ) dump( string.format( "frame %d map tap lat=%.4f lon=%.4f", frame, e.latitude, e.longitude ), { type = e.type, isError = e.isError, name = e.name } ) end )

local function request( e ) dump( "frame " .. frame .. " request", e ) end
map:requestLocation( "pARIS", request )
map:requestLocation( "Atlantis", request )
print( "requests returned in frame", frame )
print( "not a listener", pcall( map.requestLocation, map, "Paris", 5 ) )
print( "not an address", pcall( map.requestLocation, map, {}, request ) )
map:nearestAddress( 48.857, 2.352, function( e ) dump( "frame " .. frame .. " nearest", e ) end )
map:nearestAddress( 48.87, 2.352, function( e ) dump( "frame " .. frame .. " nothing near", e ) end )
print( "address location", map:getAddressLocation( "paris" ) )
print( "unknown address location", map:getAddressLocation( "Atlantis" ) )

Runtime:addEventListener( "enterFrame", function()
	if frame == 4 then
		dump( "after a fix", map:getUserLocation() )
		print( "location visible", map.isLocationVisible )
	elseif frame == 9 then
		map.mapType = "satellite"
		print( "mapType satellite", map.mapType )
		map.mapType = 5
		print( "mapType 5 keeps", map.mapType )
		map.mapType = "x"
		print( "mapType x", map.mapType )
		map:removeAllMarkers()
	end
end )
