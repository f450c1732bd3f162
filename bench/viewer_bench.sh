#!/usr/bin/env bash
# The listing viewer on the sorted table of the 20 MB benchmark file (3 million lines,
# about 111 MB): builds into build/, makes the table in out/viewer-bench unless it is
# there, opens it offscreen, and prints the time to the first paint, to the end after
# Ctrl+End, for a find of the last line from the top, and the peak memory.
#   bench/viewer_bench.sh [FILE]    another file instead of the table
set -euo pipefail
cd "$(dirname "$0")/.."
out=out/viewer-bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j8 --target veltrano-viewer-bench veltrano-convert veltrano-make-midi >/dev/null
file=${1:-$out/mdl1.tra}
if [ $# -eq 0 ] && [ ! -f "$file" ]; then
    mkdir -p "$out"
    # The 20 MB format-0 file of bench/run_bench.sh.
    build/bench/veltrano-make-midi --shape running-status-track --notes-per-track 3000000 \
        -o "$out/big.mid" >&2
    build/cli/veltrano-convert --output-dir "$out" "$out/big.mid"
fi
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen /usr/bin/time -f "peak (time -f %%M): %M KiB" \
    build/bench/veltrano-viewer-bench "$file" 2>&1 | grep -v propagateSizeHints
