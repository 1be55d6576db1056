-- The scene manager: scenes are Lua modules answering a scene object that owns a view group;
-- changes between scenes run one of the built-in effects through the transition library.
local Library = require( "LumoraLibrary" )

local composer = Library:new( {
	name = "composer",
	publisherId = "org.lumora",
	version = 2,
} )

composer.stage = display.newGroup()
composer._currentModule = nil
composer._currentScene = nil
composer._previousScene = nil
composer._currentOverlayScene = nil
composer._touchOverlay = nil
composer._modalRect = nil
composer.loadedSceneModules = {}
composer.loadedScenes = {}
composer.variables = {}
composer.recycleOnLowMemory = true
composer.recycleOnSceneChange = false
composer.isDebug = false
composer.debugPrefix = "COMPOSER: "

local function debugPrint( message )
	if composer.isDebug then
		print( composer.debugPrefix )
		print( message )
		print( "" )
	end
end

-------------------------------------------------------------------------------------------
-- Effects. Each has a `from` part for the outgoing view and a `to` part for the incoming one,
-- with start and finish values and an easing.
local W, H = display.contentWidth, display.contentHeight
local linear, outQuad = easing.linear, easing.outQuad

local function part( start, finish, ease )
	return { start = start or {}, finish = finish or {}, transition = ease or linear }
end

local function zoom( x, y, scale, fade, rotate )
	local fromStart, fromFinish = {}, { x = x, y = y, xScale = scale, yScale = scale }
	local toStart, toFinish = { xScale = scale, yScale = scale, x = x, y = y }, { xScale = 1, yScale = 1, x = 0, y = 0 }
	if fade then
		fromStart.alpha, fromFinish.alpha, toStart.alpha, toFinish.alpha = 1, 0, 0, 1
	end
	if rotate then
		fromStart.rotation, fromFinish.rotation, toStart.rotation, toFinish.rotation = 0, -360, -360, 0
	end
	return { from = part( fromStart, fromFinish ), to = part( toStart, toFinish ), hideOnOut = true }
end

local function flip( fade )
	local e = {
		from = part( {}, { x = W / 2, xScale = 0.001 } ),
		to = part( { xScale = 0.001, x = W / 2 }, { xScale = 1, x = 0 } ),
	}
	if fade then
		e.from.start.alpha, e.from.finish.alpha, e.to.start.alpha, e.to.finish.alpha = 1, 0, 0, 1
	end
	return e
end

local function slide( fromFinish, toStart, toFinish )
	return {
		from = part( { x = 0, y = 0 }, fromFinish, outQuad ),
		to = part( toStart, toFinish, outQuad ),
		concurrent = true,
		sceneAbove = true,
	}
end

composer.effectList = {
	fade = { from = part( { alpha = 1 }, { alpha = 0 } ), to = part( { alpha = 0 }, { alpha = 1 } ) },
	crossFade = { from = part( { alpha = 1 }, { alpha = 0 } ), to = part( { alpha = 0 }, { alpha = 1 } ), concurrent = true },
	zoomOutIn = zoom( W / 2, H / 2, 0.001, false, false ),
	zoomOutInFade = zoom( W / 2, H / 2, 0.001, true, false ),
	zoomInOut = zoom( -W / 2, -H / 2, 2, false, false ),
	zoomInOutFade = zoom( -W / 2, -H / 2, 2, true, false ),
	zoomOutInRotate = zoom( W / 2, H / 2, 0.001, false, true ),
	zoomOutInFadeRotate = zoom( W / 2, H / 2, 0.001, true, true ),
	zoomInOutRotate = zoom( -W / 2, -H / 2, 2, false, true ),
	zoomInOutFadeRotate = zoom( -W / 2, -H / 2, 2, true, true ),
	flip = flip( false ),
	flipFadeOutIn = flip( true ),
	fromRight = slide( { x = 0, y = 0 }, { x = W, y = 0 }, { x = 0, y = 0 } ),
	fromLeft = slide( { x = 0, y = 0 }, { x = -W }, { x = 0 } ),
	fromTop = slide( { x = 0, y = 0 }, { y = -H }, { y = 0 } ),
	fromBottom = slide( { x = 0, y = 0 }, { y = H }, { y = 0 } ),
	slideLeft = slide( { x = -W }, { x = W }, { x = 0 } ),
	slideRight = slide( { x = W }, { x = -W }, { x = 0 } ),
	slideDown = slide( { y = H }, { y = -H }, { y = 0 } ),
	slideUp = slide( { y = -H }, { y = H }, { y = 0 } ),
}

