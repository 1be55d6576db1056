-- A sprite keeps the paint settings the game gave it while a sequence on another sheet shows:
-- the fill is that sequence's own paint until the sprite comes back to its own sheet.
-- walk.png: red, green, blue, yellow cells; glow.png: cyan, magenta.
local walk = graphics.newImageSheet( "walk.png", { width = 16, height = 16, numFrames = 4 } )
local glow = graphics.newImageSheet( "glow.png", { width = 16, height = 16, numFrames = 2 } )
local sequences = { { name = "walk", start = 1, count = 4 }, { name = "glow", sheet = glow, start = 1, count = 2 } }

local function describe( what, sprite )
	local fill = sprite.fill
	print( what, fill.effect ~= nil, sprite.blendMode, fill.x, fill.y, fill.rotation )
end

local dressed = display.newSprite( walk, sequences )
dressed.fill.effect = "filter.invert"
dressed.blendMode = "add"
dressed.fill.x, dressed.fill.y, dressed.fill.rotation = 0.25, -0.25, 90
describe( "own sheet", dressed )
dressed:setSequence( "glow" )
describe( "other sheet", dressed )
dressed:setSequence( "walk" )
describe( "own sheet again", dressed )

-- Shown inverted: its blue cell draws yellow, as before the switch.
local inverted = display.newSprite( walk, sequences )
inverted.x, inverted.y = 160, 240
inverted:scale( 4, 4 )
inverted.fill.effect = "filter.invert"
inverted:setSequence( "glow" )
inverted:setSequence( "walk" )
inverted:setFrame( 3 )
