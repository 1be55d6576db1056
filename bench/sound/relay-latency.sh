#!/usr/bin/env bash
# The time from audio.play to the sound reaching the desktop's sound server, in a window run:
# a private PulseAudio server of the benchmark's own, whose sink writes into a pipe, and a
# game that plays a 100 ms beep every 600 ms (PLAYS times, 12 by default), printing the wall
# clock just before each play. A reader stamps each beep's first loud sample as it comes out of
# the sink (the time its block arrived, less the samples after it in the block); the figure is
# the median of the differences, for each build given (default build/release), the builds
# alternating run by run (RUNS runs each, 3 by default). Both paths share the sink's own
# latency, so the difference between two builds is what the path adds.
#   bench/sound/relay-latency.sh [BUILD_DIR...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/need-built.sh
builds=( "$@" )
(( ${#builds[@]} )) || builds=( build/release )
for build in "${builds[@]}"; do need_built "$build" lumora "$build/bin/lumora"; done
for tool in pulseaudio xvfb-run python3; do
	command -v "$tool" >/dev/null || { echo "$(basename "$0"): $tool is missing" >&2; exit 2; }
done
runs=${RUNS:-3}
plays=${PLAYS:-12}
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-relay-latency.XXXXXX")
server=""
reader=""
finish() {
	[[ -n "$server" ]] && kill "$server" 2>/dev/null || true
	[[ -n "$reader" ]] && kill "$reader" 2>/dev/null || true
	wait 2>/dev/null || true
	rm -rf "$work"
}
trap finish EXIT

# The game: a beep every 600 ms, the wall clock printed before each play.
mkdir -p "$work/game" "$work/run/pulse" "$work/home"
python3 - "$work/game/beep.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 44100))) for i in range(4410)))
PY
cat >"$work/game/config.lua" <<'LUA'
application = { content = { width = 100, height = 100, fps = 60 } }
LUA
cat >"$work/game/main.lua" <<LUA
local socket = require "socket"
local beep = audio.loadSound( "beep.wav" )
local played = 0
local function play()
	played = played + 1
	print( string.format( "PLAY %.6f", socket.gettime() ) )
	audio.play( beep )
	if played >= $plays then timer.performWithDelay( 800, function() os.exit( 0 ) end ) end
end
-- The first beep once the output runs.
timer.performWithDelay( 1500, function() play(); timer.performWithDelay( 600, play, $plays - 1 ) end )
LUA

# The server, its sink writing into a pipe that the reader stamps.
mkfifo "$work/sink"
python3 - "$work/sink" >"$work/onsets" <<'PY' &
import os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
quiet = 44100  # samples since the last loud one
while True:
    block = os.read(fd, 65536)
    if not block:
        break
    now = time.time()
    frames = len(block) // 4
    for i in range(frames):
        left = struct.unpack_from("<h", block, i * 4)[0]
        if abs(left) > 2000:
            if quiet > 4410:
                print("%.6f" % (now - (frames - i) / 44100.0), flush=True)
            quiet = 0
        else:
            quiet += 1
PY
reader=$!
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
	pulseaudio -n --daemonize=no --system=false --use-pid-file=no --exit-idle-time=-1 --realtime=no \
	--high-priority=no --log-level=error \
	-L "module-native-protocol-unix socket=$work/run/pulse/native auth-anonymous=1" \
	-L "module-pipe-sink file=$work/sink format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes" \
	>/dev/null 2>&1 &
server=$!
for (( i = 0; i < 500; i++ )); do [[ -S "$work/run/pulse/native" ]] && break; sleep 0.01; done

median() { sort -g | awk '{ a[NR] = $1 } END { if ( NR ) print a[int( ( NR + 1 ) / 2 )]; else print "nan" }'; }

# One run of the build: each play matched with the first onset after it.
run() {
	local build="$1" out="$2" from
	from=$(wc -l <"$work/onsets")
	PULSE_SERVER="unix:$work/run/pulse/native" HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
		env -u SDL_VIDEODRIVER xvfb-run -a "$build/bin/lumora" --sandbox "$work/sandbox" "$work/game" 2>/dev/null \
		| awk '/^PLAY/ { print $2 }' >"$work/plays"
	sleep 1
	tail -n +"$(( from + 1 ))" "$work/onsets" | python3 -c '
import sys
plays = [float(x) for x in open(sys.argv[1])]
onsets = [float(x) for x in sys.stdin]
for p in plays:
    later = [o for o in onsets if o >= p]
    if later: print("%.2f" % ((later[0] - p) * 1000))
' "$work/plays" >>"$out"
}

for (( b = 0; b < ${#builds[@]}; b++ )); do : >"$work/latency.$b"; done
for (( i = 0; i < runs; i++ )); do
	for (( b = 0; b < ${#builds[@]}; b++ )); do run "${builds[$b]}" "$work/latency.$b"; done
done
printf '%-32s %-12s %s\n' "build" "median ms" "plays heard"
for (( b = 0; b < ${#builds[@]}; b++ )); do
	printf '%-32s %-12s %s\n' "${builds[$b]}" "$(median <"$work/latency.$b")" "$(wc -l <"$work/latency.$b")"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
