#!/bin/sh
# Installs every Debian package the build, the tests, the benchmarks and the demo need.
# Safe to run again: apt-get skips what is already there.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang libclang-rt-14-dev llvm
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libayatana-appindicator3-dev
  libssl-dev openssl libxml2-dev libjsoncpp-dev libsqlite3-dev sqlite3 libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  umockdev libumockdev-dev
  xvfb xauth dbus dbus-x11 at-spi2-core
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
