-- Tweens of numeric properties of display objects (or any table) over the engine clock.
local Library = require( "LumoraLibrary" )

local transition = Library:new( {
	name = "transition",
	publisherId = "org.lumora",
	version = 2,
} )

transition._transitionTable = {}
transition._enterFrameTweens = transition._transitionTable
transition._sequenceTable = {}
transition._prevSuspendTime = 0
transition._hasEventListener = false
transition.debugEnabled = false
transition.ignoreEmptyReference = false

local function set( ... )
	local t = {}
	for _, k in ipairs( { ... } ) do t[k] = true end
	return t
end

transition._reservedProperties = set( "time", "delay", "delta", "iterations", "tag", "transition",
	"onComplete", "onPause", "onResume", "onCancel", "onRepeat", "onStart", "generatedBy" )

local PREFIX = "Transition 2.0: "

local function debugError( message )
	if transition.debugEnabled then
		error( PREFIX .. message, 3 )
	end
end

local function callback( tween, field, name )
	local cb = tween[field]
	if cb then
		Runtime.callListener( cb, name, tween._target )
	end
end

local function keepCallback( params, name )
	local cb = params[name]
	local t = type( cb )
	if t == "function" or ( t == "table" and type( cb[name] ) == "function" ) then
		return cb
	end
	return nil
end

local function copy( t )
	local c = {}
	for k, v in pairs( t ) do c[k] = v end
	return c
end

-- Whether a number is NaN or infinite.
local function nonFinite( value )
	return type( value ) == "number" and ( value ~= value or value == math.huge or value == -math.huge )
end

-- Prints the error for the first NaN or infinite value among the time, the delay and the
-- properties of params (keys that reserved does not name), and answers whether there was one:
-- such a transition is ended before it starts. The earlier module uses it too.
function transition._refuseNonFinite( params, reserved )
	local what, value
	if nonFinite( params.time ) then
		what, value = "time", params.time
	elseif nonFinite( params.delay ) then
		what, value = "delay", params.delay
	else
		for key, v in pairs( params ) do
			if not reserved[key] and nonFinite( v ) then
				what, value = "property " .. tostring( key ), v
				break
			end
		end
	end
	if what == nil then
		return false
	end
	local shown = value ~= value and "NaN" or ( value > 0 and "inf" or "-inf" )
	print( "ERROR: Invalid number argument provided. Attempt to set " .. what .. " to " .. shown .. "." )
	return true
end

-- Arguments of the wrong type are refused the same way, with the error naming the parameter
-- and the type it was given.
local function refuseType( what, value, expected )
	print( "ERROR: Invalid argument provided. Attempt to set " .. what .. " to a " .. type( value ) .. " value ("
		.. expected .. " expected)." )
	return true
end

local function callable( value )
	if type( value ) == "function" then
		return true
	end
	local meta = getmetatable( value )
	return type( meta ) == "table" and meta.__call ~= nil
end

-- Prints the error for the first of time, delay, iterations and the easing that is not of its
-- type and answers whether there was one. nil and false are the defaults.
local numberParams = { "time", "delay", "iterations" }
local function refuseWrongType( params )
	for _, name in ipairs( numberParams ) do
		local value = params[name]
		if value and type( value ) ~= "number" then
			return refuseType( name, value, "a number" )
		end
	end
	local ease = params.transition
	if ease and not callable( ease ) then
		return refuseType( "transition", ease, "an easing function" )
	end
	return false
end

-- Whether a transition with these params is ended before it starts (the error is printed).
local function refuseParams( params )
	return refuseWrongType( params ) or transition._refuseNonFinite( params, transition._reservedProperties )
end

-- Prints the error for the first property of params the target has (its value is neither nil
-- nor false) whose value there or in params is not a number, and answers whether there was
-- one. Strings that read as numbers are taken, as the easing arithmetic takes them.
local function refuseProperties( target, params )
	for key, value in pairs( params ) do
		if not transition._reservedProperties[key] then
			local current = target[key]
			if current ~= nil and current ~= false then
				if tonumber( value ) == nil then
					return refuseType( "property " .. tostring( key ), value, "a number" )
				elseif tonumber( current ) == nil then
					print( "ERROR: Invalid argument provided. Property " .. tostring( key ) .. " of the object is a "
						.. type( current ) .. " value (a number expected)." )
					return true
				end
			end
		end
	end
	return false
