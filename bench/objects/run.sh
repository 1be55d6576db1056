#!/usr/bin/env bash
# Plug-in object benchmark: 10000 rectangles moved every frame, made by the display library
# and made by a plug-in whose streams hold records for ids 21 to 23 only. Prints the
# processor milliseconds per frame of both (the fastest of REPEAT runs each).
#
#   bench/objects/run.sh [BUILD_DIR]        (default build/bench)
#
# Environment: LUMORA_OBJECTS_COUNT (10000), LUMORA_OBJECTS_WARMUP (20),
# LUMORA_OBJECTS_TIMED (100), OBJECTS_REPEAT (3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
plugin="$build/tests/plugins/Lumora_plugin_objtest.so"
repeat="${OBJECTS_REPEAT:-3}"
warmup="${LUMORA_OBJECTS_WARMUP:-20}"
timed="${LUMORA_OBJECTS_TIMED:-100}"

need_built "$build" "lumora lumora_objects_plugin" "$lumora" "$plugin"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/game" "$work/game"
mkdir -p "$work/game/lumora-plugins"
cp "$plugin" "$work/game/lumora-plugins/"

run() { # KIND: prints the processor milliseconds per frame
	LUMORA_OBJECTS=$1 LUMORA_OBJECTS_WARMUP=$warmup LUMORA_OBJECTS_TIMED=$timed LP_NUM_THREADS=0 \
		"$lumora" run --headless --size 640x480 --sandbox "$work/sandbox" --frames $(( warmup + timed + 1 )) \
		"$work/game" | awk '/^cpu ms\/frame / { print $3 }'
}

for kind in engine plugin; do
	best=""
	for (( i = 0; i < repeat; i++ )); do
		t="$(run "$kind")"
		best="$(awk -v a="$t" -v b="$best" 'BEGIN { print ( b == "" || a + 0 < b + 0 ) ? a : b }')"
	done
	echo "$kind rectangles: $best ms/frame"
done
