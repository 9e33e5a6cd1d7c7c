#!/bin/sh
# Speed of the "Getdeviceinfo" and "Getcollect" prompts against `lsblk -dno NAME,SERIAL` plus
# `ip -j addr`, which read the same facts (disk serials, addresses, MACs): median times over RUNS
# interleaved rounds, prompts asked of one running tarnivel-bridge (the target: at most 1.0 times
# the pair) and, for context, of a fresh bridge process each (see prompt_round_trips.cc).
#
#   bench/identity/run.sh [BUILD_DIR] [RUNS]
set -eu

BUILD_DIR=$(cd "${1:-build}" && pwd)
RUNS=${2:-100}
for program in tarnivel-bridge identity_prompt_bench; do
  [ -x "$BUILD_DIR/bin/$program" ] || { echo "no $BUILD_DIR/bin/$program: build it first" >&2; exit 2; }
done
command -v lsblk >/dev/null && command -v ip >/dev/null ||
  { echo "lsblk (util-linux) and ip (iproute2) are needed" >&2; exit 2; }

exec "$BUILD_DIR/bin/identity_prompt_bench" "$BUILD_DIR/bin/tarnivel-bridge" "$RUNS"
