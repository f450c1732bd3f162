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
# The roll's memory on a bundled example: the bench runs and names its bytes a note.
build/bench/veltrano-roll-memory-bench examples/tune_format1.mid | grep -q "bytes a note" ||
    { echo "50-bench-smoke: veltrano-roll-memory-bench failed"; exit 1; }
bash -n bench/window_memory.sh
bash -n bench/run_bench.sh bench/huge_memory.sh bench/fresh_folder.sh bench/batch_bench.sh
