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
