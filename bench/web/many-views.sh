#!/usr/bin/env bash
# Many web views benchmark: a 60 fps game in a window (under xvfb-run) makes 12 web views in
# one frame (its 30th), each loading a local page, and times its frames on the wall clock.
# Prints, for each build given, the longest frame of the three seconds after the views are
# made as a ratio to the run's median frame (and in ms), and the same for one web view made
# alone, the median of RUNS runs (MANY_VIEWS_RUNS, default 5). Runs of the builds
# alternate, so the figures of builds given together were measured in one run on the same
# machine load. The driver's shader cache (XDG_CACHE_HOME) is one per build and warmed by one
# run of each kind before the timed runs.
#
#   bench/web/many-views.sh [BUILD_DIR...]     (default build/bench)
set -euo pipefail

builds=( "$@" )
[[ ${#builds[@]} -gt 0 ]] || builds=( build/bench )
runs="${MANY_VIEWS_RUNS:-5}"
kinds=( one twelve )
for build in "${builds[@]}"; do
	if [[ ! -x "$build/bin/lumora" ]]; then
		echo "many-views.sh: $build/bin/lumora is missing; build lumora first" >&2
		exit 2
	fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for kind in "${kinds[@]}"; do
	count=1
	[[ "$kind" == twelve ]] && count=12
	mkdir -p "$work/$kind"
	cat >"$work/$kind/main.lua" <<LUA
local n, last, worst, mark, times = 0, nil, 0, nil, {}
display.newRect( 160, 240, 80, 80 ):setFillColor( 0.2, 0.6, 0.9 )
local views = {}
Runtime:addEventListener( "enterFrame", function()
	n = n + 1
	local now = system.getTimer()
	if last then times[#times + 1] = now - last end
	if mark and now - mark <= 3000 and now - last > worst then worst = now - last end
	last = now
	if n == 30 then
		for i = 1, $count do
			local col, row = ( i - 1 ) % 3, math.floor( ( i - 1 ) / 3 )
			local w = native.newWebView( 55 + col * 105, 60 + row * 115, 100, 110 )
			w:request( "page.html", system.ResourceDirectory )
			views[i] = w
		end
		mark = system.getTimer()
	end
	if n == 240 then
		table.sort( times )
		print( string.format( "RESULT %.1f %.2f", worst, times[math.floor( ( #times + 1 ) / 2 )] ) )
		os.exit( 0 )
	end
end )
LUA
	echo 'application = { content = { width = 320, height = 480, fps = 60 } }' >"$work/$kind/config.lua"
	echo '<html><body style="background:#eee"><h1>Page</h1><p>A local page.</p></body></html>' >"$work/$kind/page.html"
done

frames_screen=640x640x24
frames_size=320x480
. "$(dirname "$0")/../window-frames.sh"
frames_measure
