# Sourced by the benchmarks' scripts.
# need_built BUILD_DIR "TARGETS" FILE...: ends the script (status 2), saying how to build it,
# when one of the files is missing.
need_built() {
	local build="$1" targets="$2" file
	shift 2
	for file in "$@"; do
		[[ -e "$file" ]] && continue
		echo "$(basename "$0"): $file is missing; build it first:" >&2
		echo "  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=ON" >&2
		echo "  cmake --build $build --target $targets" >&2
		exit 2
	done
}
