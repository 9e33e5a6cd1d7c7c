#!/bin/sh
# wayland.sh COMMAND [ARG...]: runs COMMAND as a client of a headless Wayland compositor (weston's
# headless backend, drawing with pixman), with no X display and a D-Bus session bus of its own.
# The compositor lives in a private runtime folder and is stopped again afterwards. Exits with
# COMMAND's status.
set -eu

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tarnivel-wayland.XXXXXX")
chmod 700 "$runtime"
socket=tarnivel-wayland-0
weston_pid=""
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT INT TERM

XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" \
  --use-pixman --no-config --idle-time=0 --width=1280 --height=800 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
tries=0
while [ ! -S "$runtime/$socket" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "wayland.sh: weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  sleep 0.1
done

# Only the Wayland display: GTK must not fall back to an X server that happens to be there.
unset DISPLAY
XDG_RUNTIME_DIR="$runtime"
WAYLAND_DISPLAY="$socket"
GDK_BACKEND=wayland
# No accessibility bus is wanted, and GTK would otherwise look for one.
NO_AT_BRIDGE=1
export XDG_RUNTIME_DIR WAYLAND_DISPLAY GDK_BACKEND NO_AT_BRIDGE

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
