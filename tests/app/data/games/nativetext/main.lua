-- Text fields and boxes: placement in the display tree, keys, and the "userInput" events
-- that scripted taps, text and keys give.
display.setDefault( "background", 0, 0, 1 )

local function show( name )
	return function( event )
		local parts = { name, event.phase }
		if event.phase == "editing" then
			parts[#parts + 1] = string.format( "start=%s deleted=%s new=%q old=%q text=%q", tostring( event.startPosition ),
				tostring( event.numDeleted ), event.newCharacters, event.oldText, event.text )
		end
		print( "frame " .. frame, table.concat( parts, " " ) )
	end
end

frame = 1
local group = display.newGroup()
local field = native.newTextField( 60, 45, 100, 50 )
group:insert( field )
field:addEventListener( "userInput", show( "field" ) )
print( "field at", field.x, field.y, field.width, field.height )
local b = field.contentBounds
print( "content bounds", b.xMin, b.yMin, b.xMax, b.yMax )
print( "field scaled", field.isFontSizeScaled, "margin", field.margin, "background", field.hasBackground )
field.size = 0
print( "size 0 gives", field.size )
field.size = 24
print( "size 24 gives", field.size )
field.text = "0123456789"
field:setSelection( 5, 2 )
print( "selection (5, 2)", field:getSelection() )
field:setSelection( 20, 30 )
print( "selection (20, 30)", field:getSelection() )
field.text = ""
print( "align", field.align, "input", field.inputType, "secure", field.isSecure, "placeholder", field.placeholder )
field.align = "middle"
print( "align middle reads", field.align )
print( "unknown native property", field:getNativeProperty( "color" ) )

local box = native.newTextBox( 160, 300, 200, 100 )
box:addEventListener( "userInput", show( "box" ) )
box.placeholder = "type here"
print( "box text", string.format( "%q", box.text ), "editable", box.isEditable, "scaled", box.isFontSizeScaled )
print( "box new", pcall( function() return native.newTextBox( 10, 10, 0, 30 ) end ) )
print( "box new both", select( 2, pcall( native.newTextBox, 10, 10, 0, -1 ) ) )
print( "field new", native.newTextField( 10, 10, 0, 30 ) )
print( "field method on box", box.setSelection( field, 1, 1 ) )

local emoji = native.newTextField( 160, 200, 200, 40 )
emoji.inputType = "no-emoji"
emoji:addEventListener( "userInput", show( "emoji" ) )

Runtime:addEventListener( "enterFrame", function()
	frame = frame + 1
	if frame == 10 then
		native.setKeyboardFocus( nil )
	elseif frame == 12 then
		box.isEditable = true
		native.setKeyboardFocus( box )
	elseif frame == 16 then
		native.setKeyboardFocus( emoji )
	elseif frame == 20 then
		emoji.inputType = "number"
		print( "emoji input type", emoji.inputType, "text", string.format( "%q", emoji.text ) )
	elseif frame == 22 then
		native.setKeyboardFocus( nil )
		group.x = 100
		group.xScale = 2
	elseif frame == 24 then
		group.isVisible = false
	elseif frame == 26 then
		field.isVisible = false
		group.isVisible = true
	elseif frame == 28 then
		field.isVisible = true
	elseif frame == 30 then
		field:removeSelf()
	end
end )
