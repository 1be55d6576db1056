#!/usr/bin/env bash
# Emitter frame benchmark: the engine running game/ headless (an emitter of N live particles
# moved, written and drawn every frame at 640x480), beside the same emitter in LÖVE (love/)
# when the `love` program is installed (it is never required; it needs a display, so it runs
# under xvfb-run when there is none), and beside another build of the engine when one is
# given (BEFORE_DIR: for example a build of the commit before a change, so that both sides of
# the change are measured in the same run). Prints milliseconds per frame of each, on the
# wall clock and in processor time, and the ratios to LÖVE.
#
#   bench/particles/run.sh [BUILD_DIR [BEFORE_DIR]]        (default build/bench, none)
#
# WARMUP frames first (the emitter is full after 120), then TIMED frames; LP_NUM_THREADS=0
# keeps the software driver's drawing on each program's own thread. The programs run in
# turn, REPEAT times for each count, and the fastest of each is kept, so that the load of a
# shared machine falls on all of them alike; processor time is the steadier figure there.
# Environment: PARTICLES ("10000 65536"), PARTICLES_WARMUP (150), PARTICLES_TIMED (120),
# PARTICLES_REPEAT (3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
before="${2:-}"
lumora="$build/bin/lumora"
counts="${PARTICLES:-10000 65536}"
warmup="${PARTICLES_WARMUP:-150}"
timed="${PARTICLES_TIMED:-120}"
repeat="${PARTICLES_REPEAT:-3}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
export LUMORA_PARTICLES_WARMUP=$warmup LUMORA_PARTICLES_TIMED=$timed

need_built "$build" lumora "$lumora" ${before:+"$before/bin/lumora"}
love=""
if command -v love >/dev/null; then love="$(command -v love)"; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$lumora" build "$here/game" "$work/bundle" >/dev/null
mkdir "$work/love"
cp "$here/love/main.lua" "$here/love/conf.lua" "$here/game/particle.png" "$work/love/"

engine() { # LUMORA N: prints "WALL CPU"
	LUMORA_PARTICLES=$2 "$1" run --headless --size 640x480 --sandbox "$work/sandbox" \
		--frames $(( warmup + timed + 1 )) "$work/bundle" | times
}
other() { # N: prints "WALL CPU"
	if [[ -n "${DISPLAY:-}" ]]; then LUMORA_PARTICLES=$1 "$love" "$work/love" 2>/dev/null | times
	else LUMORA_PARTICLES=$1 xvfb-run -a -s "-screen 0 640x480x24" "$love" "$work/love" 2>/dev/null | times; fi
}
times() { awk '/^ms\/frame / { w = $2 } /^cpu ms\/frame / { c = $3 } END { if ( w != "" && c != "" ) print w, c }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print ( b == "" || a + 0 < b + 0 ) ? a : b }'; }
ratio() { awk -v e="$1" -v p="$2" 'BEGIN { if ( e != "" && e != "-" && p > 0 ) printf "%.2f", e / p; else printf "-" }'; }
# One run of a program into the fastest so far: NAME "WALL CPU".
keep() {
	if [[ -z "$2" ]]; then echo "run.sh: $1 printed no time" >&2; exit 1; fi
	local w="${2% *}" c="${2#* }"
	eval "${1}_W=\$(smaller \"$w\" \"\${${1}_W}\"); ${1}_C=\$(smaller \"$c\" \"\${${1}_C}\")"
}

printf "%-10s %-8s %10s %10s %8s %8s\n" "particles" "program" "wall ms" "cpu ms" "wall/LÖVE" "cpu/LÖVE"
for count in $counts; do
	E_W=""; E_C=""; B_W=""; B_C=""; L_W=""; L_C=""
	for (( i = 0; i < repeat; i++ )); do
		keep E "$(engine "$lumora" "$count")"
		if [[ -n "$before" ]]; then keep B "$(engine "$before/bin/lumora" "$count")"; fi
		if [[ -n "$love" ]]; then keep L "$(other "$count")"; fi
	done
	printf "%-10s %-8s %10s %10s %8s %8s\n" "$count" "engine" "$E_W" "$E_C" "$(ratio "$E_W" "${L_W:-0}")" \
		"$(ratio "$E_C" "${L_C:-0}")"
	if [[ -n "$before" ]]; then
		printf "%-10s %-8s %10s %10s %8s %8s\n" "$count" "before" "$B_W" "$B_C" "$(ratio "$B_W" "${L_W:-0}")" \
			"$(ratio "$B_C" "${L_C:-0}")"
	fi
	if [[ -n "$love" ]]; then
		printf "%-10s %-8s %10s %10s\n" "$count" "LÖVE" "$L_W" "$L_C"
	fi
done
