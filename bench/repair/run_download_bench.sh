#!/bin/sh
# Downloads one body over loopback with Downloader and with curl, alternating, in one run, and
# compares throughput and peak memory.
#
#   bench/repair/run_download_bench.sh [BUILD_DIR] [MIB] [ROUNDS]
#
# Downloader writes the body to a file of its own as it arrives and hashes it (MD5 and SHA-256)
# on the way; curl only reads it (-o /dev/null). Targets: throughput at least 0.9 times curl's
# (medians of the rounds); peak memory at most 64 MiB, counted as the peak resident set
# (/usr/bin/time's maximum resident set size, the kernel's own figure) plus the largest amount of
# shared memory the process held at once (memfd, /dev/shm or tmpfs files among its open files,
# sampled every 10 ms by the program). For reference it also times openssl dgst -md5 over the
# same body: the MD5 alone bounds what any client that checks it can reach. Exit status 0 only
# when every figure was read and every target met; 1 when a figure cannot be read, 3 when a
# target is missed.
set -eu

build=${1:-build}
mib=${2:-512}
rounds=${3:-5}
bench="$build/bench/repair"
[ -x "$bench/repair_download_bench" ] && [ -x "$bench/repair_blob_server" ] || {
  echo "build the targets repair_download_bench and repair_blob_server in $build first" >&2
  exit 2
}

fail() {
  echo "run_download_bench: $*" >&2
  exit 1
}

# The downloaded files land beside the build, on the disk it is on: in a tmpfs folder they would
# be shared memory themselves.
work=$(cd "$(mktemp -d "$build/download-bench.XXXXXX")" && pwd)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data"

"$bench/repair_blob_server" "$mib" > "$work/port" &
server_pid=$!
while [ ! -s "$work/port" ]; do
  kill -0 "$server_pid" 2>/dev/null || fail "blob_server did not start"
  sleep 0.1
done
url="http://127.0.0.1:$(cat "$work/port")/blob.deb"

# The body as curl receives it, outside the measured rounds: every measured download of ours must
# end with the same digest, and hashing it alone shows how fast any client that checks the MD5
# can be on this machine.
curl -s -o "$work/body" "$url" || fail "curl could not fetch $url"
expected_md5=$(md5sum "$work/body" | cut -d' ' -f1)

number() { printf '%s' "$1" | grep -Eq '^[0-9]+(\.[0-9]+)?$'; }

# One measured run of curl: "<wall seconds> <peak resident KiB>".
measure_curl() {
  /usr/bin/time -f '%e %M' -o "$work/time" curl -s -o /dev/null "$url" || fail "curl failed"
  read -r seconds kib < "$work/time" || fail "no figures from /usr/bin/time for curl"
  number "$seconds" && number "$kib" || fail "unreadable figures for curl: $(cat "$work/time")"
  echo "$seconds $kib"
}

# One measured MD5 of the body alone, read from the page cache: "<wall seconds>".
measure_md5() {
  /usr/bin/time -f '%e' -o "$work/time" openssl dgst -md5 "$work/body" > /dev/null ||
    fail "openssl dgst failed"
  read -r seconds < "$work/time" || fail "no figure from /usr/bin/time for openssl"
  number "$seconds" || fail "unreadable figure for openssl: $(cat "$work/time")"
  echo "$seconds"
}

# One measured run of ours: "<wall seconds> <peak resident KiB> <peak shared KiB>".
measure_ours() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$bench/repair_download_bench" "$url" > "$work/out" ||
    fail "the download failed: $(cat "$work/out")"
  read -r seconds kib < "$work/time" || fail "no figures from /usr/bin/time"
  read -r bytes _ _ shared_kib md5 < "$work/out" || fail "no figures from repair_download_bench"
  number "$seconds" && number "$kib" && number "$shared_kib" && number "$bytes" ||
    fail "unreadable figures: $(cat "$work/time") / $(cat "$work/out")"
  [ "$bytes" -eq $((mib * 1048576)) ] || fail "received $bytes bytes, not $mib MiB"
  [ "$md5" = "$expected_md5" ] || fail "received MD5 $md5, curl received $expected_md5"
  leftovers=$(find "$XDG_DATA_HOME" -type f | wc -l)
  [ "$leftovers" -eq 0 ] || fail "$leftovers downloaded files left behind"
  echo "$seconds $kib $shared_kib"
}

: > "$work/curl"
: > "$work/ours"
: > "$work/md5"
i=0
while [ "$i" -lt "$rounds" ]; do
  measure_curl >> "$work/curl"
  measure_ours >> "$work/ours"
  measure_md5 >> "$work/md5"
  i=$((i + 1))
done
for figures in curl ours md5; do
  [ "$(wc -l < "$work/$figures")" -eq "$rounds" ] || fail "missing rounds of $figures"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -n | tail -1; }
curl_s=$(cut -d' ' -f1 "$work/curl" | median)
curl_kib=$(cut -d' ' -f2 "$work/curl" | largest)
ours_s=$(cut -d' ' -f1 "$work/ours" | median)
ours_kib=$(cut -d' ' -f2 "$work/ours" | largest)
ours_shared_kib=$(cut -d' ' -f3 "$work/ours" | largest)
md5_s=$(median < "$work/md5")
for figure in "$curl_s" "$curl_kib" "$ours_s" "$ours_kib" "$ours_shared_kib" "$md5_s"; do
  number "$figure" || fail "unreadable summary figure '$figure'"
done
awk -v s="$curl_s" -v o="$ours_s" -v m="$md5_s" 'BEGIN { exit !(s > 0 && o > 0 && m > 0) }' ||
  fail "a wall time of zero cannot be compared ($curl_s s, $ours_s s, $md5_s s)"

awk -v mib="$mib" -v cs="$curl_s" -v os="$ours_s" -v ok="$ours_kib" -v osh="$ours_shared_kib" \
    -v ck="$curl_kib" -v ms="$md5_s" -v rounds="$rounds" 'BEGIN {
  ct = mib / cs; ot = mib / os; ratio = ot / ct
  peak = (ok + osh) / 1024; limit = 64
  printf "body %d MiB over loopback, %d rounds, median wall time, largest peaks\n", mib, rounds
  printf "curl -o /dev/null: %.2f s  %.0f MiB/s  peak resident %.1f MiB\n", cs, ct, ck / 1024
  printf "Downloader:        %.2f s  %.0f MiB/s  peak resident %.1f MiB + shared %.1f MiB\n", \
         os, ot, ok / 1024, osh / 1024
  printf "MD5 alone:         %.2f s  %.0f MiB/s  (openssl dgst -md5 of the body in the page cache)\n", \
         ms, mib / ms
  printf "throughput ratio %.2f (target >= 0.90): %s\n", ratio, (ratio >= 0.9) ? "met" : "NOT met"
  printf "  (a client that checks the MD5 cannot exceed %.2f times curl here)\n", cs / ms
  printf "peak memory %.1f MiB (target <= %d MiB): %s\n", peak, limit, \
         (peak <= limit) ? "met" : "NOT met"
  exit !(ratio >= 0.9 && peak <= limit) ? 3 : 0
}'
