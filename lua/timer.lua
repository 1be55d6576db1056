-- Delayed and repeating calls over the engine clock (system.getTimer) and the Runtime's
-- enterFrame event. Pending timers wait in one list sorted by descending due time, so the
-- timer due first is the last element; the module listens to enterFrame only while timers
-- are pending.
local timer = {
	_runlist = {},
	_pausedTimers = {},
	allowIterationsWithinFrame = false,
}

-- Repeating timers that fired in the current frame go back into the run list at its end.
local reinsertList = {}

local function indexOf( list, value )
	for i = 1, #list do
		if list[i] == value then
			return i
		end
	end
	return nil
end

local function checkArgument( fname, v )
	local t = type( v )
	if t ~= "table" and t ~= "string" then
		error( "timer." .. fname .. "(): invalid timerId or tag (table or string expected, got " .. t .. ")", 3 )
	end
	return t == "string"
end

-- The module listens to enterFrame while timers are pending or wait for re-insertion.
local listening = false

function timer._updateNextTime()
	local runlist = timer._runlist
	local n = #runlist
	timer._nextTime = ( n > 0 ) and runlist[n]._time or nil
	local wanted = n > 0 or #reinsertList > 0
	if wanted ~= listening then
		listening = wanted
		if wanted then
			Runtime:addEventListener( "enterFrame", timer )
		else
			Runtime:removeEventListener( "enterFrame", timer )
		end
	end
end

function timer._insert( module, record, dueTime )
	local runlist = module._runlist
	local pos = #runlist + 1
	for i = 1, #runlist do
		if runlist[i]._time < dueTime then
			pos = i
			break
		end
	end
	record._time = dueTime
	table.insert( runlist, pos, record )
	record._removed = nil
	module._updateNextTime()
end

function timer._remove( record )
	local i = indexOf( timer._runlist, record )
	if i then
		table.remove( timer._runlist, i )
	else
		for j = 1, #reinsertList do
			if reinsertList[j][2] == record then
				table.remove( reinsertList, j )
				break
			end
		end
	end
	record._removed = true
	timer._updateNextTime()
end

