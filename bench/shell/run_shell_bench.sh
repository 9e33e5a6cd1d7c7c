#!/bin/sh
# run_shell_bench.sh [BUILD_DIR]: the assistant's window against a bare WebKitGTK program, in one
# run, side by side: the median script-message and prompt round trips (1,000 each) and the time
# from process start to page loaded. Prints both programs' figures and the ratios.
# Starts its own Xvfb and session bus where there are none. A figure that cannot be read (a
# program that printed no report line, or one without every round trip) ends the run with a
# message and a non-zero status, never with a ratio.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)

if [ -z "${TARNIVEL_BENCH_INSIDE:-}" ]; then
  TARNIVEL_BENCH_INSIDE=1 exec "$top/scripts/headless.sh" "$0" "$build"
fi

bare="$build/bin/bench-bare-webview"
ours="$build/bin/bench-tarnivel-window"
for program in "$bare" "$ours"; do
  [ -x "$program" ] || { echo "missing $program: build the bench targets first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/resources/resource" "$work/home" "$work/data/Tarnivel"
cp "$here/page/index.html" "$work/resources/resource/index.html"
page="$work/resources/resource/index.html"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  XDG_CACHE_HOME="$work/cache"
# The catalogue is not what is measured: point it at a file that is not there, so that the
# start-up load fails at once instead of waiting for a name lookup.
sqlite3 "$work/data/Tarnivel/Zivad.db" \
  "CREATE TABLE flag1 (id INTEGER PRIMARY KEY, name TEXT, type TEXT);
   INSERT INTO flag1 (name, type) VALUES ('configurl', 'file://$work/no-catalogue.xml'),
                                         ('lang', '2');"

fail() {
  echo "run_shell_bench.sh: $*" >&2
  exit 1
}

# The first line of a program's standard output that matches the extended regular expression
# $1 (the rest is the command). The assistant's window prints diagnostics of its own before its
# report, e.g. the catalogue load's "********Local url:..." line.
report_line() {
  pattern=$1
  shift
  "$@" 2>/dev/null | grep -m1 -E "$pattern" || true
}

# The number after "NAME": in the JSON line $2; empty when there is none.
json_number() {
  printf '%s\n' "$2" | sed -n "s/.*\"$1\":\([0-9][0-9.e+-]*\).*/\1/p"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Milliseconds from just before the start to the page's finished load.
startup_ms() {
  start=$(date +%s%N)
  line=$(report_line '^loaded [0-9]+$' "$@")
  [ -n "$line" ] || fail "$(basename "$1") printed no \"loaded\" line"
  loaded=${line#loaded }
  [ "$loaded" -gt "$start" ] || fail "$(basename "$1") reported a load before its start"
  echo "$(( (loaded - start) / 1000 ))" | awk '{ printf "%.1f\n", $1 / 1000 }'
}

# Appends the median message and prompt round trips of one --roundtrips run to $2 and $3.
roundtrips() {
  program=$1
  result=$(report_line '^\{"message_ms":' "$program" --roundtrips "$4")
  [ -n "$result" ] || fail "$(basename "$program") printed no round-trip report"
  for count in messages prompts; do
    n=$(json_number "$count" "$result")
    [ "${n:-0}" -ge 1000 ] || fail "$(basename "$program") timed ${n:-no} $count, not 1000: $result"
  done
  message=$(json_number message_ms "$result")
  prompt=$(json_number prompt_ms "$result")
  [ -n "$message" ] && [ -n "$prompt" ] || fail "unreadable report: $result"
  echo "$message" >> "$2"
  echo "$prompt" >> "$3"
}

runs=7
: > "$work/bare_start"; : > "$work/ours_start"
: > "$work/bare_msg"; : > "$work/ours_msg"; : > "$work/bare_prompt"; : > "$work/ours_prompt"
i=0
while [ "$i" -lt "$runs" ]; do
  # Alternate the programs, so that neither gains from what the other warmed up.
  startup_ms "$bare" --startup "$page" >> "$work/bare_start"
  startup_ms "$ours" --startup "$work/resources" >> "$work/ours_start"
  i=$((i + 1))
done
rounds=7
i=0
while [ "$i" -lt "$rounds" ]; do
  roundtrips "$bare" "$work/bare_msg" "$work/bare_prompt" "$page"
  roundtrips "$ours" "$work/ours_msg" "$work/ours_prompt" "$work/resources"
  i=$((i + 1))
done

report() {  # name unit bare-file ours-file target
  b=$(median < "$3"); o=$(median < "$4")
  # A zero or missing median is a figure that was not measured: no ratio can come of it.
  awk -v b="$b" -v o="$o" 'BEGIN { exit !(b > 0 && o > 0) }' ||
    fail "$1: no figure to compare (bare '$b', tarnivel '$o')"
  awk -v n="$1" -v u="$2" -v b="$b" -v o="$o" -v t="$5" 'BEGIN {
    r = o / b
    printf "%-28s bare %8.3f %s   tarnivel %8.3f %s   ratio %.3f (target <= %.1f) %s\n",
           n, b, u, o, u, r, t, (r <= t ? "ok" : "OVER")
  }'
}

echo "WebKitGTK window benchmarks (medians; $runs starts, $rounds x 1000 round trips each)"
report "script message round trip" ms "$work/bare_msg" "$work/ours_msg" 1.1
report "prompt round trip" ms "$work/bare_prompt" "$work/ours_prompt" 1.1
report "start to page loaded" ms "$work/bare_start" "$work/ours_start" 1.2
