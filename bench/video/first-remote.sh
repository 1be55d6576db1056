#!/usr/bin/env bash
# First video benchmark: a 60 fps game in a window (under xvfb-run) creates a native video
# object and loads a video into it, then a second one a second later, and times its frames
# on the wall clock. The video is a real clip (640x360, written by video_clip) served by a
# local HTTP server on 127.0.0.1 (remote, the default) or read from the game's folder
# (local). Prints, for each load, the longest frame in the second that follows it, in
# milliseconds and as a ratio to the run's median frame; the same for a run that only
# creates the video objects (the native layer's first panel, without the video module),
# and for a run that creates the first object early and loads into it a second later (the
# load alone), and for a run that loads a second video one frame after the first (while the
# first one's thread still loads the video module). It also prints the longest of the run's
# first 30 frames (before any video),
# where a window run prepares the native layer's drawing.
# Each figure is the median of RUNS runs (FIRST_REMOTE_RUNS, default 5).
#
#   bench/video/first-remote.sh [BUILD_DIR [remote|local]]     (default build/bench remote)
set -euo pipefail

build="${1:-build/bench}"
source="${2:-remote}"
lumora="$build/bin/lumora"
clip="$build/bench/video_clip"
runs="${FIRST_REMOTE_RUNS:-5}"
if [[ "$source" != remote && "$source" != local ]]; then
	echo "first-remote.sh: the source is remote or local, not '$source'" >&2
	exit 2
fi
for program in "$lumora" "$clip"; do
	if [[ ! -x "$program" ]]; then
		echo "first-remote.sh: $program is missing; build lumora and video_clip first" >&2
		exit 2
	fi
done
lumora="$(cd "$(dirname "$lumora")" && pwd)/lumora"

work="$(mktemp -d)"
server=
trap '[[ -n "$server" ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/game" "$work/objects" "$work/late" "$work/quick"
"$clip" "$work/www/clip.mp4" 640 360 3
port=$(( 20000 + RANDOM % 20000 ))
if [[ "$source" == remote ]]; then
	python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >/dev/null 2>&1 &
	server=$!
	sleep 1
fi

# game NEW LOAD [SECOND]: at frames 30 and SECOND (default 90), NEW[i] makes a video object
# and LOAD[i] loads the clip into the last one made.
game() {
	local second="${3:-90}"
	cat <<LUA
local new, load = { $1 }, { $2 }
local n, last, worst, mark, early, times = 0, nil, { 0, 0 }, {}, 0, {}
local video
local function open( i )
	if "$source" == "remote" then
		video:load( "http://127.0.0.1:$port/clip.mp4?" .. i, media.RemoteSource )
	else
		video:load( "clip.mp4", system.ResourceDirectory )
	end
end
Runtime:addEventListener( "enterFrame", function()
	n = n + 1
	local now = system.getTimer()
	if last then times[#times + 1] = now - last end
	for i = 1, 2 do
		if mark[i] and now - mark[i] <= 1000 and last and now - last > worst[i] then worst[i] = now - last end
	end
	if n <= 30 and last and now - last > early then early = now - last end
	last = now
	for i, at in ipairs( { 30, $second } ) do
		if n == at then
			if new[i] then video = native.newVideo( 50 + i * 10, 100, 80, 60 ) end
			if load[i] then open( i ) end
			mark[i] = system.getTimer()
		end
	end
	if n == 160 then
		table.sort( times )
		local median = times[math.floor( ( #times + 1 ) / 2 )]
		print( string.format( "RESULT %.1f %.1f %.1f %.2f", worst[1], worst[2], early, median ) )
		os.exit( 0 )
	end
end )
LUA
}
game "true, true" "true, true" >"$work/game/main.lua"
game "true, true" "false, false" >"$work/objects/main.lua"
game "true, false" "false, true" >"$work/late/main.lua"
game "true, true" "true, true" 31 >"$work/quick/main.lua"
for g in game objects late quick; do
	echo 'application = { content = { width = 200, height = 200, fps = 60 } }' >"$work/$g/config.lua"
	cp "$work/www/clip.mp4" "$work/$g/clip.mp4"
done

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int( ( NR + 1 ) / 2 )] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if ( a == "nan" || b == "nan" || b <= 0 ) print "nan"; else printf "%.2f\n", a / b }'; }
for g in game objects late quick; do
	for f in first second early first.ratio second.ratio early.ratio; do : >"$work/$g.$f"; done
	for (( i = 0; i < runs; i++ )); do
		line=$(XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" env -u SDL_VIDEODRIVER \
			xvfb-run -a -s '-screen 0 640x480x24' "$lumora" --size 200x200 "$work/$g" 2>/dev/null | grep '^RESULT' || true)
		set -- $line
		echo "${2:-nan}" >>"$work/$g.first"
		echo "${3:-nan}" >>"$work/$g.second"
		echo "${4:-nan}" >>"$work/$g.early"
		ratio "${2:-nan}" "${5:-nan}" >>"$work/$g.first.ratio"
		ratio "${3:-nan}" "${5:-nan}" >>"$work/$g.second.ratio"
		ratio "${4:-nan}" "${5:-nan}" >>"$work/$g.early.ratio"
	done
done
figure() { echo "$(median <"$work/$1.$2") ms ($(median <"$work/$1.$2.ratio")x)"; }
echo "$source video, longest frame after the first / second load: $(figure game first) / $(figure game second)"
echo "longest frame after the first / second video object without a load: $(figure objects first) / $(figure objects second)"
echo "longest frame after a load into the object made a second before: $(figure late second)"
echo "longest frame after a second video loaded one frame after the first: $(figure quick first)"
echo "longest of the first 30 frames, with / without the loads: $(figure game early) / $(figure objects early)"
