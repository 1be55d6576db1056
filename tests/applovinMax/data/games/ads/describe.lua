-- One line for a table: its keys in order, nested tables in braces.
local function describe( t )
	local keys = {}
	for k in pairs( t ) do keys[#keys + 1] = k end
	table.sort( keys, function( a, b ) return tostring( a ) < tostring( b ) end )
	local parts = {}
	for _, k in ipairs( keys ) do
		local v = t[k]
		parts[#parts + 1] = tostring( k ) .. "=" .. ( type( v ) == "table" and "{" .. describe( v ) .. "}" or tostring( v ) )
	end
	return table.concat( parts, " " )
end
return describe
