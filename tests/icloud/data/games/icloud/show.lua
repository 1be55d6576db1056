-- A value as one line of text: tables with their keys sorted, strings quoted with their
-- control bytes escaped, so that logs compare exactly.
local function show( v, depth )
	depth = depth or 0
	if type( v ) == "string" then
		return ( string.format( "%q", v ):gsub( "%z", "\\0" ):gsub( "\n", "n" ) )
	elseif type( v ) ~= "table" then
		return tostring( v )
	elseif depth > 4 then
		return "{...}"
	end
	local keys = {}
	for k in pairs( v ) do keys[#keys + 1] = k end
	table.sort( keys, function( a, b ) return tostring( a ) < tostring( b ) end )
	local parts = {}
	for _, k in ipairs( keys ) do
		local value = v[k]
		local kind = type( value )
		local text = ( kind == "function" or kind == "userdata" ) and kind or show( value, depth + 1 )
		parts[#parts + 1] = tostring( k ) .. "=" .. text
	end
	return "{" .. table.concat( parts, " " ) .. "}"
end

-- Prints an event with a label; the fields that differ from run to run are left out.
local function event( label, e, omit )
	local copy = {}
	for k, v in pairs( e ) do
		if not ( omit and omit[k] ) then copy[k] = v end
	end
	print( label, show( copy ) )
end

-- Runs steps one after another: each step starts an operation whose event calls the
-- answered function, which starts the next step.
local function sequence( steps )
	return function()
		local step = table.remove( steps, 1 )
		if step then step() end
	end
end

return { show = show, event = event, sequence = sequence }
