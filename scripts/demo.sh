#!/usr/bin/env bash
# Builds the engine and runs the bundled demo game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target lumora lumorac
# Without arguments: the demo game, headless for 120 frames (two seconds at 60 fps).
if [ "$#" -eq 0 ]; then
  set -- --headless --frames 120 demo/hello
fi
build/release/bin/lumora run "$@"
