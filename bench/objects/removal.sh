#!/usr/bin/env bash
# Group removal benchmark: N and 4N rectangles in one group, all taken out first to last,
# last to first and in a fixed random order; prints the processor milliseconds of the
# removals (and of the frame after them, which collects them) for each, and the ratio of 4N
# to N, which stays near 4 when taking a child out costs the same whatever the group's size.
#
#   bench/objects/removal.sh [BUILD_DIR]        (default build/bench)
#
# Environment: REMOVAL_COUNT (N, default 20000), REMOVAL_REPEAT (3: the fastest run counts).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
n="${REMOVAL_COUNT:-20000}"
repeat="${REMOVAL_REPEAT:-3}"

need_built "$build" lumora "$lumora"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() { # ORDER COUNT: prints "removal-ms next-frame-ms", the fastest of $repeat runs
	local best="" line
	for (( i = 0; i < repeat; i++ )); do
		line="$(LUMORA_REMOVAL_ORDER=$1 LUMORA_REMOVAL_COUNT=$2 LP_NUM_THREADS=0 \
			"$lumora" run --headless --size 640x480 --sandbox "$work/sandbox" --frames 4 "$here/removal" \
			| awk '/^removal ms / { r = $3 } /^next frame ms / { f = $4 } END { print r, f }')"
		if [[ -z "$best" ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !( a + 0 < b + 0 ) }'; then best="$line"; fi
	done
	echo "$best"
}

printf '%-8s %10s %12s %10s %12s %8s\n' order "N ms" "N next ms" "4N ms" "4N next ms" "4N/N"
for order in first last random; do
	read -r small small_next <<<"$(run "$order" "$n")"
	read -r large large_next <<<"$(run "$order" $(( 4 * n )))"
	ratio="$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.1f", ( b > 0 ) ? a / b : 0 }')"
	printf '%-8s %10s %12s %10s %12s %8s\n' "$order" "$small" "$small_next" "$large" "$large_next" "$ratio"
done
