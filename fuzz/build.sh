#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with ASan and UBSan) into build/fuzz/fuzz/.
# Installs clang and its runtime from Debian when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=""
for v in 19 16 14; do
  if command -v "clang++-$v" >/dev/null 2>&1 && [ -d "/usr/lib/llvm-$v/lib/clang" ] &&
     find "/usr/lib/llvm-$v/lib/clang" -name 'libclang_rt.fuzzer*.a' | grep -q .; then
    cxx="clang++-$v"; cc="clang-$v"; break
  fi
done
if [ -z "$cxx" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang-19 libclang-rt-19-dev >/dev/null
  cxx=clang++-19; cc=clang-19
fi
CC="$cc" CXX="$cxx" cmake -S . -B build/fuzz -G Ninja -DZUREZOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/fuzz -j "${JOBS:-4}" fuzz_targets
