#!/usr/bin/env bash
# The window's start under a virtual X server, from the launch to its first paint: the
# start as the program makes it (the synthesiser made aside, while the window shows)
# against the synthesiser made first, side by side in one run, ROUNDS starts each,
# alternating; prints the median of each step and the peak memory of one start.
#   bench/window_start.sh [ROUNDS]    (default 15; needs a build with VELTRANO_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
bench=build/bench/veltrano-start-bench
[ -x "$bench" ] || { echo "window_start: $bench not built (VELTRANO_BENCH=ON and the app?)" >&2; exit 1; }
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    bench=$1 rounds=$2 out=$3
    for _ in $(seq 1 "$rounds"); do
        "$bench" "$(date +%s%N)" 2>/dev/null | sed "s/^/aside /" >>"$out/runs"
        "$bench" --playback-first "$(date +%s%N)" 2>/dev/null | sed "s/^/first /" >>"$out/runs"
    done
    /usr/bin/time -f "%M" -o "$out/peak" "$bench" >/dev/null 2>&1
' sh "$bench" "$rounds" "$runtime"
python3 - "$runtime/runs" "$rounds" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    mode, phase, ms = line.split()
    runs.setdefault(phase, {}).setdefault(mode, []).append(float(ms))
print(f"window start, median of {sys.argv[2]} starts each (ms)")
print(f"{'step':<12} {'made aside':>11} {'made first':>11}")
for phase in ["before_main", "application", "playback", "window", "shown", "first_paint", "total"]:
    row = runs.get(phase, {})
    aside = statistics.median(row["aside"]) if "aside" in row else float("nan")
    first = statistics.median(row["first"]) if "first" in row else float("nan")
    print(f"{phase:<12} {aside:11.1f} {first:11.1f}")
launch = {m: [a + b for a, b in zip(runs["before_main"][m], runs["total"][m])] for m in ("aside", "first")}
print(f"{'to paint':<12} {statistics.median(launch['aside']):11.1f} {statistics.median(launch['first']):11.1f}"
      "   (launch to first paint: before_main + total)")
PY
echo "peak memory of one start: $(cat "$runtime/peak") KiB"
