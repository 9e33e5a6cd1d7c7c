#!/bin/sh
# File digest speed: getFileMD5WithPath against `openssl dgst -md5` and `md5sum` on the same
# 256 MiB file, side by side in one run. Target: at least 0.95 times the faster reference.
# Wall time and CPU time (user + system) are both reported: on a busy machine the CPU time is
# the steadier figure.
# Usage: bench/probes/md5_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
tool="$build/bench/probes/bench_md5_file"
[ -x "$tool" ] || { echo "build $tool first (cmake --build $build --target bench_md5_file)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/data.bin"
head -c 268435456 /dev/urandom > "$file"
cat "$file" > /dev/null  # into the page cache for every contender alike

# "wall cpu": medians over 7 runs, in seconds.
measure() {
  for _ in 1 2 3 4 5 6 7; do
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null
    cat "$work/time"
  done | awk '{ print $1, $2 + $3 }' > "$work/runs"
  wall=$(cut -d' ' -f1 "$work/runs" | sort -n | sed -n 4p)
  cpu=$(cut -d' ' -f2 "$work/runs" | sort -n | sed -n 4p)
  echo "$wall $cpu"
}

[ "$("$tool" "$file" | cut -d' ' -f1)" = "$(md5sum "$file" | cut -d' ' -f1)" ] || { echo "digests differ"; exit 1; }

ours=$(measure "$tool" "$file")
openssl_t=$(measure openssl dgst -md5 "$file")
md5sum_t=$(measure md5sum "$file")

echo "$ours $openssl_t $md5sum_t" | awk '{
  printf "%-22s %8s %8s\n", "", "wall s", "cpu s"
  printf "%-22s %8.2f %8.2f\n", "getFileMD5WithPath", $1, $2
  printf "%-22s %8.2f %8.2f\n", "openssl dgst -md5", $3, $4
  printf "%-22s %8.2f %8.2f\n", "md5sum", $5, $6
  fw = ($3 < $5) ? $3 : $5; fc = ($4 < $6) ? $4 : $6
  printf "speed ratio against the faster reference: wall %.3f, cpu %.3f (target >= 0.95)\n", fw / $1, fc / $2
}'
