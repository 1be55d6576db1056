-- JSON front end over dkjson: nil checks, non-raising encoding, pretty printing and files.
local dkjson = require( "dkjson" )

local json = dkjson
local decode, encode = dkjson.decode, dkjson.encode

json.version = tostring( dkjson.version ) .. "-1"

-------------------------------------------------------------------------------------------
-- A strict syntax check of the text before dkjson reads it: dkjson also accepts much that is
-- not JSON (comments, missing colons and commas, trailing commas, keys that are not strings,
-- numbers in other forms, unknown escapes, raw control characters) and answers some value for
-- it. Errors take dkjson's form: nil, the position and a message naming line and column.
local strfind, strsub, strbyte = string.find, string.sub, string.byte

local function location( text, pos )
	local line, lineStart = 1, 0
	local i = strfind( text, "\n", 1, true )
	while i and i < pos do
		line = line + 1
		lineStart = i
		i = strfind( text, "\n", i + 1, true )
	end
	return "line " .. line .. ", column " .. ( pos - lineStart )
end

local function fail( text, pos, what )
	return nil, pos, what .. " at " .. location( text, pos )
end

local function skipWhite( text, pos )
	return strfind( text, "[^ \t\n\r]", pos ) or #text + 1
end

-- Each scanner takes the position where its token starts and answers the position after it,
-- or nil, the position and the message.
local function scanString( text, pos )
	local i = pos + 1
	while true do
		local j = strfind( text, '[%z\1-\31"\\]', i )
		if not j then
			return fail( text, pos, "unterminated string" )
		end
		local c = strbyte( text, j )
		if c == 34 then
			return j + 1
		elseif c ~= 92 then
			return fail( text, j, "control character in string" )
		end
		local escape = strsub( text, j + 1, j + 1 )
		if escape == "u" then
			if not strfind( text, "^%x%x%x%x", j + 2 ) then
				return fail( text, j, "invalid \\u escape in string" )
			end
			i = j + 6
		elseif escape ~= "" and strfind( '"\\/bfnrt', escape, 1, true ) then
			i = j + 2
		else
			return fail( text, j, "invalid escape in string" )
		end
	end
end

local function scanNumber( text, pos )
	local _, last = strfind( text, "^%-?0", pos )
	if last then
		if strfind( text, "^%d", last + 1 ) then
			return fail( text, pos, "leading zero in number" )
		end
	else
		_, last = strfind( text, "^%-?[1-9]%d*", pos )
		if not last then
			return fail( text, pos, "no valid JSON value" )
		end
	end
	if strsub( text, last + 1, last + 1 ) == "." then
		_, last = strfind( text, "^%d+", last + 2 )
		if not last then
			return fail( text, pos, "digits expected after the decimal point of number" )
		end
	end
	if strfind( text, "^[eE]", last + 1 ) then
		_, last = strfind( text, "^[eE][%+%-]?%d+", last + 1 )
		if not last then
			return fail( text, pos, "digits expected in the exponent of number" )
		end
	end
	return last + 1
end

local literals = { t = "true", f = "false", n = "null" }

