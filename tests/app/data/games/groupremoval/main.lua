-- Many children of one group taken out every way a game does, between reads by index and
-- moves to the front and the back; after each phase the group's order is compared with a
-- plain Lua list of the same objects. Then random steps of every kind against such a list.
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

-- Random steps of every kind, for several seeds, each checked against a plain Lua list at
-- once: new children at any index, at the front and the back; moves within the group by
-- index, toFront and toBack; removals by index and by object; moves to another group and
-- back; the backward filter and a depth sort behind a fixed first child. After every step
-- numChildren is compared and each child read by index (every eighth step once the group
-- is large); the first difference is printed. A run may start from a large group filled
-- at random indexes; every run ends by taking the children out at random until none is
-- left, compared as it goes.
local function randomSteps( runSeed, steps, start )
	seed = runSeed
	local target = start or 40 * runSeed -- the size the group grows to
	local group, aside = display.newGroup(), display.newGroup()
	local list, made = {}, 0
	local function new()
		made = made + 1
		local r = display.newRect( made % 320, ( made * 3 ) % 480, 2, 2 )
		r.id = made
		return r
	end
	local function find( object )
		for i = 1, #list do if list[i] == object then return i end end
	end
	local function moveTo( object, position ) -- the insertion rule for a listed child
		local from = find( object )
		table.remove( list, from )
		if from < position then position = position - 1 end
		table.insert( list, position, object )
	end
	local function differs()
		if group.numChildren ~= #list then return string.format( "count %d, list %d", group.numChildren, #list ) end
		for i = 1, #list do
			if group[i] ~= list[i] then
				return string.format( "index %d: %s, list %s", i, tostring( group[i] and group[i].id ), tostring( list[i].id ) )
			end
		end
	end
	for _ = 1, start or 0 do
		local r, position = new(), rand( #list + 1 )
		group:insert( position, r )
		table.insert( list, position, r )
	end
	for step = 1, steps do
		local n = #list
		local op = ( n < 8 ) and 1 or rand( 14 )
		if n < target and rand( 3 ) == 1 then op = 1 end
		if op <= 2 then
			-- New: anywhere, first or last.
			local r, kind = new(), rand( 3 )
			local position = ( kind == 1 ) and rand( n + 1 ) or ( kind == 2 and 1 or n + 1 )
			if kind == 3 and rand( 2 ) == 1 then group:insert( r ) else group:insert( position, r ) end
			table.insert( list, position, r )
		elseif op == 3 then
			local object = list[rand( n )]
			object:toFront()
			moveTo( object, n + 1 )
		elseif op == 4 then
			local object = list[rand( n )]
			object:toBack()
			moveTo( object, 1 )
		elseif op == 5 then
			-- A listed child inserted again at an index.
			local object, position = list[rand( n )], rand( n + 1 )
			group:insert( position, object )
			moveTo( object, position )
		elseif op == 6 then
			local index = rand( 3 ) == 1 and 1 or ( rand( 2 ) == 1 and n or rand( n ) )
			local removed = group:remove( index )
			if removed ~= list[index] then print( runSeed, step, "remove answered another child" ) end
			table.remove( list, index )
		elseif op == 7 then
			local object = list[rand( n )]
			if rand( 2 ) == 1 then object:removeSelf() else display.remove( object ) end
			table.remove( list, find( object ) )
		elseif op == 8 then
			local object = list[rand( n )]
			aside:insert( rand( aside.numChildren + 1 ), object )
			table.remove( list, find( object ) )
		elseif op == 9 and aside.numChildren > 0 then
			-- Back from the other group, read there by index.
			local object, position = aside[rand( aside.numChildren )], rand( n + 1 )
			group:insert( position, object )
			table.insert( list, position, object )
		elseif op == 10 then
			-- Indexed reads after a change with nothing between them.
			local object = list[rand( n )]
			object:toFront()
			moveTo( object, n + 1 )
			if group[1] ~= list[1] or group[n] ~= list[n] then print( runSeed, step, "read after toFront differs" ) end
		elseif op == 11 and rand( 8 ) == 1 then
			-- The backward filter.
			local k = 2 + rand( 3 )
			for i = group.numChildren, 1, -1 do
				if group[i].id % k == 0 then group:remove( i ) end
			end
			for i = #list, 1, -1 do
				if list[i].id % k == 0 then table.remove( list, i ) end
			end
		elseif op == 12 and rand( 8 ) == 1 then
			-- A depth sort behind the first child.
			local sorted = {}
			for i = 2, n do sorted[#sorted + 1] = list[i] end
			table.sort( sorted, function( a, b ) return ( a.id * 7919 ) % 1009 < ( b.id * 7919 ) % 1009 end )
			for _, object in ipairs( sorted ) do object:toFront() end
			for i = 1, #sorted do list[i + 1] = sorted[i] end
		else
			local index = rand( n )
			if group[index] ~= list[index] then print( runSeed, step, "read differs at", index ) end
		end
		local difference = ( n < 64 or step % 8 == 0 ) and differs()
			or ( group.numChildren ~= #list and "count " .. group.numChildren )
		if difference then
			print( "seed", runSeed, "step", step, "differs:", difference )
			return
		end
	end
	print( "seed", runSeed, "same order after", steps, "steps", #list, aside.numChildren )
	local removals = 0
	while #list > 0 do
		local index = rand( #list )
		if rand( 2 ) == 1 then group:remove( index ) else list[index]:removeSelf() end
		table.remove( list, index )
		removals = removals + 1
		local difference = ( #list < 64 or removals % 64 == 0 ) and differs()
		if difference then
			print( "seed", runSeed, "emptying differs:", difference )
			return
		end
	end
	print( "seed", runSeed, "emptied in the same order", group.numChildren )
	display.remove( group )
	display.remove( aside )
end
for runSeed = 1, 12 do randomSteps( runSeed, 2000 ) end
randomSteps( 13, 2000, 6000 )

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
