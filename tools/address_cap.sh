#!/usr/bin/env bash
# The writer and reader tests under an address-space cap (as `ulimit -v` and hosting sandboxes
# set), against the zurezor that python3 imports. The tree's lists and the Markdown reader's
# blocks normally live in ranges of 64 GiB of addresses reserved up front; under the cap the
# reservation fails and they use the heap, which must give the same results. The cap leaves room
# for everything else, the outside tools that judge the output included.
set -euo pipefail
cd "$(dirname "$0")/.."
cap_kib="${ADDRESS_CAP_KIB:-$((16 << 20))}"  # 16 GiB
ulimit -v "$cap_kib"
# The tests of each writer and reader (not the corpus comparisons, which add time and no shape).
exec python3 -m pytest tests/python/test_*_writer.py tests/python/test_*_reader.py tests/python/test_deferred_notes.py \
  -q -p no:cacheprovider "$@"
