#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and UBSan (build-asan/); the
# window's Qt-free logic is tested here too.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_WERROR=ON \
    -DVELTRANO_SANITIZE=ON -DVELTRANO_APP=OFF -DVELTRANO_TESTS=ON -DVELTRANO_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
