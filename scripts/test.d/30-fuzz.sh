#!/usr/bin/env bash
# Builds the libFuzzer target with clang (build-fuzz/), replays the seed corpus and the
# regression folder, then fuzzes for FUZZ_SECONDS (default 200). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-200}
jobs=${FUZZ_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTRANO_FUZZ=ON -DVELTRANO_APP=OFF -DVELTRANO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target veltrano_fuzz_convert
fuzzer=build-fuzz/fuzz/veltrano_fuzz_convert
limits=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=2 -max_len=20000)

# Replay: every file once, no mutation; a failing file stops the run non-zero.
mapfile -t inputs < <(find fuzz/corpus fuzz/regression -type f ! -name '.*' | sort)
"$fuzzer" "${limits[@]}" -runs=1 "${inputs[@]}" >build-fuzz/replay.log 2>&1 ||
    { tail -50 build-fuzz/replay.log; echo "fuzz replay failed"; exit 1; }
echo "replayed ${#inputs[@]} inputs"

# Fuzz in a scratch copy of the corpus; findings go to build-fuzz/findings/. Fork mode
# may write a finding and still exit 0, so the folder is checked as well.
work=build-fuzz/work
findings=build-fuzz/findings
rm -rf "$work" "$findings"
mkdir -p "$work" "$findings"
cp "${inputs[@]}" "$work"/
status=0
"$fuzzer" "${limits[@]}" -dict=fuzz/midi.dict -fork="$jobs" -ignore_timeouts=0 \
    -ignore_ooms=0 -max_total_time="$seconds" -artifact_prefix="$findings/" "$work" \
    >build-fuzz/fuzz.log 2>&1 || status=$?
# The last status line: "#EXECUTIONS: cov: EDGES ft: ... time: SECONDSs ...".
grep -E '^#[0-9]+:.*cov:' build-fuzz/fuzz.log | tail -1 |
    sed -E 's/^#([0-9]+): cov: ([0-9]+).* time: ([0-9]+)s.*/\1 \2 \3/' |
    while read -r runs cov time; do
        echo "fuzz: $runs executions in ${time}s ($((runs / (time > 0 ? time : 1)))/s on $jobs jobs), cov: $cov"
    done
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    grep -E 'ERROR|runtime error|property violated|SUMMARY' build-fuzz/fuzz.log | head -20 || true
    echo "fuzzing found a problem (exit $status); inputs in $findings:"
    ls -l "$findings"
    exit 1
fi
echo "fuzzing found nothing"
