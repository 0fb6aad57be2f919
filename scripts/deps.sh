#!/usr/bin/env bash
# Installs the Debian packages that a target needs and that are missing.
# Usage: scripts/deps.sh build|run|test
set -euo pipefail

# libxcb1-dev: the logo's task-bar and pager states on X, which Qt has no flag for.
# strace: the package test interrupts tirvosa-db at each step of a write.
build=(cmake ninja-build g++ make pkg-config qt6-base-dev qt6-translations-l10n libxcb1-dev libgtest-dev libgmock-dev
       libbenchmark-dev)
display=(xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core openbox)
testing=(strace clang clang-format libclang-rt-14-dev python3-pyatspi at-spi2-core dbus-x11 desktop-file-utils appstream
         lintian dpkg-dev fakeroot file)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  run) wanted=("${build[@]}" "${display[@]}") ;;
  test) wanted=("${build[@]}" "${display[@]}" "${testing[@]}") ;;
  *) echo "usage: $0 build|run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
