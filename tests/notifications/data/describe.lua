-- Prints values with their table keys sorted, so that every run prints the same text.
local function describe( v )
	if type( v ) ~= "table" then
		return type( v ) == "string" and string.format( "%q", v ) or tostring( v )
	end
	local keys = {}
	for k in pairs( v ) do keys[#keys + 1] = k end
	table.sort( keys, function( a, b ) return tostring( a ) < tostring( b ) end )
	local parts = {}
	for _, k in ipairs( keys ) do
		if k ~= "iosPayload" then parts[#parts + 1] = tostring( k ) .. "=" .. describe( v[k] ) end
	end
	return "{" .. table.concat( parts, " " ) .. "}"
end
return describe