local function pauseRecord( record )
	local list = timer._pausedTimers
	list[#list + 1] = record
	record._pauseTime = system.getTimer()
	timer._remove( record )
end

local function resumeRecord( record )
	local left = record._time - record._pauseTime
	record._time = system.getTimer() + left
	record._pauseTime = nil
	local i = indexOf( timer._pausedTimers, record )
	if i then
		table.remove( timer._pausedTimers, i )
	end
	if record._removed then
		timer._insert( timer, record, record._time )
	end
	return left
end

local function isListener( listener )
	local t = type( listener )
	return t == "function" or ( t == "table" and type( listener.timer ) == "function" )
end

function timer.performWithDelay( delay, listener, iterations, tag )
	if type( iterations ) == "string" then
		tag = iterations
		iterations = nil
	elseif type( tag ) ~= "string" then
		tag = ""
	end
	if type( iterations ) ~= "number" then
		iterations = nil
	end
	if not isListener( listener ) then
		return nil
	end

	local record = {
		_listener = listener,
		_count = 1,
		_tag = tag,
		_inFrameIterations = timer.allowIterationsWithinFrame,
	}
	if iterations and iterations - 1 ~= 0 then
		record._delay = delay
		record._iterations = iterations - 1
	end
	timer._insert( timer, record, system.getTimer() + delay )
	return record
end

local function forEachTagged( tag, fn, lists )
	for _, list in ipairs( lists ) do
		for i = #list, 1, -1 do
			local record = list[i]
			if record and record._tag == tag then
				fn( record )
			end
		end
	end
end

local function reinsertRecords()
	local records = {}
	for i = 1, #reinsertList do
		records[i] = reinsertList[i][2]
	end
	return records
end

local function markCancelled( record )
	record._cancelled = true
	record._expired = true
end

function timer.cancel( whatToCancel )
	if checkArgument( "cancel", whatToCancel ) then
		forEachTagged( whatToCancel, markCancelled, { timer._runlist, timer._pausedTimers, reinsertRecords() } )
		return
	end
	local record = whatToCancel
	markCancelled( record )
	local from = record._pauseTime or system.getTimer()
	return ( record._time or from ) - from, ( record._iterations or 0 ) + 1
end

function timer.pause( whatToPause, quiet )
	if checkArgument( "pause", whatToPause ) then
		forEachTagged( whatToPause, function( record )
			if not record._expired and not record._pauseTime then
				pauseRecord( record )
			end
		end, { timer._runlist, reinsertRecords() } )
		return
	end
	local record = whatToPause
	if record._expired then
		if not quiet then
			print( "WARNING: timer.pause( timerId ) cannot pause a timerId that is already expired." )
		end
		return 0
	end
	if record._pauseTime then
		if not quiet then
			print( "WARNING: timer.pause( timerId ) ignored because timerId is already paused." )
		end
		return 0
	end
	pauseRecord( record )
	return record._time - record._pauseTime
end

function timer.resume( whatToResume, quiet )
	if checkArgument( "resume", whatToResume ) then
		forEachTagged( whatToResume, function( record )
			if record._pauseTime and not record._expired then
				resumeRecord( record )
			end
		end, { timer._pausedTimers } )
		return
	end
	local record = whatToResume
	if record._expired then
		if not quiet then
			print( "WARNING: timer.resume( timerId ) cannot resume a timerId that is already expired." )
		end
		return 0
	end
	if not record._pauseTime then
		if not quiet then
			print( "WARNING: timer.resume( timerId ) ignored because timerId was not paused." )
		end
		return 0
	end
	return resumeRecord( record )
end

function timer.pauseAll()
	local runlist = timer._runlist
	for i = #runlist, 1, -1 do
		if runlist[i] then
			timer.pause( runlist[i], true )
		end
	end
	for _, record in ipairs( reinsertRecords() ) do
		timer.pause( record, true )
	end
end

function timer.resumeAll()
	local paused = timer._pausedTimers
	for i = #paused, 1, -1 do
		if paused[i] then
			timer.resume( paused[i], true )
		end
	end
end

function timer.cancelAll()
	for _, list in ipairs( { timer._runlist, timer._pausedTimers, reinsertRecords() } ) do
		for i = #list, 1, -1 do
			timer.cancel( list[i] )
		end
	end
end

-- A record is settled before its listener runs: a one-shot timer is finished, a repeating one
-- has its next due time and waits in the re-insertion list (or in the run list when it may fire
-- again within the frame). A listener that raises therefore leaves every record where it
-- belongs: its error reaches the Runtime's dispatch and is reported as usual, the re-insertion
-- list is carried over to the next frame step, and timers still due fire then.
local function settle( record )
	if record._iterations then
		if record._iterations == 0 then
			record._iterations = nil
			record._delay = nil
			record._expired = true
		else
			if record._iterations > 0 then
				record._iterations = record._iterations - 1
			end
			local due = record._time + record._delay
			record._time = due
			if record._inFrameIterations then
				timer._insert( timer, record, due )
			else
				reinsertList[#reinsertList + 1] = { timer, record, due }
				timer._updateNextTime()
			end
		end
	else
		record._expired = true
	end
end

local function reinsertPending()
	local pending = reinsertList
	if #pending == 0 then
		return
	end
	reinsertList = {}
	-- A record paused or cancelled after it fired has already left this list (timer._remove).
	for _, entry in ipairs( pending ) do
		entry[1]._insert( entry[1], entry[2], entry[3] )
	end
end

function timer:enterFrame( event )
	-- Records left waiting by a frame step that a listener's error cut short.
	reinsertPending()
	local runlist = timer._runlist
	if #runlist == 0 then
		return
	end

	local now = event.time
	local timerEvent = { name = "timer", time = now }

	while timer._nextTime ~= nil and timer._nextTime <= now do
		local record = runlist[#runlist]
		timer._remove( record )
		if not ( record._expired or record._cancelled or record._pauseTime ) then
			timerEvent.source = record
			timerEvent.count = record._count
			record._count = record._count + 1
			settle( record )

			local listener = record._listener
			if type( listener ) == "function" then
				listener( timerEvent )
			else
				listener:timer( timerEvent )
			end
		end
	end

	reinsertPending()
end

return timer
