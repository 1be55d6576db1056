#!/usr/bin/env bash
# Deepest trees benchmark: the game of the deep-tree test (groups nested as deep as the engine
# allows, built both ways, 200 000 levels asked for), whose first frame prints the processor
# seconds from the start of its chunk to the end of its first frame: building the trees and
# drawing them once. Prints the fastest and the median of DEEP_TREE_RUNS runs (default 5).
# The aim: under a second on a release build.
#
#   bench/objects/deep-tree.sh [BUILD_DIR]     (default build/bench)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
runs="${DEEP_TREE_RUNS:-5}"
need_built "$build" lumora "$lumora"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
times=()
for (( i = 0; i < runs; i++ )); do
	line=$(XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" "$lumora" --headless --frames 4 \
		"$here/../../tests/app/data/games/deeptree" 2>/dev/null | grep '^seconds' || true)
	[[ -n "$line" ]] || { echo "deep-tree.sh: the game printed no time" >&2; exit 1; }
	times+=( "$(cut -f2 <<<"$line")" )
done
printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "fastest %.3f s, median %.3f s of %d runs\n", a[1], a[int( ( NR + 1 ) / 2 )], NR }'
