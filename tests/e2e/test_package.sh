#!/usr/bin/env bash
# The Debian package, installed for real: only as root on a throw-away machine
# (CI=true) or when asked (TIRVOSA_E2E_INSTALL=1); otherwise skipped (77).
# Builds the package from the build folder, runs lintian (errors fail), installs
# it with apt-get, starts `tirvosa` from PATH in another folder, and removes the
# package again, also on failure.
#   test_package.sh BUILD_DIR SAMPLE.tsv      (inside scripts/e2e/session.sh)
set -euo pipefail
build=$(realpath "$1") sample=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ] || { [ "${CI:-}" != true ] && [ "${TIRVOSA_E2E_INSTALL:-}" != 1 ]; }; then
    echo "skipped: installs a package; runs as root with CI=true or TIRVOSA_E2E_INSTALL=1"
    exit 77
fi
if dpkg-query -W -f='${db:Status-Status}' tirvosa 2>/dev/null | grep -qx installed; then
    echo "skipped: a tirvosa package is installed already, and this test would remove it"
    exit 77
fi

fail() { echo "FAILED: $*" >&2; exit 1; }
out=$(mktemp -d "${E2E_SESSION_DIR:-/tmp}/deb.XXXXXX")
installed=
cleanup()
{
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tirvosa >/dev/null 2>&1 || true
    fi
    rm -rf "$out"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null || fail "cpack"
deb=$(ls "$out"/tirvosa_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Depends Section

lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then
    fail "lintian reports errors"
fi

cd "$out"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")" >/dev/null || fail "apt-get install"
[ "$(readlink /usr/bin/tirvosa)" = ../lib/tirvosa/tirvosa ] || fail "/usr/bin/tirvosa is not the relative link"
[ -f /usr/lib/tirvosa/tirvDB ] || fail "/usr/lib/tirvosa/tirvDB is missing"
cd /
/usr/bin/python3 "$here/run_installed.py" "$sample"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tirvosa >/dev/null || fail "apt-get remove"
installed=
[ ! -e /usr/bin/tirvosa ] || fail "/usr/bin/tirvosa is still there after the removal"
echo "package: installed, started from PATH and removed"
