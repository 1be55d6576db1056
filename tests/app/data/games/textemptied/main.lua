-- A text given something that is not a string or a number shows nothing (its text is ""):
-- nil, false and a table, through the text property and the embossed text's setText.
local cases = { { "nil", nil }, { "false", false }, { "table", {} } }
for i, c in ipairs( cases ) do
	local t = display.newText( "hello", 80, 40 * i, native.systemFont, 24 )
	t.text = c[2]
	print( c[1], string.format( "%q", t.text ) )
end
local e = display.newEmbossedText( "hello", 80, 200, native.systemFont, 24 )
e:setText( nil )
print( "embossed", string.format( "%q", e.text ) )
local n = display.newText( "hello", 80, 240, native.systemFont, 24 )
n.text = 42
print( "number", string.format( "%q", n.text ) )
