#!/usr/bin/env bash
# What the window holds after a pick: starts build/app/veltrano (or $VELTRANO) offscreen
# on FILE.mid, as a file named on the command line is picked, waits until its CPU time
# has stood still for two seconds (the preview and the roll are done), and prints its
# resident memory then and its peak.
#   bench/window_memory.sh FILE.mid
# bench/window_memory.sh --make writes the 400 MB file of the measure (60 million
# notes) to $TMPDIR/veltrano-400mb.mid first and measures that.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${VELTRANO:-build/app/veltrano}
file=${1:?usage: bench/window_memory.sh FILE.mid | --make}
if [ "$file" = --make ]; then
    file=${TMPDIR:-/tmp}/veltrano-400mb.mid
    [ -f "$file" ] ||
        build/bench/veltrano-make-midi --format 1 --notes-per-track 150000 --chords 4 \
            --running-status --tempo-every 4 --channels 2 --sysex 500 --text 300 \
            --tracks 400 -o "$file" >/dev/null
fi
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# Its own folder: the work files of a run would go beside it.
cp "$program" "$work/veltrano"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$work/veltrano" "$(realpath "$file")" \
    >/dev/null 2>&1 &
pid=$!
last=-1
still=0
for _ in $(seq 1 1200); do
    sleep 0.5
    cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    if [ "$cpu" = "$last" ]; then still=$((still + 1)); else still=0; fi
    last=$cpu
    [ "$still" -ge 4 ] && break
done
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
echo "window after the pick of $(basename "$file") ($(stat -c %s "$file") bytes): resident $((rss / 1024)) MiB, peak $((peak / 1024)) MiB"
