-- Every single-pass built-in effect on a 64 x 64 cell, ten cells a row, in the order the
-- factory registers them (filters on source.png, composites on source.png with blend.png,
-- generators on a white rectangle), then the four multi-pass filters from cell 85 on; row 9
-- holds the cells of the closed-form checks. Each
-- cell is announced as "cell <index> <effect>" so that the frame can be cut up. In frame 2
-- every effect is drawn again on a distorted quad, which uses the texture-depth programs.
display.setDefault( "background", 0, 0, 0 )

local filters = {
	"blur", "blurHorizontal", "blurVertical", "blurLinearHorizontal", "blurLinearVertical",
	"brightness", "bulge", "chromaKey", "color", "colorChannelOffset", "colorMatrix", "colorPolynomial",
	"contrast", "crosshatch", "crystallize", "desaturate", "dissolve", "duotone", "emboss", "exposure",
	"frostedGlass", "grayscale", "hue", "invert", "iris", "levels", "linearWipe", "median", "monotone",
	"opTile", "pixelate", "polkaDots", "posterize", "radialWipe", "saturate", "scatter", "sepia",
	"sharpenLuminance", "sobel", "step", "straighten", "swirl", "vignette", "vignetteMask", "wobble",
	"woodCut", "zoomBlur",
}
local composites = {
	"add", "average", "colorBurn", "colorDodge", "color", "darken", "difference", "exclusion", "glow",
	"hardLight", "hardMix", "hue", "lighten", "linearLight", "luminosity", "multiply", "negation",
	"overlay", "normalMapWith1DirLight", "normalMapWith1PointLight", "phoenix", "pinLight", "reflect",
	"saturation", "screen", "softLight", "subtract", "vividLight", "yuv420f",
}
local generators = {
	"checkerboard", "lenticularHalo", "linearGradient", "marchingAnts", "perlinNoise", "radialGradient",
	"random", "stripes", "sunbeams",
}

-- Parameters that make the reference cells show what the effect does (the defaults of
-- these leave the image unchanged).
local settings = {
	["filter.brightness"] = { intensity = 0.25 },
	["filter.bulge"] = { intensity = 0.5 },
	["filter.colorMatrix"] = { coefficients = { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1 }, bias = { 0.1, 0, 0, 0 } },
	["filter.dissolve"] = { threshold = 0.5 },
	["filter.exposure"] = { exposure = 1 },
	["filter.hue"] = { angle = 120 },
	["filter.iris"] = { aperture = 0.5, smoothness = 0.1 },
	["filter.linearWipe"] = { progress = 0.5, smoothness = 0.2 },
	["filter.monotone"] = { r = 1, g = 0.5, b = 0 },
	["filter.opTile"] = { angle = 20 },
	["filter.radialWipe"] = { progress = 0.3, smoothness = 0.1 },
	["filter.sharpenLuminance"] = { sharpness = 0.5 },
	["filter.straighten"] = { angle = 30 },
	["filter.swirl"] = { intensity = 8 },
	["generator.stripes"] = { periods = { 4, 2, 1, 2 }, angle = 45 },
}

local function paintFor( category )
	if category == "filter" then
		return { type = "image", filename = "source.png" }
	elseif category == "composite" then
		return { type = "composite", paint1 = { type = "image", filename = "source.png" },
			paint2 = { type = "image", filename = "blend.png" } }
	end
	return { 1, 1, 1 }
end

local graphs = { "bloom", "blurGaussian", "blurGaussianLinear", "water" }

