#!/bin/sh
# Builds the assistant and runs the bundled demo: a demo bank made on the spot (fresh key pairs,
# real Debian packages, a sealed catalogue and its signature) served on the loopback interface, and
# the window on it with per-user folders and a scratch dpkg root of its own, all in a temporary
# folder that is removed afterwards; the real settings and package database are never touched.
# With a display the window opens for the user until it is closed. Without one the demo runs
# under Xvfb, drives the page through a check and a repair, and prints the screenshots' paths.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

if [ -z "${TARNIVEL_RUN_BUILT:-}" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target tarnivel tarnivel-demo tarnivel_resources
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${TARNIVEL_RUN_HEADLESS:-}" ]; then
  # headless.sh starts Xvfb and a session bus, then runs this script again inside them.
  TARNIVEL_RUN_HEADLESS=1 TARNIVEL_RUN_BUILT=1 exec ./scripts/headless.sh "$0"
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/tarnivel-demo.XXXXXX")
trap 'rm -rf "$demo"' EXIT INT TERM

if [ -z "${TARNIVEL_RUN_HEADLESS:-}" ]; then
  ./build/bin/tarnivel-demo --folder "$demo"
else
  ./build/bin/tarnivel-demo --folder "$demo" --tour "$top/build/screenshots"
fi