local function scanScalar( text, pos )
	local c = strsub( text, pos, pos )
	if c == '"' then
		return scanString( text, pos )
	elseif c == "-" or strfind( c, "^%d" ) then
		return scanNumber( text, pos )
	end
	local word = literals[c]
	if word and strsub( text, pos, pos + #word - 1 ) == word then
		return pos + #word
	end
	if c == "" then
		return fail( text, pos, "no valid JSON value (reached the end)" )
	end
	return fail( text, pos, "no valid JSON value" )
end

-- A member's key and colon; answers the position of its value.
local function scanKey( text, pos )
	if strsub( text, pos, pos ) ~= '"' then
		return fail( text, pos, "string key expected" )
	end
	local after, errPos, message = scanString( text, pos )
	if not after then
		return nil, errPos, message
	end
	after = skipWhite( text, after )
	if strsub( text, after, after ) ~= ":" then
		return fail( text, after, "':' expected" )
	end
	return skipWhite( text, after + 1 )
end

-- Checks the one value that starts at pos (white space before it is skipped); answers the
-- position after it and the white space that follows.
local function checkSyntax( text, pos )
	if strsub( text, pos, pos + 2 ) == "\239\187\191" then
		pos = pos + 3 -- a byte order mark
	end
	local closers, depth = {}, 0
	pos = skipWhite( text, pos )
	while true do
		local c = strsub( text, pos, pos )
		local opened = false
		local errPos, message
		if c == "[" or c == "{" then
			local closer = ( c == "[" ) and "]" or "}"
			pos = skipWhite( text, pos + 1 )
			if strsub( text, pos, pos ) == closer then
				pos = pos + 1
			else
				depth = depth + 1
				closers[depth] = closer
				opened = true
				if closer == "}" then
					pos, errPos, message = scanKey( text, pos )
				end
			end
		else
			pos, errPos, message = scanScalar( text, pos )
		end
		if not pos then
			return nil, errPos, message
		end
		if not opened then
			-- After a value: close what ends here, then go on with the next element.
			while true do
				pos = skipWhite( text, pos )
				if depth == 0 then
					return pos
				end
				local closer = closers[depth]
				local ch = strsub( text, pos, pos )
				if ch == "," then
					pos = skipWhite( text, pos + 1 )
					if closer == "}" then
						pos, errPos, message = scanKey( text, pos )
						if not pos then
							return nil, errPos, message
						end
					end
					break
				elseif ch == closer then
					depth = depth - 1
					pos = pos + 1
				elseif ch == "" then
					return fail( text, pos, "unterminated " .. ( closer == "}" and "object" or "array" ) )
				else
					return fail( text, pos, "',' or '" .. closer .. "' expected" )
				end
			end
		end
	end
end

-- A decoder with the argument checks and the strict syntax check in front of a dkjson
-- decoder (the plain one or the lpeg one): without a position the text must hold one value and
-- nothing but white space after it; with one, the value starting there is read and the
-- position after it answered (to read several values from one text).
local function strictDecoder( decodeValue )
	return function( text, pos, ... )
		if text == nil then
			error( "json.decode called with nil string", 2 )
		end
		if type( text ) == "number" then
			text = tostring( text )
		elseif type( text ) ~= "string" then
			error( "json.decode takes a string (got " .. type( text ) .. ")", 2 )
		end
		if pos ~= nil and type( pos ) ~= "number" then
			error( "json.decode takes a number as position (got " .. type( pos ) .. ")", 2 )
		end
		local after, errPos, message = checkSyntax( text, pos or 1 )
		if not after then
			return nil, errPos, message
		end
		if pos == nil and after <= #text then
			return fail( text, after, "extra data after the JSON value" )
		end
		return decodeValue( text, pos, ... )
	end
end

json.decode = strictDecoder( decode )

-- The lpeg decoder reads the same texts as json.decode and answers the same errors. dkjson
-- makes its table once and then answers it again; it also replaces use_lpeg, which is set back.
local useLpeg = dkjson.use_lpeg
local lpegJson
function json.use_lpeg()
	if not lpegJson then
		lpegJson = useLpeg()
		lpegJson.decode = strictDecoder( lpegJson.decode )
		lpegJson.use_lpeg = json.use_lpeg
		json.use_lpeg = lpegJson.use_lpeg
	end
	return lpegJson
end

-- For a __tojson function: a line break and indentation in the state's buffer. dkjson would
-- fail inside with an index error on anything but the state table it handed out.
local addnewline = dkjson.addnewline
function json.addnewline( state )
	if type( state ) ~= "table" then
		error( "json.addnewline takes the state table given to __tojson (got " .. type( state ) .. ")", 2 )
	end
	if state.indent and type( state.buffer ) ~= "table" then
		error( "json.addnewline: the state has no buffer table (got " .. type( state.buffer ) .. ")", 2 )
	end
	addnewline( state )
end

function json.encode( value, state )
	if state == nil then
		state = {}
	elseif type( state ) ~= "table" then
		-- Most often json.encode( json.decode( text ) ), which passes decode's position.
		error( "json.encode takes a table of options as its second argument (got " .. type( state ) .. ")", 2 )
	end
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
		local decoded, pos, msg = json.decode( value, 1 )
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
