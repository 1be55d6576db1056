#!/usr/bin/env bash
# Sprite benchmark: the engine running game/ headless against the plain EGL/GLES2 yardstick,
# both at 640x480, for N = 1000, 10000 and 30000 moving sprites, then 10000 sprites that never
# move. Prints milliseconds per frame of each and their ratio.
#
#   bench/sprites/run.sh [BUILD_DIR]        (default build/bench)
#
# Each program times itself on the wall clock and in processor time (all its threads):
# WARMUP frames first (start-up and the first frames do not count), then TIMED frames. On a
# loaded machine the processor time is the steadier figure; LP_NUM_THREADS=0 keeps the
# software driver's drawing on the program's own thread. The runs of both programs alternate, REPEAT times,
# and the fastest of each is kept, so that the load of a shared machine falls on both alike.
# Environment: SPRITE_COUNTS ("1000 10000 30000"), SPRITE_WARMUP (20), SPRITE_TIMED (100),
# SPRITE_REPEAT (3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/bench}"
lumora="$build/bin/lumora"
yardstick="$build/bench/sprite_yardstick"
counts="${SPRITE_COUNTS:-1000 10000 30000}"
warmup="${SPRITE_WARMUP:-20}"
timed="${SPRITE_TIMED:-100}"
repeat="${SPRITE_REPEAT:-3}"

need_built "$build" "lumora sprite_yardstick" "$lumora" "$yardstick"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$lumora" build "$here/game" "$work/bundle" >/dev/null

engine() { # N STILL: prints "WALL CPU"
	LUMORA_SPRITES=$1 LUMORA_SPRITES_STILL=$2 LUMORA_SPRITES_WARMUP=$warmup LUMORA_SPRITES_TIMED=$timed \
		"$lumora" run --headless --size 640x480 --sandbox "$work/sandbox" --frames $(( warmup + timed + 1 )) \
		"$work/bundle" | times
}
plain() { # N STILL: prints "WALL CPU"
	local still=()
	if [[ "$2" == 1 ]]; then still=(--still); fi
	"$yardstick" "$here/game/sprite.png" "$1" "$warmup" "$timed" "${still[@]}" | times
}
times() { awk '/^ms\/frame / { w = $2 } /^cpu ms\/frame / { c = $3 } END { if ( w != "" && c != "" ) print w, c }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print ( b == "" || a + 0 < b + 0 ) ? a : b }'; }

# Sets E and P (wall clock) and EC and PC (processor time), in milliseconds per frame, of the
# engine and of the yardstick.
measure() { # N STILL
	local i e p
	E=""; P=""; EC=""; PC=""
	for (( i = 0; i < repeat; i++ )); do
		e=$(engine "$1" "$2"); p=$(plain "$1" "$2")
		if [[ -z "$e" || -z "$p" ]]; then echo "run.sh: a run printed no time" >&2; exit 1; fi
		E=$(smaller "${e% *}" "$E"); P=$(smaller "${p% *}" "$P")
		EC=$(smaller "${e#* }" "$EC"); PC=$(smaller "${p#* }" "$PC")
	done
}

ratio() { awk -v e="$1" -v p="$2" 'BEGIN { if ( p > 0 ) printf "%.2f", e / p; else printf "-" }'; }

printf "%-20s %10s %10s %6s %10s %10s %6s\n" "sprites (640x480)" "engine ms" "plain ms" "ratio" \
	"engine cpu" "plain cpu" "ratio"
for n in $counts; do
	measure "$n" 0
	printf "%-20s %10s %10s %6s %10s %10s %6s\n" "$n moving" "$E" "$P" "$(ratio "$E" "$P")" \
		"$EC" "$PC" "$(ratio "$EC" "$PC")"
done
# Nothing moves after the first frame: neither program draws again, so both are near 0.
measure 10000 1
printf "%-20s %10s %10s %6s %10s %10s %6s\n" "10000 unchanged" "$E" "$P" "-" "$EC" "$PC" "-"
