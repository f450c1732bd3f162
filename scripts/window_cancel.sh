#!/usr/bin/env bash
# Cancels a conversion in the real window under a virtual X server (called by
# scripts/test.d/40-window.sh inside xvfb-run): a large generated file converts; while it
# runs the progress bar repaints and a press on the player's Stop button shows; "Cancel"
# ends the run with its message box; RES_FILE.TXT then has no closing record, mdl1.tra
# and mdl.bat are byte for byte what they were, and no sorter and no temporary file is
# left. The work files go where the program is (build/app). It prints how long
# the run took to end and the box to show, and fails on them only when they never come:
# bench/cancel_bench.sh keeps the figure.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
program_folder="$(cd build/app && pwd)"

fail() {
    echo "window_cancel: $*" >&2
    exit 1
}

# Some 400 MB, four seconds of converting: the run is caught while it goes on.
build/bench/veltrano-make-midi --format 1 --notes-per-track 150000 --chords 4 --running-status \
    --tempo-every 4 --channels 2 --sysex 500 --text 300 --tracks 400 -o "$work/large.mid" >/dev/null
printf 'the earlier table\r\n' >"$program_folder/mdl1.tra"
cp "$program_folder/mdl1.tra" "$work/before.tra"
printf 'rem the earlier batch\r\n' >"$program_folder/mdl.bat"
cp "$program_folder/mdl.bat" "$work/before.bat"

# The player works, silently: its buttons are live.
SDL_AUDIODRIVER=dummy build/app/veltrano "$work/large.mid" &
pid=$!
win=""
for _ in $(seq 1 300); do
    win="$(xdotool search --onlyvisible --name '^Veltrano $' 2>/dev/null | head -1 || true)"
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "veltrano ended by itself"
    sleep 0.1
done
[ -n "$win" ] || fail "no window \"Veltrano \""
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"

# A checksum of a screen region, from the whole screen as xwd gives it.
region() { # x y width height
    xwd -root -silent | python3 -c '
import hashlib, struct, sys
data = sys.stdin.buffer.read()
fields = struct.unpack(">25I", data[:100])
header_size, bits_per_pixel, bytes_per_line, ncolors = fields[0], fields[11], fields[12], fields[19]
pixels = data[header_size + 12 * ncolors:]
x, y, w, h = map(int, sys.argv[1:5])
step = bits_per_pixel // 8
rows = b"".join(pixels[(y + r) * bytes_per_line + step * x:(y + r) * bytes_per_line + step * (x + w)]
                for r in range(h))
print(hashlib.md5(rows).hexdigest())
' "$@"
}
# Places inside the window, from the layout in twips (15 to a pixel).
bar=($((X + 232)) $((Y + 368)) 195 14)
stop_x=$((X + 12 + 61))
stop_y=$((Y + 424 + 11))
player=($((X + 12)) $((Y + 424)) 199 23)

xdotool mousemove --window "$win" 280 405 click 1 # Convert
sleep 0.4
bar_early="$(region "${bar[@]}")"
sleep 0.4
bar_later="$(region "${bar[@]}")"
[ "$bar_early" != "$bar_later" ] || fail "the progress bar did not repaint during the run"
echo "Progress bar repainted during the run"

for press in first second; do
    player_up="$(region "${player[@]}")"
    xdotool mousemove "$stop_x" "$stop_y" mousedown 1
    # Held down until it shows, however busy the machine: the run keeps the window busy.
    for _ in $(seq 1 20); do
        sleep 0.1
        player_down="$(region "${player[@]}")"
        [ "$player_up" = "$player_down" ] || break
    done
    xdotool mouseup 1
    [ "$player_up" != "$player_down" ] || fail "the $press press on the player's Stop button did not show"
    sleep 0.1
done
echo "Player's Stop button answered two presses during the run"

records="$program_folder/RES_FILE.TXT"
size_before_cancel=$(stat -c %s "$records")
sleep 0.1
[ "$(stat -c %s "$records")" -gt "$size_before_cancel" ] || fail "the run was over before the cancel"

! xdotool search --onlyvisible --name '^Veltrano$' >/dev/null 2>&1 || fail "a message box showed during the run"
# The button takes the click when the mouse button goes up. The run is over when it
# has closed RES_FILE.TXT; its message box follows.
holds_records() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "$records\$"; }
holds_records || fail "the run does not hold RES_FILE.TXT"
xdotool mousemove --window "$win" 280 405 mousedown 1 # Cancel
clicked=$(date +%s%N)
xdotool mouseup 1
ended=""
box=""
# Only against a hang: however loaded the machine, a cancelled run ends long before.
give_up=$((clicked + 60 * 1000000000))
while [ "$(date +%s%N)" -lt "$give_up" ]; do
    [ -z "$ended" ] && ! holds_records && ended=$(date +%s%N)
    box="$(xdotool search --onlyvisible --name '^Veltrano$' 2>/dev/null | head -1 || true)"
    [ -n "$box" ] && [ -n "$ended" ] && break
done
shown=$(date +%s%N)
[ -n "$ended" ] || fail "the run did not end within 60 s of Cancel"
[ -n "$box" ] || fail "no message box within 60 s of Cancel"
echo "Cancel: the run ended after $(((ended - clicked) / 1000000)) ms," \
    "its message box showed after $(((shown - clicked) / 1000000)) ms"
# Return closes it; the key's release then finds no window, which xdotool reports.
xdotool key --window "$box" Return 2>/dev/null || true

last_line="$(tail -n 1 "$records" | tr -d '\r')"
[ "$last_line" != "        LDATA WORD 00000 , BYTE 000" ] || fail "RES_FILE.TXT has its closing record"
cmp -s "$program_folder/mdl1.tra" "$work/before.tra" || fail "mdl1.tra changed"
cmp -s "$program_folder/mdl.bat" "$work/before.bat" || fail "mdl.bat changed"
sleep 0.2
! pgrep -f "veltrano-sort.*$program_folder/mdl1.tra" >/dev/null || fail "a sorter is left running"
leftover="$(find "$program_folder" -maxdepth 1 -name '.mdl1.tra.*' | head -1)"
[ -z "$leftover" ] || fail "a temporary file is left: $leftover"
echo "After the cancel: RES_FILE.TXT without its closing record ($(stat -c %s "$records") bytes)," \
    "mdl1.tra and mdl.bat as they were, no sorter, no temporary file"
rm -f "$records" "$program_folder/mdl1.tra" "$program_folder/mdl.bat"
