#!/usr/bin/env bash
# Start-up benchmark: an empty game (one rectangle) run by `lumora --headless --frames 1`
# against the bare EGL/GLES2 program drawing one frame (startup_bare). Prints the median
# milliseconds from start to exit of each, their difference, and what lumora maps at start.
#
#   bench/startup/run.sh [BUILD_DIR [OTHER_LUMORA]]     (default build/bench)
#
# With OTHER_LUMORA (the lumora of another build) that one runs too, for a before/after
# comparison. The programs' runs alternate, RUNS times each (STARTUP_RUNS, default 41),
# after 3 warm-up runs of each, so that the load of a shared machine falls on all alike.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
other="${2:-}"
bare="$build/bench/startup_bare"
runs="${STARTUP_RUNS:-41}"

for program in "$lumora" "$bare" ${other:+"$other"}; do
	if [[ ! -x "$program" ]]; then
		echo "run.sh: $program is missing; build it first:" >&2
		echo "  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=ON" >&2
		echo "  cmake --build build/bench --target lumora startup_bare" >&2
		exit 2
	fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/game" "$work/game"

# Milliseconds the command takes from start to exit (its output discarded; a failure stops all).
timed() {
	local start end
	start=$(date +%s%N)
	if ! "$@" >/dev/null 2>"$work/err"; then
		echo "run.sh: $* failed:" >&2
		cat "$work/err" >&2
		exit 1
	fi
	end=$(date +%s%N)
	echo $(( ( end - start ) / 1000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", ( NR % 2 ) ? v[( NR + 1 ) / 2] / 1000 : ( v[NR / 2] + v[NR / 2 + 1] ) / 2000 }'; }

engine() { "$1" --headless --frames 1 --sandbox "$work/sandbox" "$work/game"; }

: >"$work/bare"; : >"$work/lumora"; : >"$work/other"
for (( i = 0; i < runs + 3; i++ )); do
	b=$(timed "$bare"); l=$(timed engine "$lumora")
	o=""; if [[ -n "$other" ]]; then o=$(timed engine "$other"); fi
	if (( i < 3 )); then continue; fi
	echo "$b" >>"$work/bare"; echo "$l" >>"$work/lumora"
	if [[ -n "$o" ]]; then echo "$o" >>"$work/other"; fi
done

B=$(median <"$work/bare"); L=$(median <"$work/lumora")
libraries() { ldd "$1" | wc -l; }
printf "%-28s %10s %10s %10s\n" "start to exit ($runs runs)" "median ms" "over bare" "libraries"
printf "%-28s %10s %10s %10s\n" "bare EGL program" "$B" "-" "$(libraries "$bare")"
printf "%-28s %10s %10s %10s\n" "lumora, empty game" "$L" "$(awk -v a="$L" -v b="$B" 'BEGIN { printf "%.1f", a - b }')" "$(libraries "$lumora")"
if [[ -n "$other" ]]; then
	O=$(median <"$work/other")
	printf "%-28s %10s %10s %10s\n" "other lumora, empty game" "$O" "$(awk -v a="$O" -v b="$B" 'BEGIN { printf "%.1f", a - b }')" "$(libraries "$other")"
fi