local PROPERTIES = { "x", "y", "alpha", "xScale", "yScale", "rotation" }
local INCOMING_DEFAULTS = { x = 0, y = 0, alpha = 1, xScale = 1, yScale = 1, rotation = 0 }

-- Sets a view's start values from an effect part. The incoming view takes defaults for
-- missing values; the outgoing one keeps where it is.
local function applyStart( view, p, withDefaults )
	for _, key in ipairs( PROPERTIES ) do
		local v = p.start[key]
		if v == nil and withDefaults then
			v = INCOMING_DEFAULTS[key]
		end
		if v ~= nil then
			view[key] = v
		end
	end
end

local function animate( view, p, time, delay, onComplete )
	local params = { time = time, delay = delay, transition = p.transition, generatedBy = "composer", onComplete = onComplete }
	for _, key in ipairs( PROPERTIES ) do
		if p.finish[key] ~= nil then
			params[key] = p.finish[key]
		end
	end
	return transition.to( view, params )
end

-------------------------------------------------------------------------------------------
-- Touch blocking while a change runs.
local function swallow()
	return true
end

local function touchOverlay( blocking )
	local overlay = composer._touchOverlay
	if not overlay then
		if not blocking then
			return
		end
		overlay = display.newRect( composer.stage, W / 2, H / 2, W, H )
		overlay.isVisible = false
		overlay:addEventListener( "touch", swallow )
		overlay:addEventListener( "tap", swallow )
		composer._touchOverlay = overlay
	end
	overlay.isHitTestable = blocking
	if blocking then
		overlay:toFront()
	end
end

-------------------------------------------------------------------------------------------
-- History.
local function removeFromHistory( name )
	local history = composer.loadedSceneModules
	for i = #history, 1, -1 do
		if history[i] == name then
			table.remove( history, i )
		end
	end
end

