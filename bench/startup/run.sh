#!/usr/bin/env bash
# Start-up benchmark: an empty game (one rectangle) run by `lumora --headless --frames 1`
# against the bare EGL/GLES2 program drawing one frame (startup_bare). Prints the median
# milliseconds from start to exit of each, how much longer lumora takes than the bare
# program (the median of the rounds' differences), and what each maps at start.
#
#   bench/startup/run.sh [BUILD_DIR [OTHER_LUMORA]]     (default build/bench)
#
# With OTHER_LUMORA (the lumora of another build) that one runs too, for a before/after
# comparison. The programs run in rounds, one run of each a round, RUNS rounds
# (STARTUP_RUNS, default 41) after 3 warm-up rounds, in an order that turns from round to
# round, so that the load of a shared machine falls on all alike; a round's difference
# compares runs made moments apart.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
other="${2:-}"
bare="$build/bench/startup_bare"
runs="${STARTUP_RUNS:-41}"

need_built "$build" "lumora startup_bare" "$lumora" "$bare" ${other:+"$other"}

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

engine() { "$1" --headless --frames 1 --sandbox "$work/sandbox-$2" "$work/game"; }

# One round: each program once, from the one the round number picks on; prints the bare
# program's time, lumora's and the other lumora's (0 without one).
round() {
	local b=0 l=0 o=0 k
	for (( k = 0; k < 3; k++ )); do
		case $(( ( $1 + k ) % 3 )) in
			0) b=$(timed "$bare") ;;
			1) l=$(timed engine "$lumora" this) ;;
			2) if [[ -n "$other" ]]; then o=$(timed engine "$other" other); fi ;;
		esac
	done
	echo "$b $l $o"
}

: >"$work/rounds"
for (( i = 0; i < runs + 3; i++ )); do
	r=$(round "$i")
	if (( i >= 3 )); then echo "$r" >>"$work/rounds"; fi
done

column() { awk -v c="$1" '{ print $c }' "$work/rounds" | median; }
over() { awk -v c="$1" '{ print $c - $1 }' "$work/rounds" | median; }
libraries() { ldd "$1" | wc -l; }
printf "%-28s %10s %10s %10s\n" "start to exit ($runs rounds)" "median ms" "over bare" "libraries"
printf "%-28s %10s %10s %10s\n" "bare EGL program" "$(column 1)" "-" "$(libraries "$bare")"
printf "%-28s %10s %10s %10s\n" "lumora, empty game" "$(column 2)" "$(over 2)" "$(libraries "$lumora")"
if [[ -n "$other" ]]; then
	printf "%-28s %10s %10s %10s\n" "other lumora, empty game" "$(column 3)" "$(over 3)" "$(libraries "$other")"
fi
echo "over bare: the median of the rounds' differences; the aim is lumora within 10 ms of the bare program"
