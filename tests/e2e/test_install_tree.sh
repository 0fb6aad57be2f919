#!/usr/bin/env bash
# The install layout, checked in a staging folder (no root needed): program and
# the link to its database (/etc/tirvosa/tirvDB) together in lib/tirvosa, the
# relative link in bin, the tool, the
# desktop entry, the metainfo and the icons; then the staged program is started
# by name from PATH in another folder and must find its database.
#   test_install_tree.sh BUILD_DIR SAMPLE.tsv      (inside scripts/e2e/session.sh)
set -euo pipefail
build=$(realpath "$1") sample=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d "${E2E_SESSION_DIR:-/tmp}/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr

[ -L "$root/bin/tirvosa" ] || fail "bin/tirvosa is not a link"
[ "$(readlink "$root/bin/tirvosa")" = ../lib/tirvosa/tirvosa ] ||
    fail "bin/tirvosa points to $(readlink "$root/bin/tirvosa"), not ../lib/tirvosa/tirvosa"
[ -x "$root/lib/tirvosa/tirvosa" ] || fail "lib/tirvosa/tirvosa is missing or not executable"
[ "$(readlink "$root/lib/tirvosa/tirvDB")" = /etc/tirvosa/tirvDB ] ||
    fail "lib/tirvosa/tirvDB is not the link to /etc/tirvosa/tirvDB"
[ -f "$stage/etc/tirvosa/tirvDB" ] || fail "the database /etc/tirvosa/tirvDB is missing"
cmp -s "$stage/etc/tirvosa/tirvDB" "$root/share/tirvosa/tirvDB" ||
    fail "/etc/tirvosa/tirvDB is not the sample shipped in share/tirvosa"
[ -x "$root/bin/tirvosa-db" ] || fail "bin/tirvosa-db is missing"
desktop-file-validate "$root/share/applications/tirvosa.desktop" || fail "the installed desktop entry is invalid"
appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml >/dev/null ||
    fail "the installed metainfo is invalid"
for size in 16 22 24 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x${size}/apps/tirvosa.png
    [ -f "$icon" ] || fail "icon $icon is missing"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon is not ${size}x${size}"
done
[ -f "$root/share/doc/tirvosa/copyright" ] || fail "the copyright file is missing"
for page in tirvosa tirvosa-db; do
    zcat "$root/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^\.TH " || fail "the manual page of $page is missing"
done
echo "install layout: ok"

# The installed tool reads the installed database.
"$root/bin/tirvosa-db" check "$stage/etc/tirvosa/tirvDB" >/dev/null || fail "tirvosa-db check on the installed database"

# A second install keeps a database that the user made in its place.
cp "$stage/etc/tirvosa/tirvDB" "$stage/sample.db"
printf 'AG\tAmtsgericht\n' >"$stage/own.tsv"
"$root/bin/tirvosa-db" pack "$stage/own.tsv" -o "$stage/etc/tirvosa/tirvDB" >/dev/null || fail "packing the user's database"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
[ "$("$root/bin/tirvosa-db" dump "$stage/etc/tirvosa/tirvDB")" = "$(printf 'AG\tAmtsgericht')" ] ||
    fail "a second install wrote over the user's database"
# Nor a link that the user put there to a database elsewhere, even while
# that database cannot be reached (a folder not mounted yet).
ln -sfn "$stage/elsewhere/tirvDB" "$stage/etc/tirvosa/tirvDB"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
[ "$(readlink "$stage/etc/tirvosa/tirvDB")" = "$stage/elsewhere/tirvDB" ] ||
    fail "a second install replaced the user's link /etc/tirvosa/tirvDB (to a database not there now)"
rm -f "$stage/etc/tirvosa/tirvDB"
cp "$stage/sample.db" "$stage/etc/tirvosa/tirvDB"

# The link names the real /etc; in the stage it has to name the staged file.
ln -sfn "$stage/etc/tirvosa/tirvDB" "$root/lib/tirvosa/tirvDB"

# An install into another prefix keeps everything below it: the database in
# PREFIX/etc and the link naming it. (Only checked where /etc/tirvosa is
# absent, so that an installed package cannot hide a write.)
if [ ! -e /etc/tirvosa ]; then
    cmake --install "$build" --prefix "$stage/prefix" >/dev/null
    [ ! -e /etc/tirvosa ] || fail "cmake --install --prefix $stage/prefix wrote /etc/tirvosa"
    [ -f "$stage/prefix/etc/tirvosa/tirvDB" ] || fail "cmake --install --prefix put no database in PREFIX/etc/tirvosa"
    [ "$(readlink "$stage/prefix/lib/tirvosa/tirvDB")" = "$stage/prefix/etc/tirvosa/tirvDB" ] ||
        fail "cmake --install --prefix: lib/tirvosa/tirvDB names $(readlink "$stage/prefix/lib/tirvosa/tirvDB")"
fi

PATH=$root/bin:$PATH /usr/bin/python3 "$here/run_installed.py" "$sample"