local function addToHistory( name )
	removeFromHistory( name )
	local history = composer.loadedSceneModules
	history[#history + 1] = name
end

-------------------------------------------------------------------------------------------
-- Scenes.
local function sceneFileExists( fileName )
	if not fileName or not system.pathForFile then
		return false
	end
	local path = system.pathForFile( fileName, system.ResourceDirectory )
	if not path then
		return false
	end
	local f = io.open( path, "r" )
	if f then
		f:close()
		return true
	end
	return false
end

function composer.newScene( name )
	local Scene = require( "composer_scene" )
	local scene = Scene.new()
	if name and not composer.loadedScenes[name] then
		composer.loadedScenes[name] = scene
		scene:setComposerSceneName( string.gsub( name, "%.", "/" ) .. ".qxscene" )
	end
	return scene
end

local function requireScene( name )
	local ok, result = pcall( require, name )
	if not ok then
		debugPrint( "Cannot transition to scene: " .. tostring( name ) .. ". There is either an error in the scene module, or you are attempting to go to a scene that does not exist. If you called composer.removeScene() on a scene that is NOT represented by a module, the scene must be re-created before transitioning back to it." )
		error( result, 0 )
	end
	if type( result ) ~= "table" then
		error( "Attempting to load scene from invalid scene module (" .. tostring( name ) .. ".lua). Did you forget to return the scene object at the end of the scene module? (e.g. 'return scene')", 0 )
	end
	composer.loadedScenes[name] = result
	return result
end

local function sceneFor( name )
	return composer.loadedScenes[name] or requireScene( name )
end

-- Makes the scene's view when it has none, loading its scene file and sending "create".
local function prepareScene( scene, params, extra )
	if scene.view then
		return false
	end
	scene.view = display.newGroup()
	local fileName = scene:getComposerSceneName()
	if fileName and sceneFileExists( fileName ) then
		scene:load( fileName )
	end
	local event = { name = "create", params = params }
	for k, v in pairs( extra or {} ) do event[k] = v end
	scene:dispatchEvent( event )
	return true
end

local function send( scene, name, phase, params, extra )
	if not scene then return end
	local event = { name = name, phase = phase, params = params }
	for k, v in pairs( extra or {} ) do event[k] = v end
	scene:dispatchEvent( event )
end

-------------------------------------------------------------------------------------------
-- Argument forms shared by the entry points: a colon call passes composer first, and a
-- boolean may stand before the name.
local function stripCall( ... )
	local args = { ... }
	local n = select( "#", ... )
	local first = 1
	if args[first] == composer then
		debugPrint( "WARNING: You should use dot-syntax when calling composer functions. For example, composer.gotoScene() instead of composer:gotoScene()." )
		first = first + 1
	end
	if type( args[first] ) == "boolean" then
		first = first + 1
	end
	return unpack( args, first, n )
end

-- A scene's name is the name of its module: a string, or a number (which require takes as
-- one). Anything else raises at the line that called the entry point, before anything changes.
local function checkSceneName( name, caller )
	local kind = type( name )
	if kind ~= "string" and kind ~= "number" then
		error( caller .. " takes a scene name as its first argument (got " .. kind .. ")", 3 )
	end
end

