-- Turns the content's imageSuffix table {suffix = scale} into rows sorted by scale.
function _createImageSuffixTable( t )
	local rows = {}
	for suffix, scale in pairs( t ) do
		if type( suffix ) == "string" and type( scale ) == "number" then
			rows[#rows + 1] = { scale = scale, suffix = suffix }
		end
	end
	if #rows == 0 then
		return nil
	end
	table.sort( rows, function( a, b ) return a.scale < b.scale end )
	return rows
end
