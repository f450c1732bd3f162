#!/usr/bin/env bash
# Starts the real program under a virtual X server and waits for its main window,
# by its caption "Veltrano " (trailing blank included); drives its result view
# (scripts/window_drive.sh), also on an 800 x 600 screen; cancels a large file's run
# (scripts/window_cancel.sh); then runs the window tests
# once more on the X11 platform.
set -euo pipefail
cd "$(dirname "$0")/../.."
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    build/app/veltrano &
    pid=$!
    found=""
    for _ in $(seq 1 300); do
        if xwininfo -root -tree | grep -q "^ *0x[0-9a-f]* \"Veltrano \": "; then
            found=yes
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    alive=no
    kill -0 "$pid" 2>/dev/null && alive=yes
    # Like a session that ends: the program must stop on SIGTERM.
    kill "$pid" 2>/dev/null || true
    ended=""
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
        sleep 0.1
    done
    if [ -z "$ended" ]; then
        kill -KILL "$pid" 2>/dev/null || true
        echo "veltrano did not end on SIGTERM" >&2
        exit 1
    fi
    wait "$pid" 2>/dev/null || true
    if [ -z "$found" ]; then
        echo "No window with the caption \"Veltrano \" appeared" >&2
        xwininfo -root -tree >&2 || true
        exit 1
    fi
    [ "$alive" = yes ] || { echo "veltrano ended by itself" >&2; exit 1; }
    echo "Window \"Veltrano \" appeared"
'

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" scripts/window_drive.sh
SMALL=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 800x600x24" scripts/window_drive.sh
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" scripts/window_cancel.sh

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/tests/veltrano_window_tests
