#!/usr/bin/env bash
# Everything CI runs: install the dependencies, build, run the test suite, then each
# further check in scripts/test.d (sanitizers, fuzzing, the window under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all
# Every part is required here: a missing dependency fails instead of switching it off.
scripts/build.sh -DVELTRANO_APP=ON -DVELTRANO_TESTS=ON -DVELTRANO_BENCH=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
for step in scripts/test.d/*.sh; do
    [ -e "$step" ] || continue
    echo "== $step"
    bash "$step"
done
echo "All tests passed."
