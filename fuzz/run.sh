#!/usr/bin/env bash
# Runs one fuzz target: fuzz/run.sh TARGET [SECONDS] [extra libFuzzer flags...]
# TARGET is json_reader, native_reader, markdown_reader, json_html, markdown_html, template,
# markdown_native, markdown_repeat, ipynb_reader, csv_reader, jira_reader or dokuwiki_reader. New inputs go to build/fuzz/corpus/TARGET (the committed seeds under
# fuzz/corpus/TARGET are read, never written); crashes, timeouts and out-of-memory inputs to
# build/fuzz/artifacts/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
t="$1"; secs="${2:-300}"; shift $(( $# < 2 ? $# : 2 ))
bin="build/fuzz/fuzz/fuzz_$t"
[ -x "$bin" ] || { echo "build first: fuzz/build.sh" >&2; exit 2; }
mkdir -p "build/fuzz/corpus/$t" "build/fuzz/artifacts/$t"
max_len=4096
[ "$t" = markdown_repeat ] && max_len=66   # the target takes patterns of at most 64 bytes
dict="fuzz/${t%%_*}.dict"   # markdown_*, json_*, native_* share their input's tokens
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
exec "$bin" "build/fuzz/corpus/$t" "fuzz/corpus/$t" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  -dict="$dict" -max_len="$max_len" -max_total_time="$secs" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t/" "$@"
