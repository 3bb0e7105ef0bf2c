#!/usr/bin/env bash
# The memory checks, run by hand before an issue is resolved (CI runs the quick form of 1 and 2):
#  1. build/sanitize: the libraries, the C++ tests, a driver for the fuzz seeds and the Python
#     module, built with AddressSanitizer and UndefinedBehaviorSanitizer (-O1), the tree's lists
#     on the plain heap so the sanitizers see each one;
#  2. the C++ tests there (in JOBS shards at once) and the replay of every seed in fuzz/corpus;
#  3. the whole Python suite against the sanitized module (the interpreter is not instrumented:
#     the sanitizer's runtime is preloaded, leak checks are off);
#  4. the writer and reader tests on the plain build (build/dev, built when missing) under an
#     address-space cap that the tree's reserved range does not fit in (tools/address_cap.sh).
# Usage: tools/sanitize.sh [pytest arguments for step 3, e.g. one test file]. Every step runs;
# the exit status says whether any failed.
# JOBS sets the parallelism (default 3). CPP_ONLY=1 stops after step 2 and builds no module;
# QUICK=1 builds build/sanitize-quick without the checks that cost the most build time (null
# and alignment checks, use after scope) and without line tables (a report names the function;
# rerun without QUICK for file and line), as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-3}"
san="build/sanitize"
quick=OFF
# Line tables make the reports name file and line; they cost a quarter of the build.
flags="-O1 -g1 -DNDEBUG"
if [ "${QUICK:-0}" = 1 ]; then san="build/sanitize-quick"; quick=ON; flags="-O1 -DNDEBUG"; fi
plain="build/dev"

targets=(zurezor_unit_tests fuzz_replay)
[ "${CPP_ONLY:-0}" = 1 ] || targets+=(_native_wrapper)
if [ ! -f "$san/build.ninja" ]; then
  # No function sections: the link-order file is for the release module only.
  cmake -S . -B "$san" -G Ninja -DZUREZOR_SANITIZE=ON -DZUREZOR_SANITIZE_QUICK="$quick" -DZUREZOR_TESTS=ON \
    -DZUREZOR_HOT_LAYOUT=OFF -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=$flags" >/dev/null
fi
ninja -C "$san" -j "$jobs" "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
echo "== C++ tests and fuzz seeds under the sanitizers"
# One process per shard: starting the sanitized binary once per test costs more than the tests.
pids=()
for ((i = 0; i < jobs; i++)); do
  GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$i" "$san/tests/cpp/zurezor_unit_tests" --gtest_brief=1 \
    >"$san/unit_tests.$i.log" 2>&1 &
  pids+=("$!")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then grep -E '^\[  PASSED  \]' "$san/unit_tests.$i.log"; else failed=1; cat "$san/unit_tests.$i.log"; fi
done
"$san/fuzz/replay/fuzz_replay" fuzz/corpus >"$san/fuzz_replay.log" 2>&1 || { failed=1; cat "$san/fuzz_replay.log"; }
tail -n 1 "$san/fuzz_replay.log"
[ "${CPP_ONLY:-0}" = 1 ] && exit "$failed"

echo "== Python suite against the sanitized module"
# The C++ runtime is loaded with the sanitizer's, before the module: the sanitizer finds the
# exception machinery it wraps only when it is there at start.
cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$san/CMakeCache.txt")"
LD_PRELOAD="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libstdc++.so)" \
  PYTHONPATH="$PWD/$san/python:$PWD/tools" \
  python3 -m pytest tests/python -q -p no:cacheprovider -p sanitized_children "$@" || failed=1
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== writer and reader tests under an address-space cap"
if [ ! -f "$plain/build.ninja" ]; then
  cmake -S . -B "$plain" -G Ninja -DZUREZOR_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$plain" -j "$jobs" _native_wrapper
PYTHONPATH="$PWD/$plain/python" bash tools/address_cap.sh || failed=1
exit "$failed"
