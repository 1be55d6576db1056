-- The UTF-8 module: each case calls one function and prints what it answered.
local utf8 = require "plugin.utf8"

local function show( ... )
	local out = {}
	for i = 1, select( "#", ... ) do out[#out + 1] = tostring( ( select( i, ... ) ) ) end
	return table.concat( out, "," )
end

local function collect( iterator, ... )
	local out = {}
	for a, b in iterator( ... ) do out[#out + 1] = b and ( a .. "=" .. b ) or a end
	return table.concat( out, " " )
end

local cases = {
	{ "len", function() return utf8.len( "héllo" ) end },
	{ "len ascii", function() return utf8.len( "hello" ) end },
	{ "len empty", function() return utf8.len( "" ) end },
	{ "len range", function() return utf8.len( "héllo", 3 ) end },
	{ "len bad byte", function() return utf8.len( "ab\255cd" ) end },
	{ "len cut short", function() return utf8.len( "ab\195" ) end },
	{ "len overlong", function() return utf8.len( "\192\175" ) end },
	{ "len surrogate", function() return utf8.len( "\237\160\128" ) end },
	{ "sub", function() return utf8.sub( "héllo", 2, 3 ) end },
	{ "sub negative", function() return utf8.sub( "日本語テキスト", -3 ) end },
	{ "sub past end", function() return utf8.sub( "héllo", 4, 100 ) end },
	{ "sub empty", function() return utf8.sub( "héllo", 4, 2 ) end },
	{ "char", function() return utf8.char( 72, 233, 0x65E5, 0x1F600 ) end },
	{ "char range", function() return utf8.char( 0x110000 ) end },
	{ "codepoint", function() return utf8.codepoint( "héllo", 1, -1 ) end },
	{ "codepoint one", function() return utf8.codepoint( "héllo", 2 ) end },
	{ "codepoint bad", function() return utf8.codepoint( "a\255", 1, -1 ) end },
	{ "byte", function() return utf8.byte( "日本語", 2, 3 ) end },
	{ "offset", function() return utf8.offset( "héllo", 3 ) end },
	{ "offset back", function() return utf8.offset( "héllo", -1 ) end },
	{ "offset of char", function() return utf8.offset( "héllo", 0, 3 ) end },
	{ "offset beyond", function() return utf8.offset( "héllo", 10 ) end },
	{ "offset continuation", function() return utf8.offset( "héllo", 1, 3 ) end },
	{ "codes", function() return collect( utf8.codes, "aé日" ) end },
	{ "codes bad", function() return collect( utf8.codes, "a\255" ) end },
	{ "charpattern", function() return collect( string.gmatch, "aé日", utf8.charpattern ) end },
	{ "upper", function() return utf8.upper( "héllo wörld" ) end },
	{ "lower", function() return utf8.lower( "ÉCOLE Ünï" ) end },
	{ "reverse", function() return utf8.reverse( "héllo日" ) end },
	{ "find", function() return utf8.find( "日本語テキスト", "テ" ) end },
	{ "find plain", function() return utf8.find( "a.é.b", ".", 3, true ) end },
	{ "find dot", function() return utf8.find( "xéy", "é." ) end },
	{ "find class", function() return utf8.find( "12 héllo", "%a+" ) end },
	{ "find capture", function() return utf8.find( "key=välue", "(%w+)=(%w+)" ) end },
	{ "find anchored", function() return utf8.find( "héllo", "^é" ) end },
	{ "find none", function() return utf8.find( "héllo", "z" ) end },
	{ "find set", function() return utf8.find( "abcéèd", "[éè]+" ) end },
	{ "find range", function() return utf8.find( "abc日本語", "[一-龥]+" ) end },
	{ "find init", function() return utf8.find( "éaéa", "a", 3 ) end },
	{ "match", function() return utf8.match( "prénom: José", "(%a+): (%a+)" ) end },
	{ "match position", function() return utf8.match( "héllo", "()ll()" ) end },
	{ "match frontier", function() return utf8.match( "THE (quick) fox", "%f[%a]%a+" ) end },
	{ "match balanced", function() return utf8.match( "x(日(本))y", "%b()" ) end },
	{ "match lazy", function() return utf8.match( "«a» «b»", "«(.-)»" ) end },
	{ "match backref", function() return utf8.match( "ééxéé", "(éé)x%1" ) end },
	{ "gmatch", function() return collect( utf8.gmatch, "un deux été", "%a+" ) end },
	{ "gmatch pairs", function() return collect( utf8.gmatch, "a=é, ü=b", "(%w+)=(%w+)" ) end },
	{ "gsub", function() return utf8.gsub( "héllo", "l", "L" ) end },
	{ "gsub limit", function() return utf8.gsub( "ééé", "é", "e", 2 ) end },
	{ "gsub captures", function() return utf8.gsub( "José García", "(%a+) (%a+)", "%2, %1" ) end },
	{ "gsub function", function() return utf8.gsub( "aé", ".", function( c ) return "[" .. c .. "]" end ) end },
	{ "gsub table", function() return utf8.gsub( "é and è", "%a+", { ["é"] = "e" } ) end },
	{ "gsub empty", function() return utf8.gsub( "hé", "", "-" ) end },
	{ "bad pattern", function() return utf8.find( "héllo", "[é" ) end },
	{ "bad subject", function() return utf8.find( "h\255", "h" ) end },
	{ "bad sub", function() return utf8.sub( "\255", 1 ) end },
	{ "isvalid", function() return utf8.isvalid( "héllo" ), utf8.isvalid( "h\255" ) end },
	{ "len lax", function() return utf8.len( "ab\255cd", 1, -1, true ) end },
	{ "reverse graphemes", function() return utf8.reverse( "e\204\129a" ) end },
	{ "class g", function() return collect( utf8.gmatch, "a b\tç·日", "%g" ) end },
	{ "gsub bad percent", function() return utf8.gsub( "abc", "b", "%z" ) end },
	{ "gsub trailing percent", function() return utf8.gsub( "abc", "b", "x%" ) end },
	{ "gsub percent percent", function() return utf8.gsub( "abc", "b", "%%" ) end },
	{ "bad balance", function() return utf8.find( "abc", "%b(" ) end },
	{ "sub huge", function() return utf8.sub( "abc", -2^63, 2^63 ) end },
	{ "escape", function() return utf8.escape( "%123%u123%{123}%u{123}%xABC%x{ABC}" ) end },
	{ "escape others", function() return utf8.escape( "%%a%?%é" ) end },
	{ "escape bad", function() return utf8.escape( "%{12z}" ) end },
	{ "escape unclosed", function() return utf8.escape( "%x{41" ) end },
	{ "escape range", function() return utf8.escape( "%x{110000}" ) end },
	{ "charpos", function() return utf8.charpos( "aé日b", 3 ) end },
	{ "charpos back", function() return utf8.charpos( "aé日b", -1 ) end },
	{ "charpos move", function() return utf8.charpos( "aé日b", 3, 1 ) end },
	{ "charpos move back", function() return utf8.charpos( "aé日b", 4, -1 ) end },
	{ "charpos beyond", function() return utf8.charpos( "aé", 5 ) end },
	{ "next", function() return utf8.next( "aé日" ) end },
	{ "next from", function() return utf8.next( "aé日", 2 ) end },
	{ "next end", function() return utf8.next( "aé日", 4 ) end },
	{ "next loop", function() local out = {} for p, c in utf8.next, "aé日" do out[#out + 1] = p .. ":" .. c end return table.concat( out, " " ) end },
	{ "insert", function() return utf8.insert( "aé日", 2, "XY" ) end },
	{ "insert end", function() return utf8.insert( "aé日", "!" ) end },
	{ "insert negative", function() return utf8.insert( "aé日", -1, "-" ) end },
	{ "insert out", function() return utf8.insert( "aé", 9, "-" ) end },
	{ "remove last", function() return utf8.remove( "aé日" ) end },
	{ "remove from", function() return utf8.remove( "aé日b", 2 ) end },
	{ "remove range", function() return utf8.remove( "aé日b", 2, 3 ) end },
	{ "remove negative", function() return utf8.remove( "aé日b", -2, -2 ) end },
	{ "width", function() return utf8.width( "a日é\204\129" ) end },
	{ "width code point", function() return utf8.width( 0x65E5 ), utf8.width( 65 ) end },
	{ "width default", function() return utf8.width( "a\1b" ), utf8.width( "a\1b", false, 2 ) end },
	{ "widthindex", function() return utf8.widthindex( "a日b", 3 ) end },
	{ "widthindex first", function() return utf8.widthindex( "a日b", 1 ) end },
	{ "widthindex beyond", function() return utf8.widthindex( "a日b", 7 ) end },
	{ "widthlimit", function() return utf8.widthlimit( "a日b日", 3 ) end },
	{ "widthlimit short", function() return utf8.widthlimit( "a日b日", 2 ) end },
	{ "widthlimit tail", function() return utf8.widthlimit( "a日b日", -3 ) end },
	{ "ncasecmp", function() return utf8.ncasecmp( "ÉCOLE", "école" ), utf8.ncasecmp( "a", "B" ), utf8.ncasecmp( "b", "A" ), utf8.ncasecmp( "ab", "a" ) end },
	{ "clean", function() return utf8.clean( "a\255\254b\255" ) end },
	{ "clean separately", function() return utf8.clean( "a\255\254b", "?", true ) end },
	{ "clean valid", function() return utf8.clean( "aé" ) end },
	{ "clean bad replacement", function() return utf8.clean( "a", "\255" ) end },
	{ "invalidoffset", function() return utf8.invalidoffset( "aé\255b" ), utf8.invalidoffset( "aé" ), utf8.invalidoffset( "\255a\255", 2 ) end },
	{ "isnfc", function() return utf8.isnfc( "é" ), utf8.isnfc( "e\204\129" ) end },
	{ "normalize_nfc", function() local s, was = utf8.normalize_nfc( "e\204\129" ) return s == "é", was end },
	{ "grapheme_indices", function()
		local out = {}
		for i, j in utf8.grapheme_indices( "ae\204\129🇫🇷b" ) do out[#out + 1] = i .. "-" .. j end
		return table.concat( out, " " )
	end },
	{ "grapheme_indices range", function()
		local out = {}
		for i, j in utf8.grapheme_indices( "abcd", 2, 3 ) do out[#out + 1] = i .. "-" .. j end
		return table.concat( out, " " )
	end },
}
for _, c in ipairs( cases ) do
	print( c[1], show( pcall( c[2] ) ) )
end
