#!/usr/bin/env bash
# The micro-benchmark is built by every build; here it runs each case once, briefly, so
# a conversion that fails in it (reported as an error, not by the exit code) fails CI.
# The timed benchmarks themselves (bench/run_bench.sh) are not run in CI.
set -euo pipefail
bench=build/bench/veltrano_bench_converter
[ -x "$bench" ] || { echo "50-bench-smoke: $bench not built (VELTRANO_BENCH=OFF?)"; exit 1; }
output=$("$bench" --benchmark_min_time=0.001 2>&1)
echo "$output" | tail -n +4
if grep -q "ERROR OCCURRED" <<<"$output"; then
    echo "50-bench-smoke: a benchmark case failed"
    exit 1
fi
bash -n bench/run_bench.sh bench/huge_memory.sh bench/fresh_folder.sh bench/batch_bench.sh
