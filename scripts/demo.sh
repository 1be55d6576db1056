#!/usr/bin/env bash
# Builds the engine and runs the bundled demo game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target lumora lumorac
# Without arguments: the demo game, headless for 120 frames (two seconds at 60 fps), with
# its last frame saved as a PNG.
if [ "$#" -eq 0 ]; then
  capture=build/release/demo.png
  build/release/bin/lumora run --headless --frames 120 --capture "120:$capture" demo/hello
  echo "demo: last frame saved to $(pwd)/$capture"
else
  build/release/bin/lumora run "$@"
fi
