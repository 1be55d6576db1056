-- Outlines of the opaque pixels of images: a disc of radius 20, a single pixel, and one
-- frame of a sheet over the disc image. The disc's outline also becomes a polygon that
-- the frame shows.
display.setDefault( "background", 0, 0, 0 )

local function area( points )
	local sum = 0
	local n = #points / 2
	for i = 1, n do
		local j = i % n + 1
		sum = sum + points[2 * i - 1] * points[2 * j] - points[2 * j - 1] * points[2 * i]
	end
	return math.abs( sum ) / 2
end

local function bounds( points )
	local x0, y0, x1, y1 = math.huge, math.huge, -math.huge, -math.huge
	for i = 1, #points, 2 do
		x0, x1 = math.min( x0, points[i] ), math.max( x1, points[i] )
		y0, y1 = math.min( y0, points[i + 1] ), math.max( y1, points[i + 1] )
	end
	return string.format( "%g..%g x %g..%g", x0, x1, y0, y1 )
end

local function same( a, b )
	if #a ~= #b then return false end
	for i = 1, #a do
		if a[i] ~= b[i] then return false end
	end
	return true
end

local pixel = graphics.newOutline( 1, "pixel.png" )
print( "pixel: " .. table.concat( pixel, " " ) )

local disc = graphics.newOutline( 1, "disc.png" )
local expected = math.pi * 20 * 20
print( "disc bounds: " .. bounds( disc ) )
print( "disc encloses pi r^2 within 3%: " .. tostring( math.abs( area( disc ) - expected ) < 0.03 * expected ) )

-- Coarseness below 1 counts as 1; a coarser outline keeps fewer points.
local fine = graphics.newOutline( 0.5, "disc.png" )
local coarse = graphics.newOutline( 8, "disc.png" )
print( "coarseness 0.5 traces as 1: " .. tostring( same( fine, disc ) ) )
print( "coarseness 8 keeps fewer points: " .. tostring( #coarse < #disc ) .. ", still a polygon: " .. tostring( #coarse >= 6 ) )

-- Frame 2 of the sheet is the disc image's right half: the outline is relative to the frame.
local sheet = graphics.newImageSheet( "disc.png", { width = 32, height = 64, numFrames = 2 } )
print( "right half bounds: " .. bounds( graphics.newOutline( 1, sheet, 2 ) ) )
print( "frame index below 1 is frame 1: " .. bounds( graphics.newOutline( 1, sheet, 0 ) ) )
print( "no such frame: " .. tostring( ( graphics.newOutline( 1, sheet, 3 ) ) ) )
print( "neither file nor sheet: " .. tostring( ( graphics.newOutline( 1, {} ) ) ) )
print( "coarseness must be a number: " .. tostring( ( pcall( graphics.newOutline, "x", "disc.png" ) ) ) )

-- The disc's outline as a polygon, centred on (100, 100).
local polygon = display.newPolygon( 100, 100, disc )
polygon:setFillColor( 0, 1, 0 )
