#!/bin/sh
# Builds the assistant and starts its window on a demo home (the real home is never touched).
# With a display the window opens there until it is closed. Without one it opens under Xvfb,
# a screenshot of it is saved (its path is printed) and the window is closed again.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

if [ -z "${TARNIVEL_RUN_BUILT:-}" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target tarnivel tarnivel-screenshot tarnivel_resources
fi

if [ -z "${TARNIVEL_DEMO_HOME:-}" ]; then
  demo_home=$(mktemp -d)
  trap 'rm -rf "$demo_home"' EXIT
  export TARNIVEL_DEMO_HOME="$demo_home"
  export HOME="$demo_home" XDG_DATA_HOME="$demo_home/data" XDG_CONFIG_HOME="$demo_home/config" \
    XDG_CACHE_HOME="$demo_home/cache"
fi

if [ -n "${DISPLAY:-}" ] && [ -z "${TARNIVEL_RUN_HEADLESS:-}" ]; then
  exec ./build/bin/tarnivel
fi

if [ -z "${TARNIVEL_RUN_HEADLESS:-}" ]; then
  # headless.sh starts Xvfb and a session bus, then runs this script again inside them.
  TARNIVEL_RUN_HEADLESS=1 TARNIVEL_RUN_BUILT=1 exec ./scripts/headless.sh "$0"
fi

log="$TARNIVEL_DEMO_HOME/tarnivel.log"
./build/bin/tarnivel > "$log" 2>&1 &
app=$!
tries=0
# The window logs the network state once the page has loaded.
until grep -q "setBottomNet" "$log" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$app" 2>/dev/null; then
    cat "$log" >&2
    echo "run.sh: the window did not load its page" >&2
    kill "$app" 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
sleep 1  # let the page's first answers arrive and be painted
mkdir -p "$top/build/screenshots"
shot="$top/build/screenshots/tarnivel-window.png"
./build/bin/tarnivel-screenshot "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "screenshot: $shot"