local effects = {}
for _, list in ipairs( { { "filter", filters }, { "composite", composites }, { "generator", generators }, { "filter", graphs } } ) do
	for _, name in ipairs( list[2] ) do
		effects[#effects + 1] = { category = list[1], name = list[1] .. "." .. name }
	end
end

local cells = display.newGroup()

local function cellAt( index )
	local rect = display.newRect( cells, ( index % 10 ) * 64 + 32, math.floor( index / 10 ) * 64 + 32, 64, 64 )
	return rect
end

local function apply( rect, name, parameters )
	rect.fill.effect = name
	local effect = rect.fill.effect
	if not effect then
		print( "NOT APPLIED", name )
		return
	end
	for key, value in pairs( parameters or {} ) do
		effect[key] = value
	end
end

for i, e in ipairs( effects ) do
	local rect = cellAt( i - 1 )
	rect.fill = paintFor( e.category )
	apply( rect, e.name, settings[e.name] )
	print( "cell", i - 1, e.name )
end

-- The closed-form checks, from cell 90 on.
local plain = cellAt( 90 )
plain.fill = paintFor( "filter" )
print( "cell", 90, "source" )

local identity = cellAt( 91 )
identity.fill = paintFor( "filter" )
apply( identity, "filter.brightness" )
print( "cell", 91, "brightness 0" )

local product = cellAt( 92 )
product.fill = { type = "composite", paint1 = { type = "image", filename = "colorA.png" },
	paint2 = { type = "image", filename = "colorB.png" } }
apply( product, "composite.multiply" )
print( "cell", 92, "multiply colorA colorB" )

local across = cellAt( 93 )
apply( across, "generator.linearGradient",
	{ color1 = { 1, 0, 0, 1 }, position1 = { 0, 0 }, color2 = { 0, 0, 1, 1 }, position2 = { 1, 0 } } )
print( "cell", 93, "linearGradient red left to blue right" )

local upward = cellAt( 94 )
apply( upward, "generator.linearGradient",
	{ color1 = { 0, 1, 0, 1 }, position1 = { 0, 1 }, color2 = { 1, 1, 1, 1 }, position2 = { 0, 0 } } )
print( "cell", 94, "linearGradient green bottom to white top" )

local board = cellAt( 95 )
apply( board, "generator.checkerboard",
	{ color1 = { 0, 1, 0, 1 }, color2 = { 1, 1, 1, 1 }, xStep = 4, yStep = 2 } )
print( "cell", 95, "checkerboard green and white 4 by 2" )

local gray = cellAt( 96 )
gray.fill = paintFor( "filter" )
apply( gray, "filter.grayscale" )
print( "cell", 96, "grayscale" )

local flat = cellAt( 97 )
flat.fill = { type = "image", filename = "colorA.png" }
apply( flat, "filter.blurGaussian" )
print( "cell", 97, "blurGaussian of colorA" )

local square = cellAt( 98 )
square.fill = { type = "image", filename = "square.png" }
apply( square, "filter.blurGaussian" )
print( "cell", 98, "blurGaussian of square" )

local bright = cellAt( 99 )
bright.fill = paintFor( "filter" )
apply( bright, "filter.bloom" )
print( "cell", 99, "bloom of source" )

-- Every built-in name of each category is listed once its effect has been used.
for _, list in ipairs( { { "filter", filters }, { "composite", composites }, { "generator", generators }, { "filter", graphs } } ) do
	local listed = {}
	for _, name in ipairs( graphics.listEffects( list[1] ) ) do listed[name] = true end
	local missing = {}
	for _, name in ipairs( list[2] ) do
		if not listed[name] then missing[#missing + 1] = name end
	end
	print( "listEffects", list[1], #missing == 0 and "lists them all" or ( "misses " .. table.concat( missing, " " ) ) )
end

-- Frame 2: the same effects on distorted quads (texture-depth programs).
local frame = 0
Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame ~= 2 then return end
	cells:removeSelf()
	cells = display.newGroup()
	for i, e in ipairs( effects ) do
		local rect = cellAt( i - 1 )
		rect.fill = paintFor( e.category )
		rect.path.x1 = 8
		rect.path.y4 = -6
		apply( rect, e.name, settings[e.name] )
	end
	print( "distorted", #effects )
end )
