#!/usr/bin/env bash
# Everything `make test` runs: the formatting check, the debug build with every test (end-to-end
# included), the ASan + UBSan build of the tests, the TSan build of the
# concurrency tests, and a bounded fuzz run of the database loader.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

step() { printf '\n==== %s ====\n' "$*"; }

step "formatting"
scripts/check-format.sh

step "debug build"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
step "debug tests"
ctest --test-dir build/debug --output-on-failure -j "$jobs"

step "ASan + UBSan build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
step "ASan + UBSan tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE 'e2e'

step "TSan build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
step "TSan concurrency tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency

step "fuzz the database loader (bounded)"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} scripts/fuzz.sh
