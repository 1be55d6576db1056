-- The library framework classes and the built-in ads and analytics libraries.
local failures = {}
local function check( name, ok ) if not ok then failures[#failures + 1] = name end end

local printed = {}
local realPrint = print
print = function( ... ) printed[#printed + 1] = table.concat( { ... }, " " ) end

local Prototype = require( "LumoraPrototype" )
local Library = require( "LumoraLibrary" )
local Provider = require( "LumoraProvider" )

-- Anonymous classes count from 0.
local A = Prototype:newClass()
local B = Prototype:newClass()
check( "anonymous class names", A.name == "LumoraPrototype.anonymous.0" and B.name == "LumoraPrototype.anonymous.1" )
check( "class identity", A:isClass() and A.super == Prototype and Prototype:isRoot() and not A:isRoot() )

local C = A:newClass( "C" )
local c = C:new( { x = 1 } )
check( "instance of its class chain", c:instanceOf( C ) and c:instanceOf( A ) and c:instanceOf( Prototype ) )
check( "not instance of unrelated class", not c:instanceOf( B ) and not c:instanceOf( {} ) and not c:instanceOf( 5 ) )
check( "instance is not a class", not c:isClass() )

local ok, msg = pcall( Prototype.new, Prototype, 5 )
check( "bad argument #1", not ok and string.find( msg, "Bad argument #1 to new() (Expected table. Got number.)", 1, true ) )
ok, msg = pcall( Prototype.new, Prototype, {}, "x" )
check( "bad argument #2", not ok and string.find( msg, "Bad argument #2 to new() (Expected table. Got string.)", 1, true ) )

-- Libraries: the table becomes the instance; unnamed ones are numbered from 1.
local t = { name = "mylib", version = 3 }
local lib = Library:new( t )
check( "library is the given table", lib == t and lib:instanceOf( Library ) and lib.publisherId == "anonymous" and lib.revision == 1 )
local n1 = Library:new( {} )
local n2 = Library:new( {} )
check( "anonymous libraries", n1.name == "anonymous1" and n2.name == "anonymous2" )
ok, msg = pcall( Library.new, Library, { name = 5 } )
check( "library name type", not ok and string.find( msg, "Expected string for library property 'name'. Got number instead.", 1, true ) )
ok, msg = pcall( Library.new, Library, { name = "v", version = "1" } )
check( "library version type", not ok and string.find( msg, "Expected number for library property 'version'. Got string instead.", 1, true ) )
check( "provider module name", lib:providerNameToModuleName( "p" ) == "LumoraProvider.mylib.p" and lib:providerNameToModuleName() == "LumoraProvider.mylib" )

-- Extensions are consulted before the class chain's __index and can be removed.
local e = Library:new( { name = "ext" } )
e:setExtension( function( _, key ) if key == "magic" then return 42 end end )
check( "extension key", e.magic == 42 and e.providerNameToModuleName ~= nil )
e:setExtension( nil )
check( "extension removed", e.magic == nil and e.providerNameToModuleName ~= nil )

-- Providers: the default provider backs the library; switching follows the new provider.
package.preload["LumoraProvider.demo"] = function() local P = Provider:newClass( "LumoraProvider.demo" ); P.hello = "base"; return P end
package.preload["LumoraProvider.demo.other"] = function() return { hello = "other" } end
local d = Library:new( { name = "demo", usesProviders = true } )
check( "default provider key", d.hello == "base" and d:getCurrentProvider() == nil )
check( "switch provider", d:setCurrentProvider( "other" ) == true and d.hello == "other" and d:getCurrentProvider() == "other" )
check( "same provider again answers false", d:setCurrentProvider( "other" ) == false )
check( "missing provider answers false", d:setCurrentProvider( "missing" ) == false and d.hello == "other" )

-- Built-in stub libraries.
printed = {}
local ads = require( "ads" )
ads.show()
check( "ads.show warns", printed[1] == "WARNING: The 'ads' library is not available on this platform." )
check( "ads is a library", ads:instanceOf( Library ) and ads.name == "ads" and ads.isStub == true )
check( "ads.init unknown provider fails", ads.init( "somenetwork", "id" ) == false )
printed = {}
check( "ads.init without provider", ads.init() == false and printed[1] == "WARNING: ads.init() missing parameters." )

printed = {}
local analytics = require( "analytics" )
analytics.logEvent( "x" )
check( "analytics.logEvent warns", printed[1] == "WARNING: The 'analytics' library is not available on this platform." )

print = realPrint
return table.concat( failures, "\n" )
