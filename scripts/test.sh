#!/usr/bin/env bash
# Builds the engine with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the threaded tests under ThreadSanitizer and each fuzz target for a bounded time.
#   LUMORA_FUZZ_SECONDS  seconds per fuzz target (default 30; 0 skips fuzzing)
#   LUMORA_SKIP_TSAN=1   skips the ThreadSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

JOBS=$(nproc)
GEN=(-G Ninja)
WERROR=ON

echo "== build (asan+ubsan)"
cmake -S . -B build/asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_SANITIZE=ON -DLUMORA_WERROR=$WERROR -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS"

echo "== tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 300

if [ "${LUMORA_SKIP_TSAN:-0}" != "1" ] && [ -d tests/threads ]; then
  echo "== threaded tests (tsan)"
  cmake -S . -B build/tsan "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMORA_TSAN=ON -DLUMORA_WERROR=$WERROR -DLUMORA_BENCH=OFF >/dev/null
  cmake --build build/tsan -j "$JOBS" --target test_threads
  TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_threads
fi

FUZZ_SECONDS=${LUMORA_FUZZ_SECONDS:-30}
if [ "$FUZZ_SECONDS" != "0" ] && [ -d fuzz ]; then
  echo "== fuzz (${FUZZ_SECONDS}s per target)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMORA_FUZZ=ON -DLUMORA_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j "$JOBS" --target fuzzers
  for f in build/fuzz/fuzz/*Fuzz; do
    name=$(basename "$f")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    "$f" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      "$corpus" "${seeds[@]}" > "build/fuzz/$name.log" 2>&1 || { tail -50 "build/fuzz/$name.log"; exit 1; }
    echo "$name: $(ls "$corpus" | wc -l) corpus entries, no failure"
  done
fi
