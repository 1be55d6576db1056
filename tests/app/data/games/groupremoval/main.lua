-- Many children of one group taken out every way a game does, between reads by index and
-- moves to the front and the back; after each phase the group's order is compared with a
-- plain Lua list of the same objects.
local g = display.newGroup()
local model = {}
local count = 3000
for i = 1, count do
	local r = display.newRect( g, i % 320, ( i * 7 ) % 480, 4, 4 )
	r.id = i
	model[#model + 1] = r
end

local seed = 7
local function rand( n )
	seed = ( seed * 1103515245 + 12345 ) % 2147483648
	return 1 + math.floor( seed / 65536 ) % n
end

local function drop( object )
	for i = 1, #model do
		if model[i] == object then table.remove( model, i ) return end
	end
	error( "not in the model" )
end

local function same( phase )
	if g.numChildren ~= #model then
		print( phase, "count differs", g.numChildren, #model )
		return
	end
	for i = 1, #model do
		if g[i] ~= model[i] then
			print( phase, "differs at", i, g[i] and g[i].id, model[i].id )
			return
		end
	end
	print( phase, "same order", #model )
end

-- The first child, again and again (a queue of objects).
for _ = 1, 400 do
	local first = model[1]
	first:removeSelf()
	table.remove( model, 1 )
end
same( "first to last" )

-- The last child, again and again.
for _ = 1, 400 do
	local last = model[#model]
	display.remove( last )
	model[#model] = nil
end
same( "last to first" )

-- Objects at random, removed by object; no read between them.
for _ = 1, 600 do
	local object = model[rand( #model )]
	if rand( 2 ) == 1 then object:removeSelf() else g:remove( object ) end
	drop( object )
end
same( "random objects" )

-- Moves to the front and the back between removals by index.
for step = 1, 300 do
	local object = model[rand( #model )]
	if step % 2 == 0 then
		object:toFront()
		drop( object )
		model[#model + 1] = object
	else
		object:toBack()
		drop( object )
		table.insert( model, 1, object )
	end
	local index = rand( #model )
	local removed = g:remove( index )
	if removed ~= model[index] then print( "remove by index answered another object", step ) end
	table.remove( model, index )
end
same( "moves and indexes" )

-- Something no longer in the group, and indexes past the end, answer nil.
local gone = display.newRect( 0, 0, 1, 1 )
gone:removeSelf()
print( "removed twice", g:remove( gone ), g:remove( #model + 1 ), g:remove( 0 ) )

-- Taken out into another group and back.
local other = display.newGroup()
for _ = 1, 200 do
	local object = model[rand( #model )]
	other:insert( object )
	drop( object )
end
same( "moved to another group" )
print( "other group", other.numChildren )

local frames = 0
Runtime:addEventListener( "enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		-- Everything left goes, from the middle out.
		while #model > 0 do
			local middle = math.floor( ( #model + 1 ) / 2 )
			model[middle]:removeSelf()
			table.remove( model, middle )
		end
		same( "emptied from the middle" )
	end
end )
