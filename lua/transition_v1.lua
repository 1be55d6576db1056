-- The earlier transition library, required as "transition-v1": tweens without iterations,
-- tags, pausing or looping.
local transitionV2 = require( "transition" )
local removeFinished = transitionV2._removeFinished
local refuseNonFinite = transitionV2._refuseNonFinite
local checkArguments = transitionV2._checkArguments
local targetAndParams = { "object", "params" }

local transition = {
	_activeTweens = {},
	_hasEventListener = false,
}

local nonPropertyKeys = { time = true, transition = true, delay = true, delta = true, onStart = true, onComplete = true }
transition._nonPropertyKeys = nonPropertyKeys

local function callback( cb, name, target )
	if cb then Runtime.callListener( cb, name, target ) end
end

local function initTween( tween, params )
	if tween._onStart then
		local cb = tween._onStart
		tween._onStart = nil
		callback( cb, "onStart", tween._target )
	end
	local target = tween._target
	tween._keysStart, tween._keysFinish = {}, {}
	for key, value in pairs( params ) do
		if not nonPropertyKeys[key] then
			local start = target[key]
			if start ~= nil and start ~= false then
				tween._keysStart[key] = start
				tween._keysFinish[key] = params.delta and ( start + value ) or value
			end
		end
	end
end

function transition.to( target, params )
	checkArguments( "transition.to", targetAndParams, target, params )
	if target == nil or params == nil then
		return nil
	end
	local tween = {
		_target = target,
		_timeStart = system.getTimer(),
		_duration = params.time or 500,
		_transition = params.transition or easing.linear,
		_onStart = params.onStart,
		_onComplete = params.onComplete,
	}
	if refuseNonFinite( params, nonPropertyKeys ) then
		-- Ended before it starts: the object is left as it is and no callback runs.
		tween._finished = true
		return tween
	end
	if type( params.delay ) == "number" then
		tween._delay = params.delay
		local saved = {}
		for k, v in pairs( params ) do saved[k] = v end
		tween._delayParams = saved
	else
		initTween( tween, params )
	end
	if not transition._hasEventListener then
		Runtime:addEventListener( "enterFrame", transition )
		transition._hasEventListener = true
	end
	local list = transition._activeTweens
	list[#list + 1] = tween
	return tween
end

function transition.from( target, params )
	checkArguments( "transition.from", targetAndParams, target, params )
	if target == nil or params == nil then
		return nil
	end
	if refuseNonFinite( params, nonPropertyKeys ) then
		-- Ended before the object takes the values.
		return { _target = target, _finished = true }
	end
	local newParams = {}
	for key, value in pairs( params ) do
		if not nonPropertyKeys[key] then
			newParams[key] = target[key]
			target[key] = value
		else
			newParams[key] = value
		end
	end
	return transition.to( target, newParams )
end

function transition.cancel( tween )
	if type( tween ) == "table" then
		tween._cancelled = true
	end
end

-- The frame step works on the live list in place over the tweens present when it starts (those
-- made during it wait for the next step). A tween that completes, or whose start raised, is
-- marked done before its callbacks run and done tweens leave the list at the end of a step, so
-- a callback that raises loses no other tween: its error is reported as usual and the tweens
-- not yet updated carry on in the next step.
function transition:enterFrame( event )
	local active = transition._activeTweens
	local now = event.time
	for i = 1, #active do
		local tween = active[i]
		local alive = not ( tween._cancelled or tween._finished )
		if alive and tween._delay then
			if tween._timeStart + tween._delay <= now then
				tween._delay = nil
				tween._timeStart = now
				local params = tween._delayParams
				tween._delayParams = nil
				tween._finished = true
				initTween( tween, params )
				tween._finished = nil
			else
				alive = false
			end
		end
		if alive then
			local elapsed = math.max( now - tween._timeStart, 0 )
			local target = tween._target
			if elapsed < tween._duration then
				for key, start in pairs( tween._keysStart ) do
					target[key] = tween._transition( elapsed, tween._duration, start, tween._keysFinish[key] - start )
				end
			else
				for key, finish in pairs( tween._keysFinish ) do target[key] = finish end
				tween._finished = true
				callback( tween._onComplete, "onComplete", target )
			end
		end
	end
	if removeFinished( active ) == 0 then
		Runtime:removeEventListener( "enterFrame", transition )
		transition._hasEventListener = false
	end
end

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

local opposite = { left = "right", right = "left", top = "bottom" }

-- The offset that takes an object off screen on the given side.
local function offscreen( obj, side )
	local b = obj.stageBounds
	if not b then return 0, 0 end
	if side == "left" then return b.xMax, 0 end
	if side == "right" then return b.xMin - display.contentWidth, 0 end
	if side == "top" then return 0, b.yMax end
	return 0, b.yMin - display.contentHeight
end

local slideArguments = { "requiredObject", "requiredObject", "number", "string", "string" }

function transition.slide( source, destination, time, direction, mode )
	checkArguments( "transition.slide", slideArguments, source, destination, time, direction, mode )
	time = time or 1000
	source.isVisible = true
	destination.isVisible = true
	if mode == "over" then
		source.alpha = 1
		transition.to( source, { alpha = 0, time = time, onComplete = function( obj ) obj.isVisible = false end } )
		return
	end
	local dx, dy = offscreen( source, opposite[direction] or "top" )
	if dx ~= 0 or dy ~= 0 then
		transition.to( source, { x = source.x - dx, y = source.y - dy, time = time,
			onComplete = function( obj ) obj.isVisible = false end } )
	end
	dx, dy = offscreen( destination, direction )
	if dx ~= 0 or dy ~= 0 then
		local x, y = destination.x, destination.y
		destination:translate( -dx, -dy )
		transition.to( destination, { x = x, y = y, time = time } )
	end
end

return transition