end

-- A start cut short by an onStart that raised keeps its parameters in _startParams and is done
-- again in the next frame step (onStart runs only once). A property that cannot be animated
-- ends the tween here, before its onStart: answers false then.
function transition._initTween( tween, params )
	if not tween._startParams and refuseProperties( tween._target, params ) then
		tween._finished = true
		return false
	end
	tween._startParams = params
	if tween._onStart then
		local cb = tween._onStart
		tween._onStart = nil
		Runtime.callListener( cb, "onStart", tween._target )
	end
	local target = tween._target
	local keysStart, keysFinish = {}, {}
	for key, value in pairs( params ) do
		if not transition._reservedProperties[key] then
			local start = target[key]
			if start ~= nil and start ~= false then
				keysStart[key] = start
				if params.delta then
					keysFinish[key] = start + value
				else
					keysFinish[key] = value
				end
			end
		end
	end
	tween._keysStart = keysStart
	tween._keysFinish = keysFinish
	tween._startParams = nil
	return true
end

function transition._addTween( tween )
	local list = transition._transitionTable
	if #list == 0 and not transition._hasEventListener then
		Runtime:addEventListener( "enterFrame", transition )
		transition._hasEventListener = true
	end
	tween._instantiatedByTransLib = true
	list[#list + 1] = tween
end

-- Arguments of the wrong type raise at the line of the call, before anything changes, naming
-- the function, the argument and the type it got: a target is a display object (or any table),
-- params a table, times numbers, a direction or mode a string. nil keeps its meaning (no
-- transition, or the default) unless the argument is required. The earlier module uses it too.
local argumentKinds = {
	object = { text = "a display object", accepts = { table = true, userdata = true } },
	requiredObject = { text = "a display object", accepts = { table = true, userdata = true }, required = true },
	params = { text = "a table of parameters", accepts = { table = true } },
	number = { text = "a number", accepts = { number = true } },
	string = { text = "a string", accepts = { string = true } },
}
local ordinals = { "first", "second", "third", "fourth", "fifth" }

function transition._checkArguments( name, kinds, ... )
	for i = 1, #kinds do
		local value = select( i, ... )
		local kind = argumentKinds[kinds[i]]
		if ( value ~= nil or kind.required ) and not kind.accepts[type( value )] then
			error( name .. " takes " .. kind.text .. " as its " .. ordinals[i] .. " argument (got " .. type( value ) .. ")", 3 )
		end
	end
end
local checkArguments = transition._checkArguments
local targetAndParams = { "object", "params" }

-- The handle of a transition refused before it starts: the object is left as it is and no
-- callback runs.
local function ended( target )
	return { _target = target, _finished = true, _instantiatedByTransLib = true }
end

function transition.to( target, params )
	checkArguments( "transition.to", targetAndParams, target, params )
	if target == nil then
		debugError( " you have to pass a display object to a transition.to call." )
		return nil
	end
	if params == nil then
		debugError( " you have to pass a params table to a transition.to call." )
		return nil
	end

	if refuseParams( params ) then
		return ended( target )
	end

	local tween = {
		_target = target,
		_timeStart = system.getTimer(),
		_duration = params.time or 500,
		iterations = params.iterations or 1,
		tag = params.tag or "",
		_transition = params.transition or easing.linear,
		_onStart = keepCallback( params, "onStart" ),
		_onComplete = keepCallback( params, "onComplete" ),
		_onPause = keepCallback( params, "onPause" ),
		_onResume = keepCallback( params, "onResume" ),
		_onCancel = keepCallback( params, "onCancel" ),
		_onRepeat = keepCallback( params, "onRepeat" ),
		_generatedByComposer = ( params.generatedBy == "composer" ) or nil,
	}
	if params.delay and params.delay ~= 0 then
		tween._delay = params.delay
		tween._delayParams = copy( params )
	elseif not transition._initTween( tween, params ) then
		tween._instantiatedByTransLib = true
		return tween
	end
	transition._addTween( tween )
	return tween
end

function transition.from( target, params )
	checkArguments( "transition.from", targetAndParams, target, params )
	if target == nil then
		debugError( " you have to pass a display object to a transition.from call." )
		return nil
	end
	if params == nil then
		debugError( " you have to pass a params table to a transition.from call." )
		return nil
	end
	if refuseParams( params ) or refuseProperties( target, params ) then
		return ended( target ) -- before the object takes the values
	end
	local newParams = {}
	for key, value in pairs( params ) do
		local current = target[key]
		if not transition._reservedProperties[key] and current ~= nil and current ~= false then
			if params.delta then
				newParams[key] = -value
				target[key] = current + value
			else
				newParams[key] = current
				target[key] = value
			end
		else
			newParams[key] = value
		end
	end
	return transition.to( target, newParams )
end

function transition.loop( target, params )
	checkArguments( "transition.loop", targetAndParams, target, params )
	local tween = transition.to( target, params )
	if tween then
		tween._isLoop = true
	end
	return tween
end

-- Applies mark to every tween that `what` names, then runs the pause/resume/cancel callbacks
-- that became due.
local function control( what, mark, all )
	local list = transition._transitionTable

	local kind = type( what )
	if what == nil then
		if all or not transition.ignoreEmptyReference then
			for _, tween in ipairs( list ) do
				if not tween._generatedByComposer then mark( tween ) end
			end
		end
	elseif kind == "table" and what._instantiatedByTransLib then
		mark( what )
	elseif kind == "table" then
		for _, tween in ipairs( list ) do
			if tween._target == what and not tween._generatedByComposer then mark( tween ) end
		end
	elseif kind == "string" then
		for _, tween in ipairs( list ) do
			if tween.tag == what and not tween._generatedByComposer then mark( tween ) end
		end
	end

	-- The callbacks that became due are all marked first and then called: one that raises does
	-- not keep the others from running, and the first error is raised again afterwards.
	local due = {}
	for _, tween in ipairs( list ) do
		if tween._onPause and tween._paused and not tween._cancelled and not tween._pauseTriggered then
			tween._pauseTriggered = true
			tween._resumeTriggered = false
			due[#due + 1] = { tween, "_onPause", "onPause" }
		end
		if tween._onResume and tween._resume and not tween._cancelled and not tween._resumeTriggered then
			tween._resumeTriggered = true
			tween._pauseTriggered = false
			due[#due + 1] = { tween, "_onResume", "onResume" }
		end
		if tween._onCancel and tween._cancelled and not tween._cancelTriggered then
			tween._cancelTriggered = true
			due[#due + 1] = { tween, "_onCancel", "onCancel" }
		end
	end
	local failure
	for _, entry in ipairs( due ) do
		local ok, err = pcall( callback, entry[1], entry[2], entry[3] )
		if not ok and failure == nil then
			failure = err
		end
	end
	if failure ~= nil then
		error( failure, 0 )
	end
end

-- A tween that has completed is over: it can no longer be paused, resumed or cancelled.
local function markPause( t ) if not t._finished then t._paused = true; t._resume = false end end
local function markResume( t ) if not t._finished then t._resume = true; t._paused = false end end
local function markCancel( t ) if not t._finished then t._cancelled = true end end

function transition.pause( what ) control( what, markPause, false ) end
function transition.resume( what ) control( what, markResume, false ) end
function transition.cancel( what ) control( what, markCancel, false ) end
function transition.pauseAll() control( nil, markPause, true ) end
function transition.resumeAll() control( nil, markResume, true ) end
function transition.cancelAll() control( nil, markCancel, true ) end

-- The frame step works on the live list in place: a tween that completes is marked finished
-- before its onComplete runs, and finished or cancelled tweens leave the list at the end of a
-- step (or at the start of the next one). A callback that raises therefore leaves the list
-- whole: its error reaches the Runtime's dispatch and is reported as usual, the tweens not yet
-- updated in that frame carry on in the next one, and none is lost.

-- Removes the finished and cancelled tweens from a list, keeping the order of the others;
-- answers how many are left (the earlier module uses it too).
function transition._removeFinished( list )
	local n = 0
	for i = 1, #list do
		local tween = list[i]
		list[i] = nil
		if not ( tween._finished or tween._cancelled ) then
			n = n + 1
			list[n] = tween
		end
	end
	return n
end

local function finish( tween )
	tween._finished = true
	callback( tween, "_onComplete", "onComplete" )
end

function transition:enterFrame( event )
	local active = transition._transitionTable
	transition._enterFrameTweens = active
	local now = event.time

	local i = 1
	while i <= #active do
		local tween = active[i]
		local update = not tween._finished

		if update and tween._paused and not tween._lastPausedTime then
			tween._lastPausedTime = system.getTimer()
		elseif update and tween._resume and tween._lastPausedTime then
			tween._timeStart = tween._timeStart + system.getTimer() - tween._lastPausedTime
			tween._lastPausedTime = nil
			tween._paused = nil
			tween._resume = nil
		end

		if tween._cancelled or tween._paused then
			update = false
		end

		if update and tween._startParams then
			transition._initTween( tween, tween._startParams )
		elseif update and tween._delay then
			if tween._timeStart + tween._delay <= now then
				tween._delay = nil
				tween._timeStart = now
				local params = tween._delayParams
				tween._delayParams = nil
				update = transition._initTween( tween, params )
			else
				update = false
			end
		end

		if update then
			local duration = tween._duration
			local elapsed = now - tween._timeStart
			if elapsed < 0 then elapsed = 0 end
			local target = tween._target
			local ease = tween._transition

			if elapsed < duration then
				if tween._isLoop then
					elapsed = elapsed * 2
					if elapsed > duration then
						elapsed = 2 * duration - elapsed
					end
				end
				for key, start in pairs( tween._keysStart ) do
					target[key] = ease( elapsed, duration, start, tween._keysFinish[key] - start )
				end
			else
				if tween._isLoop or ease == easing.continuousLoop then
					if tween.iterations == 1 then
						for key, start in pairs( tween._keysStart ) do target[key] = start end
					end
				else
					for key, finishValue in pairs( tween._keysFinish ) do target[key] = finishValue end
				end
				if tween.iterations == 1 then
					finish( tween )
				else
					if tween.iterations > 0 then
						tween.iterations = tween.iterations - 1
					end
					tween._timeStart = tween._timeStart + duration
					callback( tween, "_onRepeat", "onRepeat" )
				end
			end
		end
		i = i + 1
	end

	if transition._removeFinished( active ) == 0 then
		Runtime:removeEventListener( "enterFrame", transition )
		transition._hasEventListener = false
	end
end

-- Sequences -------------------------------------------------------------------------------

function transition.newSequence( object, params )
	checkArguments( "transition.newSequence", targetAndParams, object, params )
	if object == nil then
		debugError( " you have to pass a target object to a transition.createSequence call." )
		return
	end
	if params == nil then
		debugError( " you have to pass a params table to a transition.createSequence call." )
		return
	end
	if params.name == nil then
		debugError( " you have to pass a name in the params table to a transition.createSequence call." )
		return
	end
	if type( params.transitions ) ~= "table" then
		debugError( " you have to pass a table of transitions in the params table to a transition.createSequence call." )
		return
	end
	local list = params.transitions
	local offsets = {}
	for i, t in ipairs( list ) do
		local offset = t.delay or 0
		for j = 1, i - 1 do
			local prev = list[j]
			offset = offset + ( prev.delay or 0 )
			if prev.mode ~= "withPrevious" then
				offset = offset + ( prev.time or 500 )
			end
		end
		if t.mode == "withPrevious" and i > 1 then
			offset = offset - ( list[i - 1].time or 500 ) - ( list[i - 1].delay or 0 )
		end
		offsets[i] = offset
	end
	for i, t in ipairs( list ) do
		t.delay = offsets[i]
	end
	transition._sequenceTable[params.name] = { transitions = list, object = object }
end

function transition.runSequence( name )
	if name == nil then
		debugError( " you have to pass a sequence name to a transition.runSequence call." )
	end
	local sequence = name ~= nil and transition._sequenceTable[name]
	if not sequence then
		if transition.debugEnabled then
			error( PREFIX .. " the sequence name passed to the transition.runSequence call does not exist.", 2 )
		end
		error( "transition.runSequence: no sequence named " .. tostring( name ), 2 )
	end
	for _, params in ipairs( sequence.transitions ) do
		params.mode = nil
		transition.to( sequence.object, params )
	end
end

-- Convenience forms -----------------------------------------------------------------------

local function baseParams( params )
	return {
		time = params.time or 500,
		delay = params.delay or 0,
		transition = params.transition or easing.linear,
		tag = params.tag,
		iterations = params.iterations,
		onStart = params.onStart, onComplete = params.onComplete, onPause = params.onPause,
		onResume = params.onResume, onCancel = params.onCancel, onRepeat = params.onRepeat,
	}
end

local function convenience( name, build )
	local qualified = "transition." .. name
	transition[name] = function( target, params )
		checkArguments( qualified, targetAndParams, target, params )
		if target == nil then
			debugError( " you have to pass a target object to a transition." .. name .. " call." )
			return nil
		end
		params = params or {}
		local p = baseParams( params )
		build( p, target, params )
		return transition.to( target, p )
	end
end

-- The forms that compute from the game's values leave one that is not a number as it is, for
-- transition.to to refuse.
local function half( time )
	if type( time ) == "number" then
		return time * 0.5
	end
	return time
end

local function by( current, delta )
	if tonumber( current ) and tonumber( delta ) then
		return current + delta
	end
	return delta
end

convenience( "blink", function( p, target, params )
	p.time = half( params.time or 500 )
	p.transition = easing.continuousLoop
	p.iterations = -1
	p.alpha = 0
end )
convenience( "moveTo", function( p, target, params )
	p.x, p.y, p.xScale, p.yScale, p.alpha = params.x, params.y, params.xScale, params.yScale, params.alpha
end )
convenience( "moveBy", function( p, target, params )
	p.x = by( target.x, params.x )
	p.y = by( target.y, params.y )
	p.xScale, p.yScale, p.alpha = params.xScale, params.yScale, params.alpha
end )
convenience( "scaleTo", function( p, target, params )
	p.xScale, p.yScale, p.x, p.y, p.alpha = params.xScale, params.yScale, params.x, params.y, params.alpha
end )
convenience( "scaleBy", function( p, target, params )
	p.xScale = by( target.xScale, params.xScale )
	p.yScale = by( target.yScale, params.yScale )
	p.x, p.y, p.alpha = params.x, params.y, params.alpha
end )
convenience( "fadeIn", function( p, target, params )
	p.alpha = 1
	p.x, p.y = params.x, params.y
end )
convenience( "fadeOut", function( p, target, params )
	p.alpha = 0
	p.x, p.y = params.x, params.y
end )

local dissolveArguments = { "object", "object", "number", "number" }

function transition.dissolve( source, destination, duration, delay )
	checkArguments( "transition.dissolve", dissolveArguments, source, destination, duration, delay )
	duration = duration or 500
	transition.to( source, {
		alpha = 0, time = duration, delay = delay,
		onStart = function( obj ) obj.alpha = 1 end,
		onComplete = function( obj ) obj.isVisible = false end,
	} )
	transition.to( destination, {
		alpha = 1, time = duration, delay = delay,
		onStart = function( obj ) obj.alpha = 0; obj.isVisible = true end,
	} )
end

-- Suspended time does not count towards running tweens.
Runtime:addEventListener( "system", function( event )
	if event.type == "applicationSuspend" then
		transition._prevSuspendTime = system.getTimer()
	elseif event.type == "applicationResume" then
		local shift = system.getTimer() - transition._prevSuspendTime
		for _, tween in ipairs( transition._transitionTable ) do
			tween._timeStart = tween._timeStart + shift
		end
	end
end )

return transition
