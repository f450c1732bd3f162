#!/usr/bin/env bash
# Installs, builds and converts a bundled example, then prints the sorted table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
out=out/example
mkdir -p "$out"
build/cli/veltrano-convert --output-dir "$out" "${1:-examples/tune_format1.mid}"
cat "$out/mdl1.tra"
