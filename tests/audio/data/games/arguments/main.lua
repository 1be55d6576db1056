-- Arguments the audio and al libraries must take without harm: al called before any audio
-- call (the al library starts the sound kit itself), load calls with no file name, a WAV
-- without samples, and numbers beyond every integer range where counts, times and
-- channels are expected.
local function show(name, ...)
	local parts = {}
	for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
	print(name .. ": " .. table.concat(parts, " "))
end

show("al first", type(al.Get(al.VENDOR)), al.GetError() == al.NO_ERROR, al.GetError())
show("al huge", (pcall(al.Get, 2^63)), select("#", al.GetSource(-2^63, al.GAIN)), al.GetError() == al.INVALID_NAME)

show("loadSound", audio.loadSound({}), audio.loadSound(nil), audio.loadSound(true), select("#", audio.loadSound()))
show("loadStream", audio.loadStream({}), audio.loadStream(nil), audio.loadStream(false), select("#", audio.loadStream()))
show("no samples", audio.loadSound("silent.wav"), audio.loadStream("silent.wav"))

local h = audio.loadSound("sine.wav")
local huge = {2^31, -2^31, 2^63, -2^63, 1/0, -1/0, 0/0}
for i, n in ipairs(huge) do
	local label = string.format("%g", n)
	show("play loops " .. label, audio.play(h, {loops = n, duration = n, fadein = n}) > 0)
	show("channel " .. label, audio.fade({channel = n, time = n, volume = n}), audio.pause(n), audio.resume(n),
		audio.findFreeChannel(n), audio.seek(n, n), audio.seek(1, {channel = n}), audio.rewind(n),
		audio.stopWithDelay(n, n), audio.isChannelActive(n), audio.getSourceFromChannel(n), audio.getChannelFromSource(n),
		audio.reserveChannels(n), audio.fadeOut({channel = n, time = n}))
	audio.reserveChannels(0)
	audio.stop()
end
local playing = audio.play(h, {loops = -1})
show("seek nan or inf", audio.seek(0/0, {channel = playing}), audio.seek(1/0, {channel = playing}), audio.seek(0/0))
audio.stop()
audio.setSessionProperty(2^63, 2^63)
audio.setSessionProperty(-2^63, -2^63, "bool")
show("session", type(audio.getSessionProperty(-2^63)))
