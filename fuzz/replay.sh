#!/usr/bin/env bash
# Runs every target once over its committed seeds (a quick check that nothing regressed).
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
for dir in fuzz/corpus/*/; do
  t="$(basename "$dir")"
  "build/fuzz/fuzz/fuzz_$t" -timeout=5 -rss_limit_mb=2048 -runs=0 "$dir" 2>&1 | tail -1
done
