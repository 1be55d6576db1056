#!/usr/bin/env bash
# Table view benchmark: game/ run headless with 1000, 2000, 5000 and 10000 rows (or the
# counts in ROW_COUNTS), each REPEAT times (default 3), the fastest run kept. Prints per count
# the milliseconds of the inserts, of the first frame (layout and drawing of the visible rows)
# and of a scroll to the last row, and the insert time per 1000 rows: linear growth keeps that
# last column flat.
#
#   bench/tableview/run.sh [BUILD_DIR]        (default build/bench)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
counts="${ROW_COUNTS:-1000 2000 5000 10000}"
repeat="${REPEAT:-3}"

need_built "$build" lumora "$lumora"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$lumora" build "$here/game" "$work/bundle" >/dev/null

printf "%8s %10s %12s %10s %16s\n" "rows" "insert ms" "1st frame ms" "scroll ms" "insert ms/1000"
for n in $counts; do
	best=""
	for (( i = 0; i < repeat; i++ )); do
		line=$(LUMORA_ROWS=$n "$lumora" run --headless --sandbox "$work/sandbox" --frames 5 "$work/bundle" | grep '^rows ')
		if [[ -z "$line" ]]; then echo "run.sh: the run printed no time" >&2; exit 1; fi
		# rows N insert X first frame Y scroll Z rendered R
		read -r _ _ _ insert _ _ first _ scroll _ _ <<< "$line"
		if [[ -z "$best" ]] || awk -v a="$insert" -v b="${best%% *}" 'BEGIN { exit !( a + 0 < b + 0 ) }'; then
			best="$insert $first $scroll"
		fi
	done
	read -r insert first scroll <<< "$best"
	printf "%8s %10s %12s %10s %16s\n" "$n" "$insert" "$first" "$scroll" \
		"$(awk -v t="$insert" -v n="$n" 'BEGIN { printf "%.2f", t * 1000 / n }')"
done
