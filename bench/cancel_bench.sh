#!/usr/bin/env bash
# How fast a run stops on the 1 GiB file: generates it (once) into out/cancel-bench/, then
#   - the window (offscreen): "Cancel" at 10, 50 and 90 % of the progress bar; the time to
#     the status box and the longest time the window did not answer meanwhile;
#   - the real window under a virtual X server (scripts/window_cancel.sh, a 400 MB file),
#     three times: the time from the click on "Cancel" to the run's end and to its box;
#   - the command line: SIGINT and SIGTERM after 1, 5 and 9 s of converting and 2 s into
#     the sort; the time from the signal to the exit, and the exit code.
# Needs a build with the window and the benchmarks (scripts/build.sh -DVELTRANO_APP=ON
# -DVELTRANO_BENCH=ON) and some 8 GB free under out/.
#   bench/cancel_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
scratch=out/cancel-bench
mkdir -p "$scratch"
huge=$scratch/huge.mid
if [ ! -f "$huge" ]; then
    echo "== generating $huge" >&2
    "$build/bench/veltrano-make-midi" --format 1 --notes-per-track 150000 --chords 4 \
        --running-status --tempo-every 4 --channels 2 --sysex 500 --text 300 --tracks 1072 \
        -o "$huge" >&2
fi
echo "== the window: Cancel at a share of the progress bar"
QT_QPA_PLATFORM=offscreen "$build/bench/veltrano-cancel-bench" "$huge" 10 50 90 2>/dev/null

echo "== the real window under X: Cancel during the run"
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    for _ in 1 2 3; do
        QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" scripts/window_cancel.sh \
            2>/dev/null | grep '^Cancel:'
    done
else
    echo "(needs xvfb-run and xdotool)"
fi

echo "== the command line: a signal, then the exit"
python3 - "$build/cli/veltrano-convert" "$huge" "$scratch/work" <<'PY'
import os, signal, subprocess, sys, time
convert, huge, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)

def sorting(pid):
    # Let go, the sorter has closed the pipe it waited on (descriptor 3).
    try:
        child = open(f"/proc/{pid}/task/{pid}/children").read().split()[0]
        return not os.readlink(f"/proc/{child}/fd/3").startswith("pipe:")
    except (OSError, IndexError):
        return False

for name, sig in (("SIGINT", signal.SIGINT), ("SIGTERM", signal.SIGTERM)):
    for at in ("1 s", "5 s", "9 s", "sort"):
        run = subprocess.Popen([convert, "--output-dir", work, huge], stderr=subprocess.DEVNULL)
        start = time.monotonic()
        while True:
            if at == "sort":
                if sorting(run.pid) and time.monotonic() - start > 1:
                    time.sleep(2)
                    break
            elif time.monotonic() - start >= float(at.split()[0]):
                break
            time.sleep(0.005)
        sent = time.monotonic()
        run.send_signal(sig)
        code = run.wait()
        print(f"{name:7} at {at:4}: exit {code} after {1000 * (time.monotonic() - sent):6.1f} ms")
PY
