#!/usr/bin/env bash
# Emitter frame benchmark: the engine running game/ headless (a 10 000-particle emitter moved,
# written and drawn every frame at 640x480), beside the same emitter in LÖVE (love/) when the
# `love` program is installed (it is never required; it needs a display, so it runs under
# xvfb-run when there is none). Prints milliseconds per frame of each, on the wall clock
# and in processor time, and their ratio.
#
#   bench/particles/run.sh [BUILD_DIR]        (default build/bench)
#
# WARMUP frames first (the emitter is full after 120), then TIMED frames; LP_NUM_THREADS=0
# keeps the software driver's drawing on each program's own thread. The runs alternate,
# REPEAT times, and the fastest of each is kept. Environment: PARTICLES (10000),
# PARTICLES_WARMUP (150), PARTICLES_TIMED (200), PARTICLES_REPEAT (3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
count="${PARTICLES:-10000}"
warmup="${PARTICLES_WARMUP:-150}"
timed="${PARTICLES_TIMED:-200}"
repeat="${PARTICLES_REPEAT:-3}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
export LUMORA_PARTICLES=$count LUMORA_PARTICLES_WARMUP=$warmup LUMORA_PARTICLES_TIMED=$timed

if [[ ! -x "$lumora" ]]; then
	echo "run.sh: $lumora is missing; build it first:" >&2
	echo "  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=ON" >&2
	echo "  cmake --build build/bench --target lumora" >&2
	exit 2
fi
love=""
if command -v love >/dev/null; then love="$(command -v love)"; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$lumora" build "$here/game" "$work/bundle" >/dev/null
mkdir "$work/love"
cp "$here/love/main.lua" "$here/love/conf.lua" "$here/game/particle.png" "$work/love/"

engine() { # prints "WALL CPU"
	"$lumora" run --headless --size 640x480 --sandbox "$work/sandbox" --frames $(( warmup + timed + 1 )) \
		"$work/bundle" | times
}
other() { # prints "WALL CPU"
	if [[ -n "${DISPLAY:-}" ]]; then "$love" "$work/love" 2>/dev/null | times
	else xvfb-run -a -s "-screen 0 640x480x24" "$love" "$work/love" 2>/dev/null | times; fi
}
times() { awk '/^ms\/frame / { w = $2 } /^cpu ms\/frame / { c = $3 } END { if ( w != "" && c != "" ) print w, c }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print ( b == "" || a + 0 < b + 0 ) ? a : b }'; }
ratio() { awk -v e="$1" -v p="$2" 'BEGIN { if ( p > 0 ) printf "%.2f", e / p; else printf "-" }'; }

E=""; EC=""; L=""; LC=""
for (( i = 0; i < repeat; i++ )); do
	e=$(engine)
	if [[ -z "$e" ]]; then echo "run.sh: the engine printed no time" >&2; exit 1; fi
	E=$(smaller "${e% *}" "$E"); EC=$(smaller "${e#* }" "$EC")
	if [[ -n "$love" ]]; then
		l=$(other)
		if [[ -z "$l" ]]; then echo "run.sh: LÖVE printed no time" >&2; exit 1; fi
		L=$(smaller "${l% *}" "$L"); LC=$(smaller "${l#* }" "$LC")
	fi
done

printf "%-22s %10s %10s %6s %10s %10s %6s\n" "particles (640x480)" "engine ms" "LÖVE ms" "ratio" \
	"engine cpu" "LÖVE cpu" "ratio"
printf "%-22s %10s %10s %6s %10s %10s %6s\n" "$count" "$E" "${L:--}" "$(ratio "$E" "${L:-0}")" \
	"$EC" "${LC:--}" "$(ratio "$EC" "${LC:-0}")"
