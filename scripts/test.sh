#!/usr/bin/env bash
# Builds the engine with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then the threaded tests under ThreadSanitizer and the fuzz targets for a bounded total
# time (those two are built beside the tests, at the lowest priority). Prints the wall time of each stage and, at the end, all of them; fails when a stage
# fails or when the run left files in the source tree (scratch files belong under build/).
#   LUMORA_JOBS          jobs for building, testing and fuzzing (default: the processors this
#                        process may run on, so `taskset -c 0,1 scripts/test.sh` uses 2)
#   LUMORA_FUZZ_SECONDS  total fuzzing time, split evenly across the targets, which run
#                        LUMORA_JOBS at a time (default 120; 0 skips fuzzing)
#   LUMORA_SKIP_TSAN=1   skips the ThreadSanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

JOBS=${LUMORA_JOBS:-$(nproc)}
GEN=(-G Ninja)
WERROR=ON

# Processor seconds (user + system) of every child this shell has waited for so far.
# (cutime and cstime of this shell's /proc entry: $$ is this shell even in a subshell.)
child_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%d", ($14 + $15) / hz }' "/proc/$$/stat"
}

# Stage timing: "== name" when a stage starts, its wall and processor time when the next one
# starts. The processor time is the reliable figure on a shared machine.
TIMES=()
stage_name=""
stage_start=$SECONDS
stage_cpu=$(child_cpu)
stage() {
  if [ -n "$stage_name" ]; then
    local took=$((SECONDS - stage_start)) cpu=$(($(child_cpu) - stage_cpu))
    TIMES+=("$(printf '%-24s %5d s %7d processor s' "$stage_name" "$took" "$cpu")")
    echo "-- $stage_name: ${took} s (${cpu} processor s)"
  fi
  stage_name=$1
  stage_start=$SECONDS
  stage_cpu=$(child_cpu)
  [ -n "$stage_name" ] && echo "== $stage_name"
  return 0
}

# What the run adds to the source tree outside build/ (untracked or ignored files).
strays() {
  git status --porcelain --untracked-files=all --ignored=matching 2>/dev/null \
    | sed -n 's/^\(??\|!!\) //p' | grep -v '^build' || true
}
strays_before=$(strays)

# The sanitizer build is the default configuration (benchmarks included), so every target a
# plain `cmake --build` makes compiles warning-free here.
stage "build (asan+ubsan)"
cmake -S . -B build/asan "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMORA_SANITIZE=ON -DLUMORA_WERROR=$WERROR -DLUMORA_BENCH=ON >/dev/null
cmake --build build/asan -j "$JOBS"

# The ThreadSanitizer and fuzzing builds run beside the tests at the lowest priority: they
# take the processor time the tests leave idle (a window's paced frames, a page's or a
# server's wait, a disk's sync) and yield it whenever a test wants it. Their output goes to
# build/side-builds.log, shown if they fail.
WANT_TSAN=0
if [ "${LUMORA_SKIP_TSAN:-0}" != "1" ] && [ -d tests/threads ]; then WANT_TSAN=1; fi
FUZZ_SECONDS=${LUMORA_FUZZ_SECONDS:-120}
WANT_FUZZ=0
if [ "$FUZZ_SECONDS" != "0" ] && [ -d fuzz ]; then WANT_FUZZ=1; fi
side_builds() {
  renice -n 19 -p "$BASHPID" >/dev/null
  if [ "$WANT_TSAN" = 1 ]; then
    cmake -S . -B build/tsan "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUMORA_TSAN=ON -DLUMORA_WERROR=$WERROR -DLUMORA_BENCH=OFF >/dev/null
    cmake --build build/tsan -j "$JOBS" --target test_threads
  fi
  if [ "$WANT_FUZZ" = 1 ]; then
    CC=clang CXX=clang++ cmake -S . -B build/fuzz "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUMORA_FUZZ=ON -DLUMORA_BENCH=OFF >/dev/null
    cmake --build build/fuzz -j "$JOBS" --target fuzzers
  fi
}
mkdir -p build
( side_builds ) >build/side-builds.log 2>&1 &
side_pid=$!
# A failing stage ends the script: the side builds end with it.
kill_tree() { local child; for child in $(pgrep -P "$1"); do kill_tree "$child"; done; kill "$1" 2>/dev/null || true; }
trap 'if [ -n "$side_pid" ]; then kill_tree "$side_pid"; fi' EXIT
# Waits for the side builds; shows their output when they failed.
side_builds_done() {
  if [ -n "$side_pid" ]; then
    local status=0
    wait "$side_pid" || status=$?
    side_pid=""
    if [ "$status" != 0 ]; then
      echo "the ThreadSanitizer or fuzzing build failed:"; tail -80 build/side-builds.log; exit 1
    fi
  fi
}

stage "tests"
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime misreads some threads' dynamic storage
# blocks and crashes LeakSanitizer's own scan ("Tracer caught signal 11"); see docs/testing.md.
# The fuzzers inherit the settings.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# CTest starts the longest tests first when it knows their times; a new build folder has not
# timed any yet, so it starts from the times of a full run kept in the tree.
costs=build/asan/Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi
ctest --test-dir build/asan --output-on-failure -j "$JOBS" --timeout 300

stage "tsan and fuzz builds (what the tests left)"
side_builds_done

if [ "$WANT_TSAN" = 1 ]; then
  stage "threaded tests (tsan)"
  TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/test_threads
fi

if [ "$WANT_FUZZ" = 1 ]; then
  targets=(build/fuzz/fuzz/*Fuzz)
  per=$((FUZZ_SECONDS / ${#targets[@]}))
  [ "$per" -lt 5 ] && per=5
  stage "fuzz (${FUZZ_SECONDS} s: ${per} s for each of ${#targets[@]} targets, $JOBS at a time)"
  mkdir -p build/fuzz/artifacts
  # Runs one target on its corpus and seeds; crash inputs go under build/fuzz/artifacts.
  fuzz_one() {
    local f=$1 per=$2 name corpus
    name=$(basename "$f")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    local seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    if "$f" -max_total_time="$per" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="build/fuzz/artifacts/$name-" "$corpus" "${seeds[@]}" > "build/fuzz/$name.log" 2>&1; then
      echo "$name: $(ls "$corpus" | wc -l) corpus entries, no failure"
    else
      echo "$name: FAILED"; tail -50 "build/fuzz/$name.log"; return 1
    fi
  }
  # Every target runs equally long, so batches of JOBS targets keep the processors busy.
  failed=0
  for ((i = 0; i < ${#targets[@]}; i += JOBS)); do
    pids=()
    for f in "${targets[@]:i:JOBS}"; do
      fuzz_one "$f" "$per" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  done
  [ "$failed" = 0 ] || exit 1
fi

stage "source tree check"
new_strays=$(comm -13 <(echo "$strays_before" | sort) <(strays | sort))
if [ -n "$new_strays" ]; then
  echo "the run wrote into the source tree (scratch files belong under build/):"
  echo "$new_strays"
  exit 1
fi
stage ""
echo "== time per stage ($JOBS jobs)"
printf '%s\n' "${TIMES[@]}"
