#!/usr/bin/env bash
# Idle pages benchmark: a 30 fps game in a window (under xvfb-run) shows 12 web views whose
# local pages have loaded and sit idle (or none), and times its frames on the wall clock for
# three seconds once the pages are idle (one second after the last "loaded"). Prints, for each
# build given and each kind (none, twelve), the number of frames over 40 ms in those three
# seconds and the longest frame, the medians of RUNS runs (IDLE_PAGES_RUNS, default 5). Runs
# of the builds alternate, so the figures of builds given together were measured on the same
# machine load; one warm-up run of each kind comes first (the driver's shader cache).
#
#   bench/web/idle-pages.sh [BUILD_DIR...]     (default build/release)
set -euo pipefail

builds=( "$@" )
[[ ${#builds[@]} -gt 0 ]] || builds=( build/release )
runs="${IDLE_PAGES_RUNS:-5}"
kinds=( none twelve )
for build in "${builds[@]}"; do
	if [[ ! -x "$build/bin/lumora" ]]; then
		echo "idle-pages.sh: $build/bin/lumora is missing; build lumora first" >&2
		exit 2
	fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for kind in "${kinds[@]}"; do
	count=0
	[[ "$kind" == twelve ]] && count=12
	mkdir -p "$work/$kind"
	cat >"$work/$kind/main.lua" <<LUA
display.newRect( 160, 240, 80, 80 ):setFillColor( 0.2, 0.6, 0.9 )
local loaded, last, mark, over, worst = 0, nil, nil, 0, 0
local idleAt = $count == 0 and 0 or nil
for i = 1, $count do
	local col, row = ( i - 1 ) % 3, math.floor( ( i - 1 ) / 3 )
	local w = native.newWebView( 55 + col * 105, 60 + row * 115, 100, 110 )
	w:addEventListener( "urlRequest", function( e )
		if e.type ~= "loaded" then return end
		loaded = loaded + 1
		if loaded == $count then idleAt = system.getTimer() + 1000 end
	end )
	w:request( "page.html", system.ResourceDirectory )
end
Runtime:addEventListener( "enterFrame", function()
	local now = system.getTimer()
	if mark and now - last > 40 then over = over + 1 end
	if mark and now - last > worst then worst = now - last end
	last = now
	if not mark and idleAt and now >= idleAt then mark = now end
	if mark and now - mark >= 3000 then
		print( string.format( "RESULT %d %.1f", over, worst ) )
		os.exit( 0 )
	end
end )
LUA
	echo 'application = { content = { width = 320, height = 480, fps = 30 } }' >"$work/$kind/config.lua"
	echo '<html><body style="background:#eee"><h1>Page</h1><p>A local page that sits idle.</p></body></html>' >"$work/$kind/page.html"
done

frames_screen=640x640x24
frames_size=320x480
. "$(dirname "$0")/../window-frames.sh"
frames_runs
printf '%-24s' "build"
for kind in "${kinds[@]}"; do printf ' %-26s' "$kind: >40 ms, longest"; done
echo
for (( b = 0; b < ${#builds[@]}; b++ )); do
	printf '%-24s' "${builds[$b]}"
	for kind in "${kinds[@]}"; do
		f="$work/$b.$kind"
		printf ' %-26s' "$(awk '{ print $1 }' "$f" | median), $(awk '{ print $2 }' "$f" | median) ms"
	done
	echo
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
