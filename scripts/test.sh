#!/bin/sh
# Installs what the project needs, builds it and runs every test: once as users get it, once
# under AddressSanitizer and UndefinedBehaviorSanitizer (clang) with the fuzz targets, which run
# for a short time each (scripts/fuzz.sh runs them longer).
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure --parallel 2

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNIVEL_SANITIZE=ON -DTARNIVEL_BUILD_FUZZERS=ON -DTARNIVEL_BUILD_BENCH=OFF \
  -DTARNIVEL_FUZZ_SECONDS=20
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure --parallel 2 --label-exclude '^fuzz$'
ctest --test-dir build-sanitize --output-on-failure --parallel 2 --label-regex '^fuzz$'
