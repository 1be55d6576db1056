-- JSON front end over dkjson: nil checks, non-raising encoding, pretty printing and files.
local dkjson = require( "dkjson" )

local json = dkjson
local decode, encode = dkjson.decode, dkjson.encode

json.version = tostring( dkjson.version ) .. "-1"

function json.decode( text, ... )
	if text == nil then
		error( "json.decode called with nil string", 2 )
	end
	return decode( text, ... )
end

function json.encode( value, state )
	state = state or {}
	if state.exception == nil then
		-- Values that cannot be encoded become placeholder strings instead of raising.
		state.exception = dkjson.encodeexception
	end
	return encode( value, state )
end

function json.prettify( value )
	if value == nil then
		error( "json.prettify called with nil string", 2 )
	end
	if type( value ) == "string" then
		local decoded, pos, msg = decode( value )
		if msg then
			error( "json.prettify: invalid input: " .. tostring( msg ), 2 )
		end
		-- Anything but white space after the value is extra data (comparing the position
		-- with the length alone misses one trailing character and flags trailing spaces).
		if pos and string.find( value, "%S", pos ) then
			print( "Warning: json.prettify: extra data at end of JSON" )
			return nil
		end
		value = decoded
	end
	if type( value ) ~= "table" then
		error( "json.prettify takes a string or a table (got " .. type( value ) .. ")", 2 )
	end
	local keys = {}
	for k in pairs( value ) do
		keys[#keys + 1] = k
	end
	table.sort( keys, function( a, b ) return tostring( a ) < tostring( b ) end )
	return json.encode( value, { indent = true, keyorder = keys } )
end

function json.decodeFile( path, ... )
	local f, err = io.open( path, "r" )
	if not f then
		return nil, 0, "Cannot open file " .. tostring( err )
	end
	local text = f:read( "*a" )
	f:close()
	local value, pos, msg = json.decode( text, ... )
	if msg then
		return nil, pos, msg
	end
	return value, 0, nil
end

return json
