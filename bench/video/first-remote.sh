#!/usr/bin/env bash
# First remote video benchmark: a 60 fps game in a window (under xvfb-run) creates a native
# video object and loads a remote video from a local HTTP server on 127.0.0.1, then a second
# one a second later, and times its frames on the wall clock. Prints, for each load, the
# longest frame in the second that follows it; and the same for a run that only creates the
# video objects (the native layer's first panel, without the video module or the network).
# Each figure is the median of RUNS runs (FIRST_REMOTE_RUNS, default 5).
#
#   bench/video/first-remote.sh [BUILD_DIR]     (default build/bench)
set -euo pipefail

build="${1:-build/bench}"
lumora="$build/bin/lumora"
runs="${FIRST_REMOTE_RUNS:-5}"
if [[ ! -x "$lumora" ]]; then
	echo "first-remote.sh: $lumora is missing; build it first" >&2
	exit 2
fi
lumora="$(cd "$(dirname "$lumora")" && pwd)/lumora"

work="$(mktemp -d)"
server=
trap '[[ -n "$server" ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/game" "$work/objects"
head -c 200000 /dev/urandom >"$work/www/clip.mp4"
port=$(( 20000 + RANDOM % 20000 ))
python3 -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >/dev/null 2>&1 &
server=$!
sleep 1

game() {
	cat <<LUA
local load = $1
local n, last, worst, mark = 0, nil, { 0, 0 }, {}
Runtime:addEventListener( "enterFrame", function()
	n = n + 1
	local now = system.getTimer()
	for i = 1, 2 do
		if mark[i] and now - mark[i] <= 1000 and last and now - last > worst[i] then worst[i] = now - last end
	end
	last = now
	for i, at in ipairs( { 30, 90 } ) do
		if n == at then
			local v = native.newVideo( 50 + i * 10, 100, 80, 60 )
			if load then v:load( "http://127.0.0.1:$port/clip.mp4?" .. i, media.RemoteSource ) end
			mark[i] = system.getTimer()
		end
	end
	if n == 160 then print( string.format( "RESULT %.1f %.1f", worst[1], worst[2] ) ) os.exit( 0 ) end
end )
LUA
}
game true >"$work/game/main.lua"
game false >"$work/objects/main.lua"
for g in game objects; do
	echo 'application = { content = { width = 200, height = 200, fps = 60 } }' >"$work/$g/config.lua"
done

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int( ( NR + 1 ) / 2 )] }'; }
for g in game objects; do
	: >"$work/$g.first"
	: >"$work/$g.second"
	for (( i = 0; i < runs; i++ )); do
		line=$(XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" env -u SDL_VIDEODRIVER \
			xvfb-run -a -s '-screen 0 640x480x24' "$lumora" --size 200x200 "$work/$g" 2>/dev/null | grep '^RESULT' || true)
		set -- $line
		echo "${2:-nan}" >>"$work/$g.first"
		echo "${3:-nan}" >>"$work/$g.second"
	done
done
echo "longest frame (ms) after the first / second remote load: $(median <"$work/game.first") / $(median <"$work/game.second")"
echo "longest frame (ms) after the first / second video object without a load: $(median <"$work/objects.first") / $(median <"$work/objects.second")"
