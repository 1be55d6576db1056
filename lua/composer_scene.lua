-- The scene object of the scene manager: an event dispatcher that owns a view group and can
-- build its content from a scene file.
-- The class of Runtime: a dispatcher that counts collision listeners.
local Dispatcher = getmetatable( Runtime )
local composer_scene = Dispatcher:newClass()

function composer_scene.new()
	local scene = Dispatcher.new( composer_scene )
	scene._objects = {}
	scene._hasPhysics = false
	return scene
end

function composer_scene:setComposerSceneName( fileName )
	self._composerFileName = fileName
end

function composer_scene:getComposerSceneName()
	return self._composerFileName
end

-- Objects made from a scene file, by tag, id or name.
function composer_scene:getObjectsByTag( tag )
	local found = {}
	for _, object in pairs( self._objects ) do
		if object.tag == tag then found[#found + 1] = object end
	end
	return found
end

function composer_scene:getObjectByTag( tag )
	return self:getObjectsByTag( tag )[1]
end

function composer_scene:getObjectsByName( name )
	local found = {}
	for _, object in pairs( self._objects ) do
		if object.name == name then found[#found + 1] = object end
	end
	return found
end

function composer_scene:getObjectByName( name )
	return self:getObjectsByName( name )[1]
end

function composer_scene:getGroupByName( name )
	for _, object in pairs( self._objects ) do
		if object.name == name and object.numChildren ~= nil then
			return object
		end
	end
	return nil
end

local function color( c, default )
	c = c or default
	if type( c ) ~= "table" then return 1, 1, 1, 1 end
	return c[1] or c.r or 1, c[2] or c.g or 1, c[3] or c.b or 1, c[4] or c.a or 1
end

-- Builds one definition of a scene file and its children.
local function build( scene, objects, id, parent )
	local def = objects[id]
	if type( def ) ~= "table" then
		return nil
	end
	local kind = def.type
	local object
	if kind == "image" and def.imageFile then
		local baseDir = def.baseDir and system[def.baseDir] or system.ResourceDirectory
		if def.rectWidth and def.rectHeight then
			object = display.newImageRect( parent, def.imageFile, baseDir, def.rectWidth, def.rectHeight )
		else
			object = display.newImage( parent, def.imageFile, baseDir )
		end
	elseif kind == "rect" then
		object = display.newRect( parent, 0, 0, def.rectWidth or 0, def.rectHeight or 0 )
	elseif kind == "circle" then
		object = display.newCircle( parent, 0, 0, def.circleRadius or 0 )
	elseif kind == "line" then
		object = display.newLine( parent, def.x1 or 0, def.y1 or 0, def.x2 or 0, def.y2 or 0 )
		if def.lineColor then object:setStrokeColor( color( def.lineColor ) ) end
		if def.lineWidth then object.strokeWidth = def.lineWidth end
	elseif kind == "text" and display.newText then
		object = display.newText( parent, def.text or "", 0, 0, def.font or native.systemFont, def.size or 14 )
		if def.textColor then object:setFillColor( color( def.textColor ) ) end
	elseif kind == "group" then
		object = display.newGroup()
		parent:insert( object )
	end
	if not object then
		return nil
	end

	for _, key in ipairs( { "x", "y", "rotation", "xScale", "yScale", "alpha", "isVisible" } ) do
		if def[key] ~= nil and kind ~= "line" or ( kind == "line" and key ~= "x" and key ~= "y" and def[key] ~= nil ) then
			object[key] = def[key]
		end
	end
	if def.fillColor and object.setFillColor then object:setFillColor( color( def.fillColor ) ) end
	if def.strokeColor and object.setStrokeColor then object:setStrokeColor( color( def.strokeColor ) ) end
	if def.strokeWidth and kind ~= "line" then object.strokeWidth = def.strokeWidth end
	if def.fillEffect and object.fill then object.fill.effect = def.fillEffect end
	object.tag = def.tag
	object.name = def.id or id
	scene._objects[id] = object

	if def.physicsEnabled and physics then
		scene._hasPhysics = true
		physics.addBody( object, def.bodyType or "dynamic", {
			density = def.density, friction = def.friction, bounce = def.bounce, isSensor = def.isSensor,
			radius = def.radius, shape = def.shape,
		} )
		for _, key in ipairs( { "isBullet", "isFixedRotation", "isBodyActive", "linearDamping", "angularDamping", "isSleepingAllowed", "isAwake" } ) do
			if def[key] ~= nil then object[key] = def[key] end
		end
	end

	if type( def.children ) == "table" then
		for _, childId in ipairs( def.children ) do
			build( scene, objects, childId, kind == "group" and object or parent )
		end
	end
	return object
end

-- Loads a scene file (JSON, in the resource directory) into the scene's view.
function composer_scene:load( fileName )
	local json = require( "json" )
	local path = system.pathForFile( fileName, system.ResourceDirectory )
	if not path then
		return false
	end
	local data = json.decodeFile( path )
	if type( data ) ~= "table" or type( data.objects ) ~= "table" then
		return false
	end
	local objects = data.objects
	local root = objects.id1
	if type( root ) ~= "table" then
		return false
	end
	if root.bgColor and display.setDefault then
		display.setDefault( "background", color( root.bgColor ) )
	end
	if ( root.xGravity or root.yGravity ) and physics then
		physics.setGravity( root.xGravity or 0, root.yGravity or 9.8 )
	end
	if type( root.children ) == "table" then
		for _, childId in ipairs( root.children ) do
			build( self, objects, childId, self.view )
		end
	end
	return true
end

return composer_scene
