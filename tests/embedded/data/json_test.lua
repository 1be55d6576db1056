-- The json front end, runtime's image-suffix table and launchpad.
local json = require( "json" )
local failures = {}
local function check( name, ok ) if not ok then failures[#failures + 1] = name end end
local function raises( name, f, text )
	local ok, msg = pcall( f )
	check( name .. " raises", not ok )
	check( name .. " message '" .. tostring( msg ) .. "'", ok or string.find( msg, text, 1, true ) ~= nil )
end

local t = { a = { 1, 2, { b = "x" } }, c = true, d = 1.5, e = "é\n" }
local back = json.decode( json.encode( t ) )
check( "round trip", back.a[3].b == "x" and back.a[2] == 2 and back.c == true and back.d == 1.5 and back.e == "é\n" )
check( "version suffix", string.sub( json.version, -2 ) == "-1" )

-- Values that cannot be encoded become placeholders instead of raising.
local ok, s = pcall( json.encode, { f = print } )
check( "encode function does not raise", ok and type( s ) == "string" )

raises( "decode nil", function() json.decode( nil ) end, "json.decode called with nil string" )
raises( "prettify nil", function() json.prettify( nil ) end, "json.prettify called with nil string" )

-- Options that are not a table (decode's position, in json.encode( json.decode( text ) ))
-- raise at the caller's line; nil options are the defaults.
for _, options in ipairs( { { "position", select( 2, json.decode( "[1]" ) ) }, { "string", "x" }, { "true", true } } ) do
	local what, value = options[1], options[2]
	raises( "encode options " .. what .. " at the caller", function() json.encode( { 1 }, value ) end,
		"json_test.lua:" )
	raises( "encode options " .. what, function() json.encode( { 1 }, value ) end,
		"json.encode takes a table of options as its second argument (got " .. type( value ) .. ")" )
end
check( "encode nil options", json.encode( { 1 }, nil ) == "[1]" )

-- addnewline outside a __tojson state raises an argument error naming itself.
raises( "addnewline nil", function() json.addnewline() end, "json.addnewline takes the state table given to __tojson (got nil)" )
raises( "addnewline number", function() json.addnewline( 5 ) end, "(got number)" )
raises( "addnewline without buffer", function() json.addnewline( { indent = true } ) end, "the state has no buffer table" )
local tojson = setmetatable( {}, { __tojson = function( self, state )
	json.addnewline( state )
	return "1"
end } )
check( "addnewline in __tojson", json.encode( { tojson }, { indent = true } ):find( "\n", 1, true ) ~= nil )

-- The lpeg decoder is as strict as the plain one, with the same messages.
local lpegJson = json.use_lpeg()
check( "use_lpeg answers one table", json.use_lpeg() == lpegJson and lpegJson.use_lpeg() == lpegJson and lpegJson.using_lpeg )
check( "use_lpeg leaves json", json.using_lpeg == nil and json.decode ~= lpegJson.decode )
for _, text in ipairs( { "[1,2,]", '{"a":1,}', "[1] x", "{a:1}", "" } ) do
	local plain = { json.decode( text ) }
	local lpeg = { lpegJson.decode( text ) }
	check( "lpeg rejects " .. text .. " as json does: " .. tostring( lpeg[3] ),
		plain[1] == nil and lpeg[1] == nil and lpeg[2] == plain[2] and lpeg[3] == plain[3] )
end
check( "lpeg reads JSON", lpegJson.decode( '{"a":[1,"x"]}' ).a[2] == "x" )
raises( "lpeg decode nil", function() lpegJson.decode( nil ) end, "json.decode called with nil string" )
raises( "lpeg decode table", function() lpegJson.decode( {} ) end, "json.decode takes a string (got table)" )
raises( "prettify number", function() json.prettify( 5 ) end, "json.prettify takes a string or a table (got number)" )
raises( "prettify bad json", function() json.prettify( "{" ) end, "json.prettify: invalid input: " )

local printed = {}
local oldPrint = print
print = function( ... ) printed[#printed + 1] = table.concat( { ... }, " " ) end
local r = json.prettify( '{"a":1} trailing' )
print = oldPrint
check( "prettify trailing data answers nil", r == nil )
check( "prettify trailing data warns", printed[1] == "Warning: json.prettify: extra data at end of JSON" )

-- One trailing character is extra data too; trailing white space is not.
for _, case in ipairs( {
	{ text = '{"a":1}x', extra = true },
	{ text = '[1,2]]', extra = true },
	{ text = '{"a":1}\r\n', extra = false },
	{ text = '  {"a":1}   ', extra = false },
} ) do
	printed = {}
	print = function( ... ) printed[#printed + 1] = table.concat( { ... }, " " ) end
	local result = json.prettify( case.text )
	print = oldPrint
	check( "prettify extra data in " .. case.text, ( result == nil ) == case.extra and ( #printed == 1 ) == case.extra )
end

local pretty = json.prettify( '{"b":2,"a":1}' )
check( "prettify sorts keys", pretty and string.find( pretty, '"a"' ) < string.find( pretty, '"b"' ) and string.find( pretty, "\n" ) )
check( "prettify mixed keys", json.prettify( { [1] = "x", k = "y" } ) ~= nil )

-- Numbers read back as the same double; whole numbers up to 2^53 have no exponent.
local numbers = { 2 ^ 53, -2 ^ 53, 2 ^ 53 - 1, 1e15, 123456789012345678, 0.1 + 0.2, 0.1, 1 / 3, -1 / 3, math.pi,
	1e300, 2.5e-300, 4.9e-324, 1.7976931348623157e308, 5e-7, 123.456, -0.0, 0 }
local seed = 12345
for i = 1, 200 do
	-- A fixed sequence of doubles spread over many magnitudes (a small linear congruential generator).
	seed = ( seed * 1103515245 + 12345 ) % 2147483648
	local mantissa = seed / 2147483648
	seed = ( seed * 1103515245 + 12345 ) % 2147483648
	numbers[#numbers + 1] = ( mantissa + seed / 2147483648 / 2147483648 ) * 10 ^ ( math.floor( seed / 65536 ) % 40 - 20 )
end
for _, n in ipairs( numbers ) do
	local text = json.encode( { n } )
	local back = json.decode( text )
	check( "number " .. string.format( "%.17g", n ) .. " written " .. text .. " reads back", back and back[1] == n and 1 / back[1] == 1 / n )
end
for _, c in ipairs( { { 2 ^ 53, "9007199254740992" }, { -2 ^ 53, "-9007199254740992" }, { 1e15, "1000000000000000" },
	{ 0.1 + 0.2, "0.30000000000000004" }, { 0.5, "0.5" }, { 100, "100" }, { 1e300, "1e+300" } } ) do
	check( "number written as " .. c[2] .. ": " .. json.encode( c[1] ), json.encode( c[1] ) == c[2] )
end
check( "number key written as numbers are", json.encode( { [0.1 + 0.2] = 1 } ) == '{"0.30000000000000004":1}' )

-- Text that is not JSON is refused with nil, the position and a message; valid edge cases
-- decode as before.
local deep = string.rep( "[", 1000 ) .. string.rep( "]", 1000 )
local decodeCases = {
	-- text, position of the error (nil: valid) and, for valid text, a check of the value
	{ '{"a" 1}', 6 }, { '{"a":1 "b":2}', 8 }, { '[1] x', 5 }, { '1 2', 3 }, { '{} {}', 4 }, { '[1,]', 4 },
	{ '{"a":1,}', 8 }, { '[1 2 3]', 4 }, { '[1,,2]', 4 }, { '{1:2}', 2 }, { '{a:1}', 2 }, { '{"a":1 , }', 10 },
	{ '01', 1 }, { '-01', 1 }, { '[00]', 2 }, { '.5', 1 }, { '1.', 1 }, { '-', 1 }, { '1e', 1 }, { '1e+', 1 },
	{ '0x10', 2 }, { '+1', 1 }, { 'NaN', 1 }, { 'Infinity', 1 }, { 'tru', 1 }, { 'nul', 1 }, { 'True', 1 },
	{ '"\\x41"', 2 }, { '"\\u12"', 2 }, { '"\\u12g4"', 2 }, { '"\\', 2 }, { '"a\tb"', 3 }, { '"a\nb"', 3 },
	{ '"a\0b"', 3 }, { '"abc', 1 }, { "'a'", 1 }, { '[1] // comment', 5 }, { '/* c */ 1', 1 }, { '[1, /* c */ 2]', 5 },
	{ '', 1 }, { '   ', 4 }, { '[', 2 }, { '{"a":', 6 }, { '[1', 3 }, { '{"a":1', 7 },
	{ '{"a":1}\n  x', 11 },
	{ '[1,2]', nil, function( v ) return #v == 2 and v[2] == 2 end },
	{ '"\\ud83d\\ude00"', nil, function( v ) return v == "\240\159\152\128" end },
	{ '"a\\u0000b"', nil, function( v ) return v == "a\0b" end },
	{ '"\\"\\\\\\/\\b\\f\\n\\r\\t"', nil, function( v ) return v == '"\\/\b\f\n\r\t' end },
	{ deep, nil, function( v ) local d = 0 while type( v ) == "table" do d = d + 1 v = v[1] end return d == 1000 end },
	{ '{}', nil, function( v ) return next( v ) == nil end },
	{ '[]', nil, function( v ) return next( v ) == nil end },
	{ ' \t\r\n{"a" : [ -0.5e+2 , 1E3, true, false, null ] }\n', nil, function( v ) return v.a[1] == -50 and v.a[2] == 1000 and v.a[3] == true and v.a[4] == false end },
	{ '\239\187\191[1]', nil, function( v ) return v[1] == 1 end },
	{ '-0', nil, function( v ) return v == 0 and 1 / v < 0 end },
	{ '"\127"', nil, function( v ) return v == "\127" end },
}
for _, c in ipairs( decodeCases ) do
	local value, pos, msg = json.decode( c[1] )
	local name = "decode " .. string.format( "%q", #c[1] > 40 and string.sub( c[1], 1, 40 ) .. "..." or c[1] )
	if c[2] then
		check( name .. " refused at " .. c[2] .. ": " .. tostring( value ) .. ", " .. tostring( pos ) .. ", " .. tostring( msg ),
			value == nil and pos == c[2] and type( msg ) == "string" and string.find( msg, " at line %d+, column %d+$" ) ~= nil )
	else
		check( name .. ": " .. tostring( msg ), msg == nil and c[3]( value ) )
	end
end
-- With a position, the value starting there is read and the position after it answered.
local value, nextPos = json.decode( '[1] [2]', 4 )
check( "decode from a position", value and value[1] == 2 and nextPos == 8 )
value, nextPos = json.decode( '[1] [2]', 1 )
check( "decode one of several values", value and value[1] == 1 and nextPos == 4 )
raises( "decode a table", function() json.decode( {} ) end, "json.decode takes a string (got table)" )
v, pos, msg = json.decode( '{"a" 1}' )
check( "error form " .. tostring( msg ), msg == "':' expected at line 1, column 6" )
v, pos, msg = json.decode( '{\n"a":1,\n}' )
check( "error line and column " .. tostring( msg ), pos == 10 and msg == "string key expected at line 3, column 1" )

-- Tables whose keys collide once written, strings that are not UTF-8 and keys of other types
-- are not written: the non-raising encoder writes its placeholder for the value, dkjson's own
-- encoder (no exception handler) raises.
local dkjson = require( "dkjson" )
local encodeCases = {
	{ { [1] = "a", ["1"] = "b" }, "two keys of a table are both written as '1'" },
	{ { [2.5] = "a", ["2.5"] = "b" }, "two keys of a table are both written as '2.5'" },
	{ { [true] = 1 }, "type 'boolean' is not supported as a key by JSON." },
	{ { [{}] = 1 }, "type 'table' is not supported as a key by JSON." },
	{ "a\255b", "string is not valid UTF-8" },
	{ "\192\128", "string is not valid UTF-8" }, -- overlong
	{ "\237\160\128", "string is not valid UTF-8" }, -- a surrogate
	{ "\244\144\128\128", "string is not valid UTF-8" }, -- above U+10FFFF
	{ "\226\130", "string is not valid UTF-8" }, -- cut short
	{ "\128", "string is not valid UTF-8" }, -- a lone continuation byte
	{ { ["k\255"] = 1 }, "key is not valid UTF-8" },
}
for i, c in ipairs( encodeCases ) do
	local ok, text = pcall( json.encode, { x = c[1] } )
	check( "encode case " .. i .. " placeholder: " .. tostring( text ), ok and text == '{"x":"<' .. c[2] .. '>"}' )
	local raised, message = pcall( dkjson.encode, c[1], { exception = false } )
	check( "encode case " .. i .. " raises without a handler: " .. tostring( message ), not raised and string.find( message, c[2], 1, true ) )
end
for _, text in ipairs( { "é", "€", "😀", "\244\143\191\191", "\0 control \31", "" } ) do
	local written = json.encode( text )
	check( "valid UTF-8 written and read back: " .. written, json.decode( written ) == text )
end
check( "same key text from one key only", json.encode( { [1] = "a", [2] = "b" } ) == '["a","b"]' and
	json.decode( json.encode( { ["1"] = "a", ["2"] = "b" } ) )["2"] == "b" )

local v, pos, msg = json.decodeFile( "/nonexistent/lumora.json" )
check( "decodeFile missing", v == nil and pos == 0 and string.find( msg, "Cannot open file ", 1, true ) == 1 )

-- runtime: suffix rows sorted by scale; none gives nil.
require( "runtime" )
local rows = _createImageSuffixTable( { ["@4x"] = 4, ["@2x"] = 2, ["@1.5x"] = 1.5, [7] = 3, bad = "x" } )
check( "suffix rows", rows and #rows == 3 and rows[1].suffix == "@1.5x" and rows[2].scale == 2 and rows[3].suffix == "@4x" )
check( "no suffix rows", _createImageSuffixTable( { 1, 2 } ) == nil )

local lp = require( "launchpad" )
check( "launchpad", lp.launchAnalytics() == "none" and LumoraLaunchAnalytics == lp )

return table.concat( failures, "\n" )
