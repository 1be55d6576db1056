# Shared by the window frame benchmarks (sourced): runs each game of "$work/KIND" for each
# build of builds[] in a window under xvfb-run, RUNS times after one warm-up run of each,
# the builds alternating, and prints the table of their longest frames against the median.
# The game prints "RESULT <longest ms> <median ms> [<longest early ms>]" (frames_measure's
# table, with the third figure when there is one: the longest of the frames before what the
# game times; frames_runs keeps any figures). Set before: builds, kinds, work, runs,
# frames_screen (WxHxDEPTH) and frames_size (lumora's --size); frames_cold (0 or 1) and
# frames_column (the table's column width) are optional.

# frames_run BUILD_INDEX KIND: one run, appending its figures. With frames_cold=1 the
# driver's shader cache lumora keeps for the games (XDG_CACHE_HOME/lumora/shaders) is
# emptied before the run, as on a machine that never ran the game.
frames_run() {
	local build="${builds[$1]}" out="$work/$1.$2"
	local line
	[[ "${frames_cold:-0}" != 1 ]] || rm -rf "$work/cache.$1/lumora/shaders"
	line=$(XDG_CACHE_HOME="$work/cache.$1" XDG_DATA_HOME="$work/data.$1" env -u SDL_VIDEODRIVER \
		xvfb-run -a -s "-screen 0 $frames_screen" "$build/bin/lumora" --size "$frames_size" "$work/$2" 2>/dev/null \
		| grep '^RESULT' || true)
	set -- $line
	shift || true
	if [[ $# -ge 2 ]]; then echo "$*" >>"$out"; else echo "nan nan" >>"$out"; fi
}

# frames_runs: the warm-up runs (the driver's shader cache), then the timed runs; each run's
# two figures are a line of "$work/BUILD_INDEX.KIND".
frames_runs() {
	local b i kind
	for (( b = 0; b < ${#builds[@]}; b++ )); do
		for kind in "${kinds[@]}"; do frames_run "$b" "$kind"; : >"$work/$b.$kind"; done
	done
	for (( i = 0; i < runs; i++ )); do
		for kind in "${kinds[@]}"; do
			for (( b = 0; b < ${#builds[@]}; b++ )); do frames_run "$b" "$kind"; done
		done
	done
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int( ( NR + 1 ) / 2 )] }'; }

# frames_measure: the runs, then the table.
frames_measure() {
	local b kind f ms x early
	frames_runs
	printf '%-24s' "build"
	for kind in "${kinds[@]}"; do printf " %-${frames_column:-18}s" "$kind"; done
	echo
	for (( b = 0; b < ${#builds[@]}; b++ )); do
		printf '%-24s' "${builds[$b]}"
		for kind in "${kinds[@]}"; do
			f="$work/$b.$kind"
			ms=$(awk '{ print $1 }' "$f" | median)
			x=$(awk '{ if ( $1 == "nan" || $2 == "nan" || $2 <= 0 ) print "nan"; else printf "%.2f\n", $1 / $2 }' "$f" | median)
			early=$(awk '{ if ( NF >= 3 ) print $3 }' "$f" | median)
			if [[ -n "$early" ]]; then early="; early ${early} ms"; fi
			printf " %-${frames_column:-18}s" "${x}x (${ms} ms${early})"
		done
		echo
	done
	echo "driver cache: $( [[ "${frames_cold:-0}" == 1 ]] && echo "emptied before each run" || echo "left by the runs before" )"
	echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}
