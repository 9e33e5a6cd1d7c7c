#!/bin/sh
# headless.sh COMMAND [ARG...]: runs COMMAND with an X display and a D-Bus session bus. Where
# there is no display it starts its own Xvfb; where there is no session bus, its own bus, whose
# chatter (and that of the services it starts) goes to a file that is shown only when COMMAND
# fails. Both are stopped again afterwards. Exits with COMMAND's status.
set -eu

xvfb_pid=""
display_file=""
listening=0
bus_pid=""
bus_files=""

# The sockets the X server holds: the ones it listens on and one for each client.
server_sockets() {
  ls -l "/proc/$xvfb_pid/fd" 2>/dev/null | grep -c 'socket:' || true
}

cleanup() {
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  if [ -n "$bus_files" ]; then rm -rf "$bus_files"; fi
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

# A session bus of our own, as dbus-run-session would start it, but with its standard error in a
# file: run as root in a container, it reports that it cannot raise its descriptor limit, and the
# accessibility services it starts announce themselves, none of which concerns COMMAND.
start_session_bus() {
  bus_files=$(mktemp -d)
  dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 \
    3>"$bus_files/address" 4>"$bus_files/pid" 2>"$bus_files/log" </dev/null || {
    echo "headless.sh: the session bus did not start:" >&2
    cat "$bus_files/log" >&2
    exit 1
  }
  bus_pid=$(head -n1 "$bus_files/pid")
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus_files/address")
  export DBUS_SESSION_BUS_ADDRESS
}

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  start_session_bus
fi
status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "${bus_files:-/nonexistent}/log" ]; then
  echo "headless.sh: the session bus said:" >&2
  cat "$bus_files/log" >&2
fi
exit "$status"
