-- Sprites on the virtual clock (30 frames a second). The log lists the sprite events and
-- what the sprites answer; the test probes captured frames for the colours of the cells
-- shown (walk.png: red, green, blue, yellow; glow.png: cyan, magenta).
local walk = graphics.newImageSheet( "walk.png", { width = 16, height = 16, numFrames = 4 } )
local glow = graphics.newImageSheet( "glow.png", { width = 16, height = 16, numFrames = 2 } )

local t0 = system.getTimer()
local function now() return math.floor( system.getTimer() - t0 + 0.5 ) end

-- A forever sequence of 4 frames in 1000 ms: frame 3 from 500 to 750 ms.
local timed = display.newSprite( walk, { name = "walk", start = 1, count = 4, time = 1000 } )
timed.x, timed.y = 40, 40
timed:scale( 2, 2 )
timed:play()
print( "timed", timed.sequence, timed.numFrames, timed.frame, timed.isPlaying )

-- One position per update, back and forth once: 1, 2, 3, 4, 3, 2, 1.
local bounce = display.newSprite( walk, { name = "bounce", start = 1, count = 4, loopDirection = "bounce", loopCount = 1 } )
bounce.x, bounce.y = 100, 40
bounce:addEventListener( "sprite", function( e )
	print( "bounce", e.phase, e.target.frame, e.target == bounce, e.target.isPlaying )
end )
bounce:play()

-- Two frames of 100 ms forever, with per-frame times given as a table.
local looping = display.newSprite( walk, { frames = { 2, 4 }, time = { 100 }, name = "loop" } )
looping.x, looping.y = 160, 40
looping:addEventListener( "sprite", function( e )
	if now() <= 450 then print( "loop", now(), e.phase, e.target.frame ) end
end )
looping:play()

-- Several sequences over two sheets.
local multi = display.newSprite( walk, {
	{ name = "a", frames = { 4, 3, 2, 1 }, time = 400 },
	{ name = "b", sheet = glow, start = 1, count = 2, time = 200, loopCount = 1 },
} )
multi.x, multi.y = 40, 120
multi:scale( 2, 2 )
print( "multi", multi.sequence, multi.numFrames, multi.frame, multi.isPlaying )
multi:setSequence( "b" )
print( "to b", multi.sequence, multi.numFrames, multi.frame, multi.isPlaying )
multi:setFrame( 2 )
print( "setFrame 2", multi.frame )
multi:setFrame( 9 )
print( "setFrame 9", multi.frame )
multi:setFrame( 0 )
print( "setFrame 0", multi.frame )
multi:setSequence( "nope" )
print( "unknown sequence", multi.sequence, multi.frame, multi.isPlaying )
multi.frame = 2
multi.numFrames = 7
multi.sequence = "a"
print( "read-only keys", multi.frame, multi.numFrames, multi.sequence )
multi.timeScale = 0
print( "timeScale", string.format( "%.2f", multi.timeScale ) )
multi.timeScale = 1
multi:addEventListener( "sprite", function( e ) print( "multi", now(), e.phase, e.target.sequence, e.target.frame ) end )

-- Stopped on frame 3: blue for good.
local still = display.newSprite( walk, { start = 1, count = 4, time = 400 } )
still.x, still.y = 100, 120
still:scale( 2, 2 )
still:setFrame( 3 )

-- Removes itself and the next sprite from its own listener and has them destroyed at
-- once, in the middle of the sprite updates; the sprite after them goes on.
local quitter = display.newSprite( walk, { start = 1, count = 4 } )
local victim = display.newSprite( walk, { start = 1, count = 4 } )
quitter:addEventListener( "sprite", function( e )
	print( "quitter", e.phase )
	if e.phase == "next" then
		display.remove( quitter )
		display.remove( quitter )
		display.remove( victim )
		collectgarbage( "collectorphans" )
	end
end )
victim:addEventListener( "sprite", function( e ) print( "victim", e.phase ) end )
quitter:play()
victim:play()
local after = display.newSprite( walk, { start = 1, count = 3, loopCount = 1 } )
after:addEventListener( "sprite", function( e ) print( "after", e.phase, e.target.frame ) end )
after:play()

local reported = false
local frameCount = 0
Runtime:addEventListener( "enterFrame", function()
	frameCount = frameCount + 1
	local t = now()
	if not reported and t >= 600 then
		reported = true
		print( "timed at " .. t .. " ms: frame", timed.frame )
	end
	if frameCount == 3 then
		multi:play()
		print( "multi play", multi.isPlaying, multi.frame )
	elseif frameCount == 6 then
		multi:setSequence( "a" )
		multi:play()
		print( "to a", multi.sequence, multi.frame, multi.isPlaying )
	elseif frameCount == 9 then
		multi:pause()
		print( "paused", multi.frame, multi.isPlaying )
	elseif frameCount == 15 then
		print( "still paused", multi.frame, multi.isPlaying )
		multi:play()
	elseif frameCount == 16 then
		multi.timeScale = 2
		print( "twice as fast", multi.timeScale, multi.frame )
	elseif frameCount == 22 then
		print( "timed frames", timed.frame, "still", still.frame, still.isPlaying )
	end
end )

-- Construction errors, a parent group, anchoring to a frame.
print( "not a sheet", display.newSprite( "walk.png", {} ) == nil, display.newSprite( {}, {} ) == nil )
print( "no sequence data", display.newSprite( walk, 5 ) )
print( "no frames in any sequence", display.newSprite( walk, { { frames = {} }, { start = 0 } } ).numFrames )
local group = display.newGroup()
group.x = 200
local child = display.newSprite( group, walk, { name = "child", start = 2, count = 2 } )
print( "in a group", child.parent == group, child.sequence, child.width, child.height, child.x )
local wide = graphics.newImageSheet( "walk.png", { frames = { { x = 0, y = 0, width = 16, height = 16 },
	{ x = 16, y = 0, width = 32, height = 8 } } } )
local anchored = display.newSprite( wide, { start = 1, count = 2 } )
anchored.anchorX, anchored.anchorY = 0, 0
anchored.x, anchored.y = 0, 0
anchored:setFrame( 2 )
print( "frame 2 without anchor frame", anchored.width, anchored.height, anchored.contentBounds.xMin )
anchored:useFrameForAnchors( 1 )
print( "anchored to frame 1", anchored.contentBounds.xMin, anchored.contentBounds.yMin )
anchored:useFrameForAnchors( 5 )
anchored:useFrameForAnchors()
print( "anchored to the current frame", anchored.contentBounds.xMin, anchored.contentBounds.yMin )
anchored:removeSelf()
