-- The map's user location when the user denies location access.
local map = native.newMapView( 0, 0, 100, 100 )
for i = 1, 2 do
	local l = map:getUserLocation()
	print( i, l.errorCode, l.errorMessage, l.latitude )
end
print( "updating", map.isLocationUpdating )
