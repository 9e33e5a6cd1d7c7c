#!/bin/sh
# Builds the assistant and runs it on a sample session of the headless driver.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

demo_home=$(mktemp -d)
trap 'rm -rf "$demo_home"' EXIT
export HOME="$demo_home" XDG_DATA_HOME="$demo_home/data" XDG_CONFIG_HOME="$demo_home/config" \
  XDG_CACHE_HOME="$demo_home/cache"

./build/bin/tarnivel-bridge <<'REQUESTS'
{"message": {"methodName": "getmacos"}}
{"prompt": "GetUserAgent"}
{"message": {"methodName": "save_setting", "params": "lang", "params1": "2"}}
{"prompt": "load_setting", "default": "lang%0"}
{"message": {"methodName": "load_settings"}}
REQUESTS
