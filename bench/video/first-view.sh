#!/usr/bin/env bash
# First native view benchmark: a 60 fps game in a window (under xvfb-run) shows its first
# native view of one kind at its 30th frame and times its frames on the wall clock: a text
# field with text, a web view loading a local page, a video object playing a 640x360 clip
# (written by video_clip) from a local HTTP server on 127.0.0.1 (remote) or from the game's
# folder (local); "none" is the same game showing no view. Prints, for each kind and each
# build given, the longest frame of the two seconds after the view appears as a ratio to the
# run's median frame (and in ms), and the longest of the frames before it (frames 2 to 30,
# the game's start), the medians of RUNS runs (FIRST_VIEW_RUNS, default 5). Runs of the
# builds alternate, so the figures of builds given together were measured in one run on the
# same machine load. The driver's shader cache (XDG_CACHE_HOME) is one per build and warmed
# by one run of each kind before the timed runs: the figures are those of a game run before
# on the machine. With FIRST_VIEW_CACHE=cold it is emptied before each run instead: the
# figures of a game's first run on the machine.
#
#   bench/video/first-view.sh [BUILD_DIR...]     (default build/bench)
set -euo pipefail

builds=( "$@" )
[[ ${#builds[@]} -gt 0 ]] || builds=( build/bench )
runs="${FIRST_VIEW_RUNS:-5}"
kinds=( none field web remote local )
clip=
for build in "${builds[@]}"; do
	if [[ ! -x "$build/bin/lumora" ]]; then
		echo "first-view.sh: $build/bin/lumora is missing; build lumora (and video_clip) first" >&2
		exit 2
	fi
	[[ -n "$clip" || ! -x "$build/bench/video_clip" ]] || clip="$build/bench/video_clip"
done
if [[ -z "$clip" ]]; then
	echo "first-view.sh: no video_clip in the builds given; build the video_clip target" >&2
	exit 2
fi

work="$(mktemp -d)"
server=
trap '[[ -n "$server" ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www"
"$clip" "$work/www/clip.mp4" 640 360 3
port=$(( 20000 + RANDOM % 20000 ))
python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >/dev/null 2>&1 &
server=$!
sleep 1

# show KIND: the Lua that makes the first view of that kind.
show() {
	case "$1" in
		none) echo 'local f = nil' ;;
		field) echo 'local f = native.newTextField( 100, 60, 160, 40 ); f.text = "Hello, world"' ;;
		web) echo 'local w = native.newWebView( 100, 110, 180, 120 ); w:request( "page.html", system.ResourceDirectory )' ;;
		remote) echo 'local v = native.newVideo( 100, 100, 160, 90 ); v:load( "http://127.0.0.1:'"$port"'/clip.mp4", media.RemoteSource ); v:play()' ;;
		local) echo 'local v = native.newVideo( 100, 100, 160, 90 ); v:load( "clip.mp4", system.ResourceDirectory ); v:play()' ;;
	esac
}
for kind in "${kinds[@]}"; do
	mkdir -p "$work/$kind"
	cat >"$work/$kind/main.lua" <<LUA
local n, last, worst, early, mark, times = 0, nil, 0, 0, nil, {}
display.newRect( 100, 100, 80, 80 ):setFillColor( 0.2, 0.6, 0.9 )
Runtime:addEventListener( "enterFrame", function()
	n = n + 1
	local now = system.getTimer()
	if last then times[#times + 1] = now - last end
	if last and not mark and now - last > early then early = now - last end
	if mark and now - mark <= 2000 and now - last > worst then worst = now - last end
	last = now
	if n == 30 then
		$(show "$kind")
		mark = system.getTimer()
	end
	if n == 180 then
		table.sort( times )
		print( string.format( "RESULT %.1f %.2f %.1f", worst, times[math.floor( ( #times + 1 ) / 2 )], early ) )
		os.exit( 0 )
	end
end )
LUA
	echo 'application = { content = { width = 200, height = 200, fps = 60 } }' >"$work/$kind/config.lua"
	echo '<html><body style="background:#eee"><h1>Page</h1><p>A local page.</p></body></html>' >"$work/$kind/page.html"
	cp "$work/www/clip.mp4" "$work/$kind/clip.mp4"
done

frames_cold=0
[[ "${FIRST_VIEW_CACHE:-warm}" != cold ]] || frames_cold=1
frames_column=36
frames_screen=640x480x24
frames_size=200x200
. "$(dirname "$0")/../window-frames.sh"
frames_measure
