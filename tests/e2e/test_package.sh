#!/usr/bin/env bash
# The Debian package, installed for real: only as root on a throw-away machine
# (CI=true) or when asked (TIRVOSA_E2E_INSTALL=1); otherwise skipped (77).
# Builds the package as `make deb` does (the release preset), asserts that
# lintian reports nothing, installs it with apt-get, starts `tirvosa` from PATH
# in another folder, makes a database of the user's own the way the README
# says, and checks that a reinstall, an upgrade and a removal followed by a new
# install all keep it; a purge finally takes it away. The package is purged
# again on failure.
#   test_package.sh SOURCE_DIR SAMPLE.tsv      (inside scripts/e2e/session.sh)
set -euo pipefail
source_dir=$(realpath "$1") sample=$(realpath "$2")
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
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tirvosa >/dev/null 2>&1 || true
    fi
    rm -rf "$out"
}
trap cleanup EXIT

# As apt-get installs updates unattended: no terminal and no dpkg options, so
# that any question dpkg asked would fail the step.
apt() { DEBIAN_FRONTEND=noninteractive apt-get "$@" -y -qq </dev/null >"$out/apt.log" 2>&1 ||
            { cat "$out/apt.log" >&2; return 1; }; }

# --- build, as make deb does ---------------------------------------------------
cd "$source_dir"
cmake --preset release >/dev/null || fail "configuring the release build"
cmake --build --preset release -j "$(nproc)" --target tirvosa_installable >/dev/null || fail "release build"
cpack -G DEB --config build/release/CPackConfig.cmake -B "$out" >/dev/null || fail "cpack"
deb=$(ls "$out"/tirvosa_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends Section

# Errors and warnings fail; the informational and pedantic tags are shown.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null) || fail "lintian could not run: $lintian_out"
[ -z "$lintian_out" ] || fail "lintian reports: $lintian_out"
echo "lintian: clean"
echo "lintian -I --pedantic: $(lintian -I --pedantic --tag-display-limit 0 "$deb" 2>/dev/null || true)"

# --- install -------------------------------------------------------------------
cd "$out"
installed=yes
apt install "./$(basename "$deb")" || fail "apt-get install"
[ "$(readlink /usr/bin/tirvosa)" = ../lib/tirvosa/tirvosa ] || fail "/usr/bin/tirvosa is not the relative link"
[ "$(readlink /usr/lib/tirvosa/tirvDB)" = /etc/tirvosa/tirvDB ] ||
    fail "/usr/lib/tirvosa/tirvDB is not the link to /etc/tirvosa/tirvDB"
[ -f /etc/tirvosa/tirvDB ] && [ ! -L /etc/tirvosa/tirvDB ] || fail "/etc/tirvosa/tirvDB is not a file"
cmp -s /etc/tirvosa/tirvDB /usr/share/tirvosa/tirvDB || fail "/etc/tirvosa/tirvDB is not the shipped sample"
[ "$(stat -c %a /etc/tirvosa/tirvDB)" = 644 ] || fail "/etc/tirvosa/tirvDB has mode $(stat -c %a /etc/tirvosa/tirvDB)"
# The database is the user's file, not one dpkg knows: dpkg never asks about it.
[ -z "$(dpkg-query -W -f='${Conffiles}' tirvosa)" ] || fail "the package has conffiles: $(dpkg-query -W -f='${Conffiles}' tirvosa)"
! dpkg -S /etc/tirvosa/tirvDB >/dev/null 2>&1 || fail "dpkg counts /etc/tirvosa/tirvDB as the package's file"
cd /
/usr/bin/python3 "$here/run_installed.py" "$sample"

# --- the user's own database, made as the README says --------------------------
own=$out/own.tsv
printf 'AG\tAktiengesellschaft\nAG\tAmtsgericht\nBGB\tB\xc3\xbcrgerliches Gesetzbuch\n' >"$own"
tirvosa-db pack "$own" --for /usr/lib/tirvosa/tirvosa >/dev/null || fail "tirvosa-db pack --for the installed program"
[ -L /usr/lib/tirvosa/tirvDB ] || fail "tirvosa-db replaced the link beside the program"
[ "$(tirvosa-db dump /etc/tirvosa/tirvDB)" = "$(cat "$own")" ] || fail "the user's records are not in /etc/tirvosa/tirvDB"
cp /etc/tirvosa/tirvDB "$out/own.db"
keeps_own()
{
    [ -L /usr/lib/tirvosa/tirvDB ] || [ "$1" = removed ] || fail "$1: the link beside the program is gone"
    cmp -s /etc/tirvosa/tirvDB "$out/own.db" || fail "$1: /etc/tirvosa/tirvDB no longer holds the user's database"
    echo "$1: the user's database is kept"
}
keeps_own "made"

# tirvosa-db killed in the middle of writing (kill -9 at each step of the
# write) leaves the database whole and nothing of its own beside it.
command -v strace >/dev/null || fail "strace is needed to interrupt tirvosa-db"
for call in write fsync close rename; do
    strace -f -o /dev/null -e trace=$call -e inject=$call:signal=SIGKILL:when=1 \
        tirvosa-db pack "$sample" --for /usr/lib/tirvosa/tirvosa >/dev/null 2>&1 && fail "kill -9 at $call: no kill"
    cmp -s /etc/tirvosa/tirvDB "$out/own.db" || fail "kill -9 at $call: the database was changed"
    tirvosa-db pack "$own" --for /usr/lib/tirvosa/tirvosa >/dev/null || fail "pack after kill -9 at $call"
    left=$(ls -A /etc/tirvosa)
    [ "$left" = tirvDB ] || fail "kill -9 at $call, then a good pack: /etc/tirvosa holds $(echo $left)"
done
keeps_own "interrupted writes"
/usr/bin/python3 "$here/run_installed.py" "$own"

apt install --reinstall "$deb" || fail "apt-get install --reinstall"
keeps_own "reinstall"

upgrade=$out/upgrade
dpkg-deb -R "$deb" "$upgrade"
sed -i 's/^Version: .*/&+1/' "$upgrade/DEBIAN/control"
dpkg-deb -b "$upgrade" "$out/upgrade.deb" >/dev/null
apt install "$out/upgrade.deb" || fail "apt-get install of a newer version"
keeps_own "upgrade"
/usr/bin/python3 "$here/run_installed.py" "$own"

# A newer version whose sample database differs (as a release with new
# records would), installed as apt-get installs updates: no terminal, no
# dpkg options. The user's database stays, and no question stops the upgrade.
changed=$out/changed
dpkg-deb -R "$deb" "$changed"
sed -i 's/^Version: .*/&+2/' "$changed/DEBIAN/control"
{ cat "$sample"; printf 'ZZ\tZusatzeintrag\n'; } >"$out/changed.tsv"
tirvosa-db pack "$out/changed.tsv" -o "$changed/usr/share/tirvosa/tirvDB" >/dev/null || fail "packing a changed sample"
(cd "$changed" && find . -type f ! -path './DEBIAN/*' -printf '%P\n' | sort | xargs md5sum >DEBIAN/md5sums)
dpkg-deb -b "$changed" "$out/changed.deb" >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$out/changed.deb" </dev/null >"$out/changed.log" 2>&1 ||
    fail "an upgrade with a changed sample, without a terminal: $(grep -m2 -e 'conffile' -e 'E:' "$out/changed.log" | tr '\n' ' ')"
keeps_own "upgrade with a changed sample"
[ "$(ls -A /etc/tirvosa)" = tirvDB ] || fail "the upgrade left $(echo $(ls -A /etc/tirvosa)) in /etc/tirvosa"
[ "$(tirvosa-db dump /usr/share/tirvosa/tirvDB | tail -n 1)" = "$(printf 'ZZ\tZusatzeintrag')" ] ||
    fail "the upgrade did not bring its changed sample to /usr/share/tirvosa"

# A user who deleted the database gets the sample (the new one) back with a
# reinstall, as the README says; a link the user put there stays, even to a
# database that cannot be reached now.
rm /etc/tirvosa/tirvDB
apt install --reinstall "$out/changed.deb" || fail "apt-get install --reinstall after deleting the database"
cmp -s /etc/tirvosa/tirvDB /usr/share/tirvosa/tirvDB || fail "a reinstall did not bring the sample back"
ln -s /nowhere/tirvDB /etc/tirvosa/tirvDB.link && mv -T /etc/tirvosa/tirvDB.link /etc/tirvosa/tirvDB
apt install --reinstall "$out/changed.deb" || fail "apt-get install --reinstall with a dangling link"
[ "$(readlink /etc/tirvosa/tirvDB)" = /nowhere/tirvDB ] || fail "a reinstall replaced the user's link"
cp "$out/own.db" /etc/tirvosa/tirvDB.own && mv -T /etc/tirvosa/tirvDB.own /etc/tirvosa/tirvDB
keeps_own "put back"

apt remove tirvosa || fail "apt-get remove"
[ ! -e /usr/bin/tirvosa ] || fail "/usr/bin/tirvosa is still there after the removal"
keeps_own "removed"
apt install "$deb" || fail "apt-get install after the removal"
keeps_own "installed again"

# What a tirvosa-db killed before its rename leaves (its own kind of name)
# goes with the purge as well.
: >/etc/tirvosa/.tirvDB.tirvosa-tmp-Ab12Cd
apt purge tirvosa || fail "apt-get purge"
installed=
[ ! -e /etc/tirvosa ] || fail "/etc/tirvosa is still there after the purge"
# An install into a throw-away prefix writes nothing outside it.
cmake --install "$source_dir/build/release" --prefix "$out/prefix" >/dev/null 2>&1 || fail "cmake --install --prefix"
if [ -e /etc/tirvosa ]; then
    rm -rf /etc/tirvosa
    fail "cmake --install --prefix $out/prefix wrote /etc/tirvosa"
fi
[ -f "$out/prefix/etc/tirvosa/tirvDB" ] || fail "cmake --install --prefix put no database in PREFIX/etc/tirvosa"
[ "$(readlink "$out/prefix/lib/tirvosa/tirvDB")" = "$out/prefix/etc/tirvosa/tirvDB" ] ||
    fail "cmake --install --prefix: the link beside the program names $(readlink "$out/prefix/lib/tirvosa/tirvDB")"
echo "package: installed, started from PATH, kept the user's database, removed and purged"
