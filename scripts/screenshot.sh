#!/usr/bin/env bash
# Pictures the main window as it first appears, under a virtual X server:
#   scripts/screenshot.sh [OUT.png]     (default out/window.png; needs a build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
out="$(realpath -m "${1:-out/window.png}")"
mkdir -p "$(dirname "$out")"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
# Started in examples/, so that the file list shows the bundled MIDI files.
cd examples
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/app/veltrano-screenshot" "$out"
echo "Wrote $out"
