#!/usr/bin/env bash
# Pictures the main window under a virtual X server, after converting a bundled example
# (the piano roll and the summary of its run), or as it first appears with --empty:
#   scripts/screenshot.sh [--empty] [OUT.png] [EXAMPLE.mid] [--size WxH] [--only-track N] [--hover]
# (default out/window.png and tune_format1.mid; needs a build). The options after the
# example go to veltrano-screenshot; with --size the screen is that size too.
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
shift $(($# < 2 ? $# : 2))
screen=1024x768
for ((i = 1; i <= $#; i++)); do
    [ "${!i}" = "--size" ] && j=$((i + 1)) && screen="${!j}"
done
mkdir -p "$(dirname "$out")"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
# Started in examples/, so that the file list shows the bundled MIDI files.
cd examples
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${screen}x24" "$root/build/tools/veltrano-screenshot" "$out" \
    ${example:+"$example"} "$@"
echo "Wrote $out"
