#!/usr/bin/env bash
# Group children benchmark: every way a game changes a group's order, with N and 4N
# rectangles in the group (see children/main.lua for the patterns). Prints the processor
# milliseconds each pattern's changes took at N and 4N and their ratio, which stays near 4
# while every change and every read by index costs O(log n). The depth sort (a background
# first, the others brought to the front every frame) runs N/10 and 4N/10 children for
# three windows of CHILDREN_FRAMES frames: it prints the milliseconds per frame of each
# window (flat over a long run) and compares the last windows. With CHILDREN_OPS set, the
# queue patterns make as many changes at both sizes, so that their ratio stays near 1.
#
#   bench/objects/children.sh [BUILD_DIR] [PATTERN...]        (default build/bench, all)
#
# Environment: CHILDREN_COUNT (N, default 20000), CHILDREN_FRAMES (100), CHILDREN_REPEAT
# (3), CHILDREN_PICK (fastest, the default, or median: which of the repeated runs counts;
# the median is steadier on a loaded machine), CHILDREN_OPS (the number of changes of the
# queue patterns at both sizes; the count of children when unset).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
shift || true
lumora="$build/bin/lumora"
n="${CHILDREN_COUNT:-20000}"
frames="${CHILDREN_FRAMES:-100}"
repeat="${CHILDREN_REPEAT:-3}"
pick="${CHILDREN_PICK:-fastest}"
patterns=( "$@" )
if (( ${#patterns[@]} == 0 )); then
	patterns=( first last random head tail filter tofront toback tofront-read toback-read front middle moves mixed queue queue-moves depthsort )
fi

need_built "$build" lumora "$lumora"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() { # PATTERN COUNT: prints "ms windows" of the fastest (or median) of $repeat runs
	local line length=3 lines=""
	[[ "$1" == depthsort ]] && length=$(( 3 * frames + 4 ))
	for (( i = 0; i < repeat; i++ )); do
		line="$(LUMORA_CHILDREN_PATTERN=$1 LUMORA_CHILDREN_COUNT=$2 LUMORA_CHILDREN_FRAMES=$frames \
			LUMORA_CHILDREN_OPS="${CHILDREN_OPS:-}" LP_NUM_THREADS=0 \
			"$lumora" run --headless --size 640x480 --sandbox "$work/sandbox" --frames "$length" "$here/children" \
			| awk '/^ms / { m = $2 } /^windows / { w = $2 "/" $3 "/" $4 } END { print m, ( w == "" ? "-" : w ) }')"
		lines+="$line"$'\n'
	done
	local sorted
	sorted="$(printf '%s' "$lines" | sort -g -k1,1)"
	if [[ "$pick" == median ]]; then
		sed -n "$(( ( repeat + 1 ) / 2 ))p" <<<"$sorted"
	else
		head -1 <<<"$sorted"
	fi
}

printf '%-13s %10s %10s %6s  %s\n' pattern "N ms" "4N ms" "4N/N" "depth sort ms/frame by window (N, 4N)"
for pattern in "${patterns[@]}"; do
	size="$n"
	[[ "$pattern" == depthsort ]] && size=$(( n / 10 ))
	read -r small small_windows <<<"$(run "$pattern" "$size")"
	read -r large large_windows <<<"$(run "$pattern" $(( 4 * size )))"
	ratio="$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.1f", ( b > 0 ) ? a / b : 0 }')"
	windows=""
	[[ "$small_windows" != - ]] && windows="$small_windows, $large_windows"
	printf '%-13s %10s %10s %6s  %s\n' "$pattern" "$small" "$large" "$ratio" "$windows"
done
