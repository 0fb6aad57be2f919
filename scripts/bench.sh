#!/usr/bin/env bash
# `make bench`: builds the release preset and runs every benchmark, on the
# desktop's display when there is one, else on a private virtual screen
# (Xvfb), else on Qt's offscreen platform. Each benchmark prints its ratios
# as `ratio NAME VALUE`; they are repeated together at the very end.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

benches=()
for exe in build/release/bench/bench_*; do
    [ -f "$exe" ] && [ -x "$exe" ] && benches+=("$exe")
done
[ ${#benches[@]} -gt 0 ] || { echo "bench: no benchmark was built" >&2; exit 1; }

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if command -v Xvfb >/dev/null; then
        # Xvfb picks a free display and writes its number on descriptor 3.
        numfile=$(mktemp)
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" 2>/dev/null &
        xvfb=$!
        for _ in $(seq 100); do
            [ -s "$numfile" ] && break
            sleep 0.05
        done
        [ -s "$numfile" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
        export DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
        rm -f "$numfile"
    else
        export QT_QPA_PLATFORM=offscreen
    fi
fi

ratios=$(mktemp)
status=0
for exe in "${benches[@]}"; do
    printf '\n==== %s ====\n' "$(basename "$exe")"
    "$exe" 2>&1 | tee -a "$ratios" || status=1
done
echo
# The benchmark library colours its console output; the ratio lines are
# wanted plain.
sed 's/\x1b\[[0-9;]*m//g' "$ratios" | grep -E '^ratio ' || true
rm -f "$ratios"
exit $status
