#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the engine needs.
# Idempotent: packages already present are skipped, and apt-get update runs only when
# something must be installed.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # Lua 5.1 and the C modules linked statically into the engine
  liblua5.1-0-dev lua5.1 lua-lpeg-dev lua-lpeg lua-socket-dev lua-socket
  lua-filesystem-dev lua-dkjson
  # storage, JSON, crypto, unicode
  libsqlite3-dev nlohmann-json3-dev libssl-dev nettle-dev libutf8proc-dev libicu-dev
  # rendering, window and input (Mesa gives a real GL ES context headless)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev
  # physics, audio
  libbox2d-dev libopenal-dev libsndfile1-dev libmpg123-dev
  # text and images
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libfribidi-dev libraqm-dev
  fonts-dejavu-core fonts-droid-fallback
  libpng-dev libjpeg62-turbo-dev libexif-dev
  # network
  libcurl4-openssl-dev libcpp-httplib-dev
  # desktop notifications (window runs; tests serve them on a private session bus)
  libnotify-dev dbus-daemon
  # which processes hold a connection to a test's bus (socket statistics); pgrep for the test
  # script's side builds
  iproute2 procps
  # web pop-ups: WPE WebKit rendered off-screen through the fdo backend
  libwpewebkit-1.1-dev libwpebackend-fdo-1.0-dev
  # video: decoding, scaling, resampling (tests encode their fixtures with libavcodec)
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # pointer and keys driven from outside a window in tests; a window's pixels read with Xlib
  xdotool python3
  # a private sound server that window tests play to and record from
  pulseaudio
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# The package manager's output goes to a log; each step prints one line, and a failing step
# shows the end of the log.
LOG="$(cd "$(dirname "$0")/.." && pwd)/build/install-deps.log"
mkdir -p "$(dirname "$LOG")"
: > "$LOG"
step() {
  local what=$1; shift
  echo "install-deps: $what"
  if ! "$@" >> "$LOG" 2>&1; then
    echo "install-deps: failed: $what (the whole output is in $LOG):" >&2
    tail -n 30 "$LOG" >&2
    exit 1
  fi
}
step "updating the package lists" $SUDO apt-get update -qq
step "installing ${#missing[@]} packages: ${missing[*]}" \
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done (log: $LOG)"
