#!/usr/bin/env bash
# Text benchmark: the engine running game/ headless against the plain HarfBuzz + FreeType +
# EGL/GLES2 yardstick, both at 640x480: 200 and 1000 labels whose strings change every
# frame, then 200 texts of one long wrapped paragraph that changes every frame. Prints
# milliseconds per frame of each and their ratio.
#
#   bench/text/run.sh [BUILD_DIR [OTHER_LUMORA]]        (default build/release)
#
# OTHER_LUMORA, when given, is another build of the engine (an earlier commit, say) run on the
# same scenes in the same rounds; its figures are printed beside.
# Each program times itself on the wall clock and in processor time (all its threads):
# WARMUP frames first, then TIMED frames. LP_NUM_THREADS=0 keeps the software driver's
# drawing on the program's own thread, so processor time is the steadier figure on a shared
# machine. The runs alternate, REPEAT times, and the fastest of each is kept.
# Environment: TEXT_WARMUP (20), TEXT_TIMED (100), TEXT_REPEAT (3).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../need-built.sh"
build="${1:-build/release}"
other="${2:-}"
lumora="$build/bin/lumora"
yardstick="$build/bench/text_yardstick"
font="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
warmup="${TEXT_WARMUP:-20}"
timed="${TEXT_TIMED:-100}"
repeat="${TEXT_REPEAT:-3}"
export LP_NUM_THREADS=0

need_built "$build" "lumora text_yardstick" "$lumora" "$yardstick" ${other:+"$other"}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$lumora" build "$here/game" "$work/bundle" >/dev/null

engine() { # LUMORA N SCENE: prints "WALL CPU"
	LUMORA_TEXTS=$2 LUMORA_TEXT_SCENE=$3 LUMORA_TEXT_WARMUP=$warmup LUMORA_TEXT_TIMED=$timed \
		"$1" run --headless --size 640x480 --sandbox "$work/sandbox" --frames $(( warmup + timed + 2 )) \
		"$work/bundle" | times
}
plain() { # N SCENE: prints "WALL CPU"
	local flag=()
	if [[ "$2" == paragraph ]]; then flag=(--paragraph); fi
	"$yardstick" "$font" "$1" "$warmup" "$timed" "${flag[@]}" | times
}
times() { awk '/^ms\/frame / { w = $2 } /^cpu ms\/frame / { c = $3 } END { if ( w != "" && c != "" ) print w, c }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print ( b == "" || a + 0 < b + 0 ) ? a : b }'; }
ratio() { awk -v e="$1" -v p="$2" 'BEGIN { if ( p > 0 ) printf "%.2f", e / p; else printf "-" }'; }

# Processor time per frame (fastest of REPEAT): EC engine, PC yardstick, OC the other engine.
measure() { # N SCENE
	local i e p o
	EC=""; PC=""; OC=""
	for (( i = 0; i < repeat; i++ )); do
		e=$(engine "$lumora" "$1" "$2"); p=$(plain "$1" "$2")
		if [[ -z "$e" || -z "$p" ]]; then echo "run.sh: a run printed no time" >&2; exit 1; fi
		EC=$(smaller "${e#* }" "$EC"); PC=$(smaller "${p#* }" "$PC")
		if [[ -n "$other" ]]; then
			o=$(engine "$other" "$1" "$2")
			if [[ -z "$o" ]]; then echo "run.sh: the other engine printed no time" >&2; exit 1; fi
			OC=$(smaller "${o#* }" "$OC")
		fi
	done
}

printf "%-22s %11s %11s %6s %11s %6s\n" "texts (640x480)" "engine cpu" "plain cpu" "ratio" "other cpu" "e/o"
for scene in "200 counters" "1000 counters" "200 paragraph"; do
	measure $scene
	printf "%-22s %11s %11s %6s %11s %6s\n" "$scene" "$EC" "$PC" "$(ratio "$EC" "$PC")" \
		"${OC:--}" "$( [[ -n "$OC" ]] && ratio "$EC" "$OC" || echo - )"
done
