-- Text objects drawn on a 320x480 screen (one pixel per content unit); what the test reads
-- is printed as "name<TAB>value" lines.
local function out( name, ... ) print( name, ... ) end
local function bounds( name, o )
	local b = o.contentBounds
	out( name, b.xMin, b.yMin, b.xMax, b.yMax )
end
local function place( o, x, y )
	o.anchorX, o.anchorY = 0, 0
	o.x, o.y = x, y
	return o
end

-- A red line in its bounds.
local hello = place( display.newText{ text = "Hello", x = 0, y = 0, fontSize = 32 }, 10, 10 )
hello:setTextColor( 1, 0, 0 )
bounds( "hello", hello )

-- Wrapped text in a 200-wide box, three alignments, and the first line alone.
local phrase = "aaa bbb ccc ddd"
local aligns = { "left", "center", "right" }
for i, align in ipairs( aligns ) do
	local t = place( display.newText{ text = phrase, x = 0, y = 0, width = 120, fontSize = 20, align = align }, 10, 60 + 70 * ( i - 1 ) )
	t:setFillColor( 0, 1, 0 )
	bounds( "wrap_" .. align, t )
end
local first = place( display.newText{ text = "aaa bbb", x = 0, y = 0, fontSize = 20 }, 10, 270 )
first:setFillColor( 0, 1, 0 )
bounds( "firstline", first )

-- A box 101 wide is stored 104 wide.
out( "box101", display.newText{ text = "x", x = 0, y = 0, width = 101, fontSize = 12 }.width )

-- Scripts: accents, Greek, Arabic; the same phrase without accents.
local scripts = { latin = "héllo wörld", plain = "hello world", greek = "Καλημέρα κόσμε", arabic = "مرحبا بالعالم" }
local y = 320
for _, name in ipairs{ "latin", "plain", "greek", "arabic" } do
	local t = place( display.newText{ text = scripts[name], x = 0, y = 0, fontSize = 20 }, 10, y )
	t:setFillColor( 0, 0, 1 )
	bounds( name, t )
	y = y + 30
end

-- Embossed text: a black text with a blue highlight and a yellow shadow.
local emboss = place( display.newEmbossedText{ text = "EMB", x = 0, y = 0, fontSize = 28 }, 200, 10 )
emboss:setFillColor( 0, 0, 0 )
emboss:setEmbossColor{ highlight = { r = 0, g = 0, b = 1 }, shadow = { r = 1, g = 1, b = 0 } }
bounds( "emboss", emboss )

-- Sizes that are no size give the default size; the same text keeps its mask.
for _, s in ipairs{ 0, -5 } do out( "size" .. s, display.newText{ text = "x", x = -100, y = -100, fontSize = s }.size ) end
local nan = display.newText( "x", -100, -100 )
nan.size = 0 / 0
out( "sizenan", nan.size )
nan.size = 30
out( "size30", nan.size )

-- Bad UTF-8 draws the valid part and replacement marks.
local bad = display.newText( "ab\255cd\226\130", -100, -100, native.systemFont, 20 )
local good = display.newText( "ab\239\191\189cd\239\191\189", -100, -100, native.systemFont, 20 )
out( "badutf8", bad.width, good.width )

-- A mask wider than the largest texture is cut to it.
out( "huge", display.newText{ text = "x", x = -100, y = -100, width = 100000, fontSize = 12 }.width )

-- Font metrics of the system font at 20.
local m = graphics.getFontMetrics( native.systemFont, 20 )
out( "metrics", m.ascent, m.descent, m.leading, m.height )

-- A font that does not exist falls back to the system font.
local missing = display.newText( "Fallback", -100, -100, native.newFont( "NoSuchFontAnywhere", 20 ) )
local system = display.newText( "Fallback", -100, -100, native.systemFont, 20 )
out( "fallback", missing.width, system.width )
out( "fontnames", #native.getFontNames() > 0 and 1 or 0 )

-- In the next frame the embossed text moves down by 60: its emboss moves with it.
local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if 2 == frames then
		emboss.y = emboss.y + 60
		bounds( "emboss_moved", emboss )
	end
end )
