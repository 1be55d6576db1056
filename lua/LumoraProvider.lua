-- The base class of library providers.
local Prototype = require( "LumoraPrototype" )
return Prototype:newClass( "LumoraProvider" )
