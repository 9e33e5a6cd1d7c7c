#!/bin/sh
# headless.sh COMMAND [ARG...]: runs COMMAND with an X display and a D-Bus session bus. Where
# there is no display it starts its own Xvfb (stopped again afterwards); where there is no
# session bus it runs COMMAND under dbus-run-session. Exits with COMMAND's status.
set -eu

xvfb_pid=""
display_file=""
listening=0

# The sockets the X server holds: the ones it listens on and one for each client.
server_sockets() {
  ls -l "/proc/$xvfb_pid/fd" 2>/dev/null | grep -c 'socket:' || true
}

cleanup() {
  if [ -n "$xvfb_pid" ]; then
    # Clients of the display end a moment after COMMAND: the web processes of its windows and
    # the accessibility bus that the session bus started. A server stopped under them makes
    # each one print "XIO: fatal IO error"; give them up to five seconds to leave first.
    tries=0
    while [ "$(server_sockets)" -gt "$listening" ] && [ "$tries" -lt 50 ]; do
      tries=$((tries + 1))
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$display_file" ]; then rm -f "$display_file"; fi
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  # -displayfd picks a free display number and writes it once the server accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  tries=0
  while [ ! -s "$display_file" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "headless.sh: Xvfb did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  listening=$(server_sockets)
  DISPLAY=":$(head -n1 "$display_file")"
  # Without a GPU, WebKit's accelerated compositing leaves the window blank under Xvfb.
  WEBKIT_DISABLE_COMPOSITING_MODE=1
  export DISPLAY WEBKIT_DISABLE_COMPOSITING_MODE
fi
# No accessibility bus is wanted, and GTK would otherwise look for one.
NO_AT_BRIDGE=1
export NO_AT_BRIDGE

status=0
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  dbus-run-session -- "$@" || status=$?
else
  "$@" || status=$?
fi
exit "$status"