local function gotoCurrentScene( name, options )
	local scene = sceneFor( name )
	if options.recreate then
		composer.removeScene( name, true )
	end
	local params = options.params
	local steps = {
		function() send( scene, "hide", "will" ) end,
		function() send( scene, "hide", "did" ) end,
	}
	if not scene.view then
		steps[#steps + 1] = function()
			prepareScene( scene, params )
			composer.stage:insert( scene.view )
			composer._currentScene = scene.view
		end
	end
	steps[#steps + 1] = function() send( scene, "show", "will", params ) end
	steps[#steps + 1] = function() send( scene, "show", "did", params ) end

	local i = 0
	local function nextStep()
		i = i + 1
		steps[i]()
		if i < #steps then
			timer.performWithDelay( 1, nextStep )
		end
	end
	timer.performWithDelay( 1, nextStep )
end

-- The scene change in progress, from the call of gotoScene until its incoming animation
-- completes (nil when none): its scenes and views, its tweens and whether the incoming scene
-- was sent "show" "will". A later gotoScene takes over from it (interruptChange).
composer._change = nil

-- Stops the running change for a newer one: its tweens are cancelled, its outgoing scene
-- finishes hiding at once, and its completion never runs, so its incoming scene is neither
-- shown nor pushed to the history by it. Answers the change (nil when none was running).
local function interruptChange()
	local change = composer._change
	if not change then
		return nil
	end
	composer._change = nil
	for _, tween in ipairs( change.tweens ) do
		transition.cancel( tween )
	end
	if change.oldView and change.oldView ~= change.view then
		change.oldView.isVisible = false
	end
	if change.oldScene and change.oldScene ~= change.scene then
		send( change.oldScene, "hide", "did" )
	end
	if not change.showing then
		change.view.isVisible = false
	end
	return change
end

-- Puts a scene on screen at once with its end values and its remaining "show" events (used
-- when a change that would have shown it cannot go on).
local function showAtOnce( scene, view, name, params )
	view.isVisible = true
	for key, value in pairs( INCOMING_DEFAULTS ) do
		view[key] = value
	end
	send( scene, "show", "will", params )
	addToHistory( name )
	send( scene, "show", "did", params )
end

function composer.gotoScene( ... )
	local name, options, time = stripCall( ... )
	checkSceneName( name, "composer.gotoScene" )
	if type( options ) == "string" then
		options = { effect = options, time = time }
	end
	options = options or {}

	composer.hideOverlay()

	local effectName = options.effect
	local effect = effectName and composer.effectList[effectName]
	local duration = tonumber( options.time )
	if not effect then
		effect = composer.effectList.crossFade
		duration = 0
	end
	duration = duration or 500
	local params = options.params

	local running = composer._change
	if running and running.name == name then
		-- That scene is already on its way in.
		return
	end
	if not running and name == composer._currentModule and composer._currentScene then
		return gotoCurrentScene( name, options )
	end

	-- The module loads before anything changes: one that fails leaves the composer as it was.
	local scene = sceneFor( name )

	local interrupted = interruptChange()
	local stage = composer.stage
	local oldName = composer._currentModule
	local oldScene = oldName and composer.loadedScenes[oldName]
	local oldView = composer._currentScene
	if interrupted and not interrupted.showing then
		-- The interrupted change's scene never came on screen: it is not hidden again.
		oldScene, oldView = nil, nil
	end

	local before = { module = oldName, view = composer._currentScene, previous = composer._previousScene, frameListeners = {} }
	if oldName then
		composer._previousScene = oldName
		if oldView then
			for i = oldView.numChildren or 0, 1, -1 do
				local child = oldView[i]
				if child and child.enterFrame and Runtime:removeEventListener( "enterFrame", child ) then
					before.frameListeners[#before.frameListeners + 1] = child
				end
			end
		end
		send( oldScene, "hide", "will" )
	end
	composer._currentModule = name
	if oldView and ( oldView.numChildren or 0 ) > 0 then
		stage:insert( oldView )
	end

	touchOverlay( true )

	local hadView = scene.view ~= nil
	local prepared, err = pcall( prepareScene, scene, params )
	if not prepared then
		-- A scene whose creation raised: everything goes back as it was and the error goes
		-- to the caller.
		if not hadView and scene.view then
			display.remove( scene.view )
			scene.view = nil
		end
		composer._currentModule = before.module
		composer._currentScene = before.view
		composer._previousScene = before.previous
		for _, child in ipairs( before.frameListeners ) do
			Runtime:addEventListener( "enterFrame", child )
		end
		touchOverlay( false )
		if interrupted then
			-- The change this call took over from cannot be resumed: its scene is shown at once.
			showAtOnce( interrupted.scene, interrupted.view, interrupted.name, interrupted.params )
		elseif oldScene then
			send( oldScene, "show", "will" )
			send( oldScene, "show", "did" )
		end
		error( err, 0 )
	end
	local newView = scene.view
	composer._currentScene = newView

	stage:insert( newView )
	if not effect.sceneAbove then
		newView:toBack()
	end
	touchOverlay( true )
	newView.isVisible = false
	applyStart( newView, effect.to, true )

	local change = { name = name, scene = scene, view = newView, params = params,
		oldScene = oldScene, oldView = oldView, tweens = {}, showing = false }
	composer._change = change

	local function completed()
		if composer._change ~= change then
			return
		end
		composer._change = nil
		touchOverlay( false )
		if oldView and oldView ~= newView then
			oldView.isVisible = false
		end
		send( oldScene, "hide", "did" )
		addToHistory( name )
		send( scene, "show", "did", params )
		if composer.recycleOnSceneChange then
			composer.removeHidden()
		end
	end

	local function incoming()
		if composer._change ~= change then
			return
		end
		change.showing = true
		send( scene, "show", "will", params )
		if composer._change ~= change then
			return -- a listener started another change
		end
		if effect.hideOnOut and oldView then
			oldView.isVisible = false
		end
		newView.isVisible = true
		change.tweens[#change.tweens + 1] = animate( newView, effect.to, duration, nil, completed )
	end

	if oldView and oldView ~= newView then
		change.tweens[#change.tweens + 1] = animate( oldView, effect.from, duration, 1, ( not effect.concurrent ) and incoming or nil )
		if effect.concurrent then
			incoming()
		end
	else
		incoming()
	end
end

-------------------------------------------------------------------------------------------
-- Overlays.
local function overlayExtra( scene )
	return { sceneName = scene.name, parent = composer._currentModule and composer.loadedScenes[composer._currentModule] or nil }
end

function composer.showOverlay( ... )
	local name, options = stripCall( ... )
	checkSceneName( name, "composer.showOverlay" )
	options = options or {}
	composer.hideOverlay()
	touchOverlay( true )

	local scene = sceneFor( name )
	scene.name = name
	local extra = overlayExtra( scene )
	prepareScene( scene, options.params, { sceneName = name } )
	composer._currentOverlayScene = scene
	send( scene, "show", "will", options.params, extra )

	local view = scene.view
	local effect = options.effect and composer.effectList[options.effect]
	if effect then
		applyStart( view, effect.to, true )
		view.isVisible = true
		animate( view, effect.to, tonumber( options.time ) or 500, nil, function()
			send( scene, "show", "did", options.params, extra )
			touchOverlay( false )
		end )
	else
		touchOverlay( false )
		view.isVisible = true
		view.x, view.y = 0, 0
		send( scene, "show", "did", options.params, extra )
	end

	if options.isModal then
		local rect = display.newRect( composer.stage, display.contentCenterX, display.contentCenterY,
			display.actualContentWidth * 1.25, display.actualContentHeight * 1.25 )
		rect.isVisible = false
		rect.isHitTestable = true
		rect:addEventListener( "touch", swallow )
		rect:addEventListener( "tap", swallow )
		composer._modalRect = rect
	end
	composer.stage:insert( view )
end

function composer.hideOverlay( ... )
	local args = { stripCall( ... ) }
	local recycleOnly, effectName, time = args[1], args[2], args[3]
	if type( recycleOnly ) == "string" then
		effectName, time, recycleOnly = recycleOnly, effectName, nil
	end
	local scene = composer._currentOverlayScene
	if not scene then
		return
	end
	composer._currentOverlayScene = nil
	local name = scene.name
	local extra = overlayExtra( scene )
	send( scene, "hide", "will", nil, extra )

	local function finish()
		if composer._modalRect then
			display.remove( composer._modalRect )
			composer._modalRect = nil
		end
		send( scene, "hide", "did", nil, extra )
		local inHistory = false
		for _, n in ipairs( composer.loadedSceneModules ) do
			if n == name then inHistory = true end
		end
		composer.removeScene( name, ( inHistory or recycleOnly ) and true or false )
		touchOverlay( false )
	end

	local effect = effectName and composer.effectList[effectName]
	if effect and scene.view then
		applyStart( scene.view, effect.from, true )
		animate( scene.view, effect.from, tonumber( time ) or 500, nil, finish )
	else
		finish()
	end
end

-------------------------------------------------------------------------------------------
function composer.loadScene( ... )
	local first = ...
	if first == composer then
		error( "You must use a dot (instead of a colon) when calling composer.loadScene()", 2 )
	end
	local name, doNotLoadView, params = ...
	checkSceneName( name, "composer.loadScene" )
	if doNotLoadView ~= nil and type( doNotLoadView ) ~= "boolean" then
		params = doNotLoadView
		doNotLoadView = false
	end
	local scene = sceneFor( name )
	if not doNotLoadView then
		if prepareScene( scene, params ) then
			addToHistory( name )
		end
		scene.view.isVisible = false
		composer.stage:insert( scene.view )
		scene.view:toBack()
	end
	return scene
end

function composer.removeScene( name, shouldRecycle )
	local scene = composer.loadedScenes[name]
	if not scene then
		debugPrint( tostring( name ) .. "'s was not removed because it does not exist. Use composer.loadScene() or composer.gotoScene()." )
		return
	end
	if scene.view then
		scene:dispatchEvent( { name = "destroy" } )
		display.remove( scene.view )
		if composer._currentScene == scene.view then
			composer._currentScene = nil
		end
		scene.view = nil
	else
		debugPrint( tostring( name ) .. "'s view was not purged because it's view (display group) does not exist. This means it has already been purged or the view was never created." )
	end
	if not shouldRecycle then
		removeFromHistory( name )
		composer.loadedScenes[name] = nil
		package.loaded[name] = nil
	end
end

function composer.removeHidden( shouldRecycle )
	composer.hideOverlay()
	local history = {}
	for i, n in ipairs( composer.loadedSceneModules ) do history[i] = n end
	local count = 0
	for i = #history, 1, -1 do
		local name = history[i]
		if name ~= composer._currentModule then
			composer.removeScene( name, shouldRecycle )
			count = count + 1
		end
	end
	if count > 0 then
		debugPrint( "A total of [" .. count .. "] scene(s) have been removed." )
	else
		debugPrint( "No scenes were removed." )
	end
end

function composer.getSceneName( which )
	if which == "current" then
		return composer._currentModule
	elseif which == "previous" then
		return composer._previousScene
	elseif which == "overlay" then
		return composer._currentOverlayScene and composer._currentOverlayScene.name
	end
	return nil
end

function composer.getScene( name )
	name = name or composer._currentModule
	local scene = name and composer.loadedScenes[name]
	if not scene and name then
		debugPrint( "getScene: The specified scene, " .. tostring( name ) .. ", does not exist." )
	end
	return scene
end

function composer.setVariable( key, value )
	if key ~= nil and value ~= nil then
		composer.variables[key] = value
	end
end

function composer.getVariable( key )
	if key == nil then
		return nil
	end
	return composer.variables[key]
end

-------------------------------------------------------------------------------------------
-- Deprecated forms.
function composer.purgeScene( name )
	print( "WARNING: composer.purgeScene() is deprecated. This now calls through to composer.removeScene( true ) instead." )
	return composer.removeScene( name, true )
end

function composer.purgeAll()
	print( "WARNING: composer.purgeAll() is deprecated. This now calls through to composer.removeHidden( true ) instead." )
	return composer.removeHidden( true )
end

function composer.removeAll()
	print( "WARNING: composer.removeAll() is deprecated. This now calls through to composer.removeHidden( false ) instead." )
	return composer.removeHidden( false )
end

function composer.getPrevious()
	print( 'WARNING: composer.getPrevious() is deprecated. This now calls through to composer.getSceneName( "previous" ) instead.' )
	return composer.getSceneName( "previous" )
end

function composer.getCurrentSceneName()
	print( 'WARNING: composer.getCurrentSceneName() is deprecated. This now calls through to composer.getSceneName( "current" ) instead.' )
	return composer.getSceneName( "current" )
end

function composer.printMemUsage()
	print( "WARNING: composer.printMemUsage() has been removed." )
end

-------------------------------------------------------------------------------------------
-- Low memory: free the oldest hidden scene.
Runtime:addEventListener( "memoryWarning", function()
	local history = composer.loadedSceneModules
	if composer.recycleOnLowMemory then
		local oldest = history[1]
		if oldest and oldest ~= composer._currentModule and #history > 2 then
			debugPrint( "Auto-purging scene: " .. oldest .. " due to low memory. If you want to disable auto-purging on low memory, set composer.recycleOnLowMemory to false." )
			composer.removeScene( oldest, true )
		end
	elseif not composer.recycleOnSceneChange then
		debugPrint( "Low memory warning received (auto-purging is disabled). You should manually purge un-needed scenes at this time." )
	end
end )

return composer
