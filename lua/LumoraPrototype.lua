-- The root class of the library framework. It is its own __index, super and class.
local Prototype = {}
Prototype.__index = Prototype
Prototype.super = Prototype
Prototype.class = Prototype
Prototype.name = "LumoraPrototype"

Prototype._defaults = {
	newClassOptions = {},
	anonymousCount = 0,
}

local function checkArg( n, v )
	assert( v == nil or type( v ) == "table",
		"Bad argument #" .. n .. " to new() (Expected table. Got " .. type( v ) .. ".)" )
end

function Prototype.new( class, t, params )
	checkArg( 1, t )
	checkArg( 2, params )

	local instance, argument
	if class.shouldNewConvertFirstParameterToInstance then
		instance = t or {}
		argument = params
	else
		instance = {}
		argument = t
	end

	setmetatable( instance, class )
	instance.__index = instance
	instance.__metatableOrig = class
	if rawget( class, "class" ) == class then
		instance.class = class
	else
		instance.class = class.class
	end

	instance:initialize( argument )
	return instance
end

function Prototype:initialize( params )
end

function Prototype:newClass( name, options )
	options = options or self._defaults.newClassOptions

	-- A fresh instance of self's class, made without running initialize.
	local class = setmetatable( {}, self.class )
	class.__index = class
	class.__metatableOrig = self.class
	if not name then
		local defaults = Prototype._defaults
		name = "LumoraPrototype.anonymous." .. defaults.anonymousCount
		defaults.anonymousCount = defaults.anonymousCount + 1
	end
	class.name = name
	class.super = self
	class.class = class
	class.shouldNewConvertFirstParameterToInstance = options.shouldNewConvertFirstParameterToInstance
	return class
end

function Prototype:isClass()
	return rawget( self, "class" ) == self
end

function Prototype:isRoot()
	return self == Prototype
end

function Prototype:instanceOf( class )
	if type( class ) ~= "table" or rawget( class, "class" ) ~= class then
		return false
	end
	local c = self.class
	while c do
		if c == class then
			return true
		end
		local super = rawget( c, "super" )
		if super == nil or super == c then
			break
		end
		c = super
	end
	return false
end

function Prototype:setExtension( ext )
	local orig = rawget( self, "__metatableOrig" ) or getmetatable( self )
	if ext == nil then
		setmetatable( self, orig )
		return
	end
	local mt = {
		__index = function( t, key )
			local v = ext( t, key )
			if v ~= nil then
				return v
			end
			local index = orig and orig.__index
			if type( index ) == "function" then
				return index( t, key )
			elseif type( index ) == "table" then
				return index[key]
			end
			return nil
		end,
	}
	setmetatable( self, mt )
end

return Prototype
