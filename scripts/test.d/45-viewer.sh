#!/usr/bin/env bash
# The real program's listing viewer under a virtual X server: `veltrano --view FILE`
# opens a window whose caption begins with the file's name; text typed into it and saved
# with Ctrl+S lands in the file byte for byte, CR LF kept. Then the viewer tests once
# more on the X11 platform, and the viewer benchmark once on a 6 MB table (its figures are
# printed, not checked; bench/viewer_bench.sh times the 111 MB table).
set -euo pipefail
cd "$(dirname "$0")/../.."
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'first\r\nsecond\r\nlast' > "$scratch/view-me.tra"
printf 'Xyfirst\r\nsecond\r\nlast' > "$scratch/expected"
export SCRATCH="$scratch"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    build/app/veltrano --view "$SCRATCH/view-me.tra" &
    pid=$!
    win=""
    for _ in $(seq 1 300); do
        win=$(xdotool search --onlyvisible --name "^view-me\.tra" 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        echo "No window with a caption beginning \"view-me.tra\" appeared" >&2
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    echo "Viewer window: $(xdotool getwindowname "$win")"
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+Home
    xdotool type --delay 20 "Xy"
    xdotool key ctrl+s
    saved=""
    for _ in $(seq 1 300); do
        if cmp -s "$SCRATCH/view-me.tra" "$SCRATCH/expected"; then saved=yes; break; fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$saved" ]; then
        echo "The saved file is not what was typed:" >&2
        od -c "$SCRATCH/view-me.tra" >&2
        exit 1
    fi
    echo "Edit saved with Ctrl+S, byte for byte"
'

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/tests/veltrano_viewer_tests

if [ -x build/bench/veltrano-viewer-bench ]; then
    awk 'BEGIN { for (i = 0; i < 160000; i++) printf "        LDATA WORD %05d , BYTE %03d\r\n", i % 100000, i % 128 }' \
        > "$scratch/table.tra"
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
        build/bench/veltrano-viewer-bench "$scratch/table.tra" 2>&1 | grep -v propagateSizeHints
fi
