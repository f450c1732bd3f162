#!/usr/bin/env bash
# Pictures the main window under a virtual X server, after converting a bundled example
# (the piano roll and the summary of its run), or as it first appears with --empty:
#   scripts/screenshot.sh [--empty] [OUT.png] [EXAMPLE.mid]
# (default out/window.png and tune_format1.mid; needs a build)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
example=tune_format1.mid
if [ "${1:-}" = "--empty" ]; then
    example=""
    shift
fi
out="$(realpath -m "${1:-out/window.png}")"
[ -n "${2:-}" ] && example="$2"
mkdir -p "$(dirname "$out")"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
# Started in examples/, so that the file list shows the bundled MIDI files.
cd examples
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/tools/veltrano-screenshot" "$out" \
    ${example:+"$example"}
echo "Wrote $out"
