-- The audio and al libraries call by call: handles and the sound cache, channels and
-- sources, counts and states, the stop forms and their messages, volumes, reservation,
-- the read-only keys, session properties, and the al constants, getters and errors.
local function show(name, ...)
	local parts = {}
	for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
	print(name .. ": " .. table.concat(parts, " "))
end
local function err(f, ...)
	local ok, message = pcall(f, ...)
	return ok, message and (message:match("(invalid sound object)") or message:match("(Unhandled parameter type for %S+)")) or message
end

local h1, h2 = audio.loadSound("sine.wav"), audio.loadSound("sine.wav")
show("cached", h1 == h2, audio.getDuration(h1))
local s1, s2 = audio.loadStream("sine.wav"), audio.loadStream("sine.wav")
show("streams", s1 ~= s2, s1 ~= h1)
audio.dispose(h1)
show("one dispose left", audio.getDuration(h2))
audio.dispose(h2)
show("disposed", err(audio.getDuration, h2))
show("dispose again", err(audio.dispose, h2))
show("dispose nil", err(audio.dispose, nil))
show("duration nothing", err(audio.getDuration))
audio.dispose(s1)
show("stream disposed", err(audio.play, s1))

local h = audio.loadSound("sine.wav")
local c3, src3 = audio.play(h, {channel = 3, loops = -1})
show("channel 3", c3, src3 == audio.getSourceFromChannel(3), audio.getChannelFromSource(src3))
show("busy", audio.play(h, {channel = 3}))
local src5 = audio.getSourceFromChannel(5)
show("by source", (audio.play(h, {channel = 1, source = src5, loops = -1})))
show("no listener table", (audio.play(h, {channel = 7, onComplete = {}})))
show("counts", audio.usedChannels, audio.freeChannels, audio.totalChannels == audio.countTotalChannels(), audio.totalChannels)
show("active", audio.isChannelActive(0), audio.isChannelActive(99), audio.isChannelActive(3), audio.isSourceActive(0), audio.isSourcePlaying(src3))
show("pause all", audio.pause(), audio.isChannelPaused(3), audio.pause(0), audio.resume({}), audio.isChannelPlaying(5))
show("stop 0", audio.stop(0))
show("stop nil", audio.stop(nil))
show("stop text", select("#", audio.stop("x")))
show("stop table", audio.stop({channel = 5}), audio.isChannelActive(5))
show("master", audio.setVolume(0.5), audio.getVolume(), audio.setVolume(0), audio.getVolume(), audio.setVolume(1, 2), audio.getVolume())
show("channel volume", audio.setVolume(0.25, {channel = 2}), audio.getVolume({channel = 2}), audio.getVolume())
-- Volumes outside 0..1 are clamped, the master volume as a channel's.
show("out of range", audio.setVolume(2), audio.getVolume(), audio.setVolume(-1), audio.getVolume(), audio.setVolume(3, {channel = 2}), audio.getVolume({channel = 2}))
audio.setVolume(1)
show("max volume", audio.setMaxVolume(0.5), audio.getMaxVolume(), audio.setMinVolume(0.25, {channel = 4}), audio.getMinVolume({channel = 4}))
show("reserve", audio.reserveChannels(2), audio.reservedChannels, audio.findFreeChannel() >= 3, (audio.play(h)) >= 3)
show("unknown key", audio.foo, audio.supportsSessionProperty)
show("session", audio.getSessionProperty(audio.MixMode) == audio.SoloAmbientMixMode)
audio.setSessionProperty(audio.MixMode, audio.AmbientMixMode)
show("session set", audio.getSessionProperty(audio.MixMode) == audio.AmbientMixMode, audio.getSessionProperty(audio.ActiveMode))
audio.setSessionProperty(1)
show("seek nothing", select("#", audio.seek()))
show("rewind text", select("#", audio.rewind("x")), audio.rewind(3))
show("stop all", audio.stop())

local n = 0
for k, v in pairs(al) do if type(v) == "number" then n = n + 1 end end
show("al", n, al.INVALID, al.ILLEGAL_ENUM == 0xA002, al.INVALID_ENUM, al._VERSION, type(al.Get(al.VENDOR)))
show("al get", select("#", al.Get(al.DOPPLER_FACTOR)), select("#", al.GetListener(al.ORIENTATION)), select("#", al.GetSource(src3, al.POSITION)))
show("al errors", err(al.Source, src3, al.ORIENTATION, 0, 0, 0, 0, 0, 0))
show("al get errors", err(al.Get, al.DISTANCE_MODEL))
al.Source(src3, al.GAIN, 0.5)
show("al source", al.GetSource(src3, al.GAIN), al.GetSource(src3, al.SOURCE_RELATIVE), al.GetError())
