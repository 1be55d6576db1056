-- How the in-app purchase game prints: lines that start with the frame number, and tables
-- described field by field.
local report = {}

local frame = 1
Runtime:addEventListener( "enterFrame", function() frame = frame + 1 end )

function report.log( ... ) print( "frame " .. frame, ... ) end

-- Every field of a table, sorted, nested tables inline.
function report.describe( t )
	local keys = {}
	for k in pairs( t ) do keys[#keys + 1] = k end
	table.sort( keys, function( a, b ) return tostring( a ) < tostring( b ) end )
	local parts = {}
	for _, k in ipairs( keys ) do
		local v = t[k]
		parts[#parts + 1] = tostring( k ) .. "=" .. ( type( v ) == "table" and "{" .. report.describe( v ) .. "}" or tostring( v ) )
	end
	return table.concat( parts, " " )
end

return report
