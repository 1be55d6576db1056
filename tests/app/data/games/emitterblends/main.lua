-- The emitter's picture, headless at 400x360: twenty 80x80 cells, each an emitter over a
-- grey (left) and blue (right) background, whose particles (a texture of four differently
-- coloured and transparent quadrants, so that a flipped or turned quad shows) grow smaller,
-- turn and change colour as they cross the cell, overlapping each other. Fifteen cells
-- draw with one blend function each; the others carry what else changes an emitter's
-- picture: a mask, the object's alpha, a turned and scaled emitter, and an emitter drawn
-- into a snapshot that carries an effect, and a radial emitter. The strip below is one
-- emitter of 20 000 particles (more than one block of its vertices), each adding one step
-- of grey, in 120 groups whose brightness counts the particles drawn.
-- No parameter varies, so the picture depends on nothing random.
display.setDefault( "background", 0, 0, 0 )

local function params( blendSource, blendDestination )
	return {
		textureFileName = "quad.png", maxParticles = 6, particleLifespan = 1.5, duration = -1,
		speed = 30, angle = 0, gravityy = 12,
		startParticleSize = 24, finishParticleSize = 8,
		rotationStart = 0, rotationEnd = 270,
		startColorRed = 1, startColorGreen = 0.8, startColorBlue = 0.3, startColorAlpha = 1,
		finishColorRed = 0.3, finishColorGreen = 0.5, finishColorBlue = 1, finishColorAlpha = 0.4,
		blendFuncSource = blendSource, blendFuncDestination = blendDestination,
	}
end

local function cell( index )
	local x, y = ( index % 5 ) * 80, math.floor( index / 5 ) * 80
	local grey = display.newRect( x + 20, y + 40, 40, 80 )
	grey:setFillColor( 0.5 )
	local blue = display.newRect( x + 60, y + 40, 40, 80 )
	blue:setFillColor( 0.1, 0.5, 0.8 )
	return x, y
end

local function emitterIn( index, blendSource, blendDestination, extra )
	local x, y = cell( index )
	local p = params( blendSource, blendDestination )
	for k, v in pairs( extra or {} ) do p[k] = v end
	local emitter = display.newEmitter( p )
	emitter.x, emitter.y = x + 14, y + 36
	return emitter
end

-- GL blend factors: 0 zero, 1 one, 768 source colour, 769 one minus source colour,
-- 770 source alpha, 771 one minus source alpha, 772 destination alpha, 773 one minus
-- destination alpha, 774 destination colour, 775 one minus destination colour.
local blends =
{
	{ 1, 771 }, { 770, 771 }, { 770, 1 }, { 1, 1 }, { 774, 771 },
	{ 774, 0 }, { 1, 769 }, { 0, 768 }, { 775, 1 }, { 772, 773 },
	{ 1, 0 }, { 771, 770 }, { 768, 1 }, { 773, 772 }, { 0, 0 },
}
for i, blend in ipairs( blends ) do
	emitterIn( i - 1, blend[1], blend[2] )
end

-- A mask: a disc on the middle of the trail.
local masked = emitterIn( 16, 1, 771 )
masked:setMask( graphics.newMask( "disc.png" ) )
masked.maskX = 26

-- The object's alpha scales the particles' colour.
local faded = emitterIn( 17, 770, 771 )
faded.alpha = 0.5

-- Turned and stretched, with particles that follow the emitter's scale.
local turned = emitterIn( 18, 1, 771, { emitterMapping = "rescale" } )
turned.rotation = 30
turned.xScale, turned.yScale = 1.5, 0.75

-- Into a snapshot whose picture an effect inverts; the snapshot is drawn anew each frame.
local x, y = cell( 19 )
local snapshot = display.newSnapshot( 80, 80 )
snapshot.x, snapshot.y = x + 40, y + 40
local inside = display.newEmitter( params( 770, 1 ) )
inside.x, inside.y = -26, -4
snapshot.group:insert( inside )
snapshot.fill.effect = "filter.invert"

-- Radial: particles spiralling in around the cell's centre, added.
x, y = cell( 15 )
local radial = display.newEmitter( { textureFileName = "quad.png", emitterType = 1, maxParticles = 8,
	particleLifespan = 2, duration = -1, maxRadius = 34, minRadius = 4, rotatePerSecond = 120, angle = 0,
	startParticleSize = 14, finishParticleSize = 6, rotationStart = 45, rotationEnd = -90,
	startColorRed = 0.2, startColorGreen = 1, startColorBlue = 0.4, startColorAlpha = 1,
	finishColorRed = 1, finishColorGreen = 0.2, finishColorBlue = 0.6, finishColorAlpha = 0.7,
	blendFuncSource = 770, blendFuncDestination = 1 } )
radial.x, radial.y = x + 40, y + 40

-- 20 000 particles of 2 pixels living 4 s (5 000 a second, 167 a frame), moving right at
-- 90 along the strip; each adds 1/255 of its texel, so every group's brightness is the
-- count of its particles that were drawn.
local many = display.newEmitter( { textureFileName = "quad.png", maxParticles = 20000, particleLifespan = 4,
	duration = -1, speed = 90, angle = 0, startParticleSize = 2, finishParticleSize = 2,
	startColorRed = 0.004, startColorGreen = 0.004, startColorBlue = 0.004, startColorAlpha = 1,
	finishColorRed = 0.004, finishColorGreen = 0.004, finishColorBlue = 0.004, finishColorAlpha = 1,
	blendFuncSource = 1, blendFuncDestination = 1 } )
many.x, many.y = 10, 340

Runtime:addEventListener( "enterFrame", function()
	snapshot:invalidate()
end )
print( "particles", many.maxParticles )
