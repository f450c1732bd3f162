#!/usr/bin/env bash
# How long "Exit" takes after a large file was picked: the real window under a virtual X
# server on a generated 400 MB file (60 million notes); once the window is idle (its CPU
# time stands still for a second), Exit's button is pressed and released, and the time
# from the release to the program's end is printed, ROUNDS times, with the memory the
# window held. A second program given as OTHER is measured beside it (the build before a
# change, say).
#   bench/window_exit.sh [ROUNDS] [OTHER]    (default 3; needs a build with VELTRANO_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
other=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/veltrano-make-midi --format 1 --notes-per-track 150000 --chords 4 --running-status \
    --tempo-every 4 --channels 2 --sysex 500 --text 300 --tracks 400 -o "$work/large.mid" >/dev/null
export XDG_RUNTIME_DIR=$work
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    file=$1 rounds=$2
    shift 2
    cpu() { awk "{print \$14 + \$15}" "/proc/$1/stat"; }
    for program in "$@"; do
        for _ in $(seq 1 "$rounds"); do
            SDL_AUDIODRIVER=dummy "$program" "$file" 2>/dev/null &
            pid=$!
            win=""
            for _ in $(seq 1 100); do
                win="$(xdotool search --onlyvisible --name "^Veltrano $" 2>/dev/null | head -1 || true)"
                [ -n "$win" ] && break
                sleep 0.1
            done
            [ -n "$win" ] || { echo "window_exit: no window" >&2; exit 1; }
            before=-1
            while [ "$(cpu "$pid")" != "$before" ]; do
                before=$(cpu "$pid")
                sleep 1
            done
            held=$(awk "/VmRSS/ {print \$2}" "/proc/$pid/status")
            # Exit at its design place: 5040, 5880 twips, 1410 x 420.
            xdotool mousemove --window "$win" 383 406 mousedown 1
            sleep 0.2
            start=$(date +%s%N)
            xdotool mouseup 1
            wait "$pid" || true
            end=$(date +%s%N)
            echo "$program: exit took $(((end - start) / 1000000)) ms, the window held $((held / 1024)) MiB"
        done
    done
' sh "$work/large.mid" "$rounds" build/app/veltrano ${other:+"$other"}
