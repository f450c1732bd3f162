#!/usr/bin/env bash
# The web page against the native build: its core's size, the time from opening the
# page to ready (goal: under 300 ms), a change's redraw on a typical song (goal: within
# 100 ms), and the conversion and sort of the 20 MB bench
# file in the page's worker against the same work natively in memory, as a ratio (goal:
# at most 1.5). Each side runs RUNS times (default 5) in a fresh page or process; the
# medians count.
#   bench/web_bench.sh [RUNS]
# Needs the native build (build/, with -DVELTRANO_BENCH=ON), the page (build-wasm/, as
# scripts/test.d/55-web.sh or scripts/package-web.sh makes it) and web/test's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
wasm=build-wasm/web/veltrano.wasm
page=build-wasm/web/veltrano.html
[ -f "$page" ] || { echo "web_bench: build the page first (scripts/package-web.sh)" >&2; exit 1; }
[ -d web/test/node_modules/playwright-core ] || (cd web/test && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
# The 20 MB file of the whole-process benchmark (bench/run_bench.sh's f1-64-tracks-20mb).
build/bench/veltrano-make-midi --shape 64-tracks --notes-per-track 47600 -o "$scratch/bench.mid" >/dev/null
# A typical song (bench/run_bench.sh's typical-50k) for the redraw after a change.
build/bench/veltrano-make-midi --shape typical --notes-per-track 1000 -o "$scratch/typical.mid" >/dev/null
raw=$(stat -c %s "$wasm")
gzipped=$(gzip -9c "$wasm" | wc -c)
echo "veltrano.wasm: $raw bytes, $gzipped gzipped (goals: 204800 and 81920); veltrano.html: $(stat -c %s "$page") bytes"
native=$(build/bench/veltrano-page-run-bench "$scratch/bench.mid" "$runs")
read -r ready first second redraw < <(node bench/web_bench.mjs "$page" "$scratch/bench.mid" "$runs" "$scratch/typical.mid")
ratio() { awk -v a="$1" -v b="$native" 'BEGIN { printf "%.2f", a / b }'; }
echo "open to ready: $ready ms (goal: under 300)"
echo "a typical song, a change of the choice to the roll drawn anew: $redraw ms (goal: within 100)"
echo "20 MB file, conversion and sort: native in memory $native ms; the page's first run" \
    "$first ms, ratio $(ratio "$first"); its second $second ms, ratio $(ratio "$second") (goal: at most 1.5)"
