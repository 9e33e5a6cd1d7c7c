#!/bin/sh
# Installs every Debian package the build, the tests, the benchmarks and the demo need, and
# axe-core (from the npm registry, at the exact version pinned in tests/e2e/axe) for the page's
# accessibility run. Safe to run again: apt-get skips what is already there, and npm runs only
# when the pinned axe-core is not in place yet.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES="
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang libclang-rt-14-dev llvm
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libayatana-appindicator3-dev
  libssl-dev openssl libxml2-dev libjsoncpp-dev libsqlite3-dev sqlite3 libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev
  xvfb xauth dbus dbus-x11 at-spi2-core weston
  fonts-droid-fallback fonts-dejavu-core
  pkexec polkitd
  dpkg-dev fakeroot file desktop-file-utils lintian appstream man-db mandoc
  curl hyperfine time iproute2
"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $PACKAGES

# Debian's npm only where there is none: a Node.js from elsewhere brings its own, and Debian's
# package would conflict with it.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y --no-install-recommends nodejs npm
fi

axe="$top/tests/e2e/axe"
pinned=$(sed -n 's/.*"axe-core": *"\([^"]*\)".*/\1/p' "$axe/package.json")
installed=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' \
  "$axe/node_modules/axe-core/package.json" 2>/dev/null | head -n1 || true)
if [ "$installed" != "$pinned" ]; then
  # npm ci installs exactly what package-lock.json records, checked against its digest.
  npm ci --prefix "$axe" --no-audit --no-fund
fi
