#!/bin/sh
# Downloads one body over loopback with Downloader and with curl, alternating, in one run, and
# compares throughput and peak memory.
#
#   bench/repair/run_download_bench.sh [BUILD_DIR] [MIB] [ROUNDS]
#
# Targets: throughput at least 0.8 times curl's (medians of the rounds); peak resident memory of
# the Downloader at most 1.25 times the body plus 50 MiB.
set -eu

build=${1:-build}
mib=${2:-512}
rounds=${3:-5}
bench="$build/bench/repair"
[ -x "$bench/repair_download_bench" ] && [ -x "$bench/repair_blob_server" ] || {
  echo "build the targets repair_download_bench and repair_blob_server in $build first" >&2
  exit 2
}

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bench/repair_blob_server" "$mib" > "$work/port" &
server_pid=$!
while [ ! -s "$work/port" ]; do
  kill -0 "$server_pid" 2>/dev/null || { echo "blob_server did not start" >&2; exit 1; }
  sleep 0.1
done
url="http://127.0.0.1:$(cat "$work/port")/blob.deb"

# One measured run: prints "<wall seconds> <peak KiB>" (the peak resident set of the process).
measure_curl() {
  /usr/bin/time -f '%e %M' -o "$work/time" curl -s -o /dev/null "$url"
  cat "$work/time"
}

# The Downloader keeps the body in a memory file that the resident set does not show, so its
# peak is the program's own count: peak resident set plus the body's pages.
measure_ours() {
  /usr/bin/time -f '%e' -o "$work/time" "$bench/repair_download_bench" "$url" > "$work/out"
  echo "$(cat "$work/time") $(cut -d' ' -f3 "$work/out")"
}

: > "$work/curl"
: > "$work/ours"
i=0
while [ "$i" -lt "$rounds" ]; do
  measure_curl >> "$work/curl"
  measure_ours >> "$work/ours"
  i=$((i + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
curl_s=$(cut -d' ' -f1 "$work/curl" | median)
ours_s=$(cut -d' ' -f1 "$work/ours" | median)
ours_kib=$(cut -d' ' -f2 "$work/ours" | sort -n | tail -1)
curl_kib=$(cut -d' ' -f2 "$work/curl" | sort -n | tail -1)

awk -v mib="$mib" -v cs="$curl_s" -v os="$ours_s" -v ok="$ours_kib" -v ck="$curl_kib" \
    -v rounds="$rounds" 'BEGIN {
  ct = mib / cs; ot = mib / os; ratio = ot / ct
  limit = (1.25 * mib + 50) * 1024
  printf "body %d MiB over loopback, %d rounds, median wall time\n", mib, rounds
  printf "curl -o /dev/null: %.2f s  %.0f MiB/s  peak %.1f MiB\n", cs, ct, ck / 1024
  printf "Downloader:        %.2f s  %.0f MiB/s  peak %.1f MiB\n", os, ot, ok / 1024
  printf "throughput ratio %.2f (target >= 0.80): %s\n", ratio, (ratio >= 0.8) ? "met" : "NOT met"
  printf "peak memory %.1f MiB (limit %.1f MiB): %s\n", ok / 1024, limit / 1024,
         (ok <= limit) ? "met" : "NOT met"
}'
