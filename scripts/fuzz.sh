#!/usr/bin/env bash
# Runs the loader's fuzz target for FUZZ_SECONDS (default 60) under ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_load_database
corpus=build/fuzz/corpus
mkdir -p "$corpus"
cp -n tests/fuzz/seeds/* "$corpus"/ 2>/dev/null || true
build/fuzz/tests/fuzz_load_database -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus"
