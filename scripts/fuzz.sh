#!/bin/sh
# Runs the fuzz targets for longer than the test command's smoke runs:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 600); TARGET names like "prompt_fuzzer" (default: all of them).
# Two targets run at a time. The build is the sanitizer tree of the test command (build-sanitize);
# what the fuzzers learn stays in build-sanitize/fuzz/corpus/, and an input that breaks a target is
# left in build-sanitize/fuzz/artifacts/<target>/ (reproduce: build-sanitize/fuzz/<target> FILE).
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
case $seconds in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNIVEL_SANITIZE=ON -DTARNIVEL_BUILD_FUZZERS=ON -DTARNIVEL_BUILD_BENCH=OFF \
  -DTARNIVEL_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-sanitize

selection=""
for target in "$@"; do selection="${selection:+$selection|}^fuzz_${target}\$"; done

status=0
ctest --test-dir build-sanitize --output-on-failure --parallel 2 --label-regex '^fuzz$' \
  ${selection:+--tests-regex "$selection"} || status=$?
# Plain ctest runs in this tree go back to the smoke time of the test command.
cmake -S . -B build-sanitize -DTARNIVEL_FUZZ_SECONDS=20 >/dev/null

# Runs and corpus size of each target, from libFuzzer's last lines.
log=build-sanitize/Testing/Temporary/LastTest.log
awk '/^[0-9]+\/[0-9]+ Test: fuzz_/ { target = $3 }
     /^Done [0-9]+ runs in/ { printf "%-32s %12s runs in %s s\n", target, $2, $5 }' "$log"
exit $status
