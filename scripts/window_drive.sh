#!/usr/bin/env bash
# Drives the real program's result view under a virtual X server with xdotool (called by
# scripts/test.d/40-window.sh inside xvfb-run): `veltrano FILE.mid`, "Convert" draws the
# roll, "Copy table" leaves the table's lines on the clipboard, "Show table" and "List
# events" open viewers on mdl1.tra and ##mdl.lst; on a file with drums, Alt+N opens
# "Notes...", Alt+S skips the drums, Return says OK, and "Convert" writes the table of
# `veltrano-convert --no-drums`. With SMALL=1 the screen is 800 x 600: the whole window,
# its dialog "Notes - Veltrano" and a viewer opened from it must be on it, and after
# converting a file of more than 10,000 notes the summary must show whole (SHOT=FILE
# keeps that screen as an X window dump).
set -euo pipefail
cd "$(dirname "$0")/.."
# The pixel reader is imported from scripts/; no byte code in the tree.
export PYTHONDONTWRITEBYTECODE=1
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp examples/tune_format1.mid "$work/"
program_folder=build/app

fail() {
    echo "window_drive: $*" >&2
    exit 1
}

# The first visible window whose caption matches `regex`, waited for.
find_window() {
    local found=""
    for _ in $(seq 1 300); do
        found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
        [ -n "$found" ] && break
        kill -0 "$pid" 2>/dev/null || fail "veltrano ended by itself"
        sleep 0.1
    done
    [ -n "$found" ] || fail "no window matching $1"
    echo "$found"
}

# `veltrano FILE.mid`: sets pid, win and the window's X, Y, WIDTH and HEIGHT.
start_window() {
    build/app/veltrano "$1" &
    pid=$!
    win="$(find_window '^Veltrano $')"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$win")"
}

on_screen() {
    local geometry
    geometry="$(xdotool getwindowgeometry --shell "$1")"
    local X Y WIDTH HEIGHT
    eval "$geometry"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
        [ $((Y + HEIGHT)) -le "$screen_height" ] ||
        fail "$2 at $X,$Y ${WIDTH}x$HEIGHT is not on the ${screen_width}x$screen_height screen"
    echo "$2 on the ${screen_width}x$screen_height screen at $X,$Y"
}

# Keys go to the window that has the focus; there is no window manager to give it.
keys() {
    xdotool windowfocus --sync "$1"
    shift
    xdotool key "$@"
}

read -r screen_width screen_height < <(xdotool getdisplaygeometry)
start_window "$work/tune_format1.mid"

if [ "${SMALL:-0}" = 1 ]; then
    on_screen "$win" "Window"
    # Alt+N once the picked file's tracks are read.
    sleep 0.5
    keys "$win" alt+n
    dialog="$(find_window '^Notes - Veltrano$')"
    on_screen "$dialog" "Dialog \"Notes - Veltrano\""
    keys "$dialog" Escape
    kill "$pid"
    wait "$pid" 2>/dev/null || true
fi

# Centres of the buttons, from their places in twips (15 to a pixel).
# A viewer opened before may lie over the window: raise it first.
click() {
    xdotool windowraise "$win"
    sleep 0.2
    xdotool mousemove --window "$win" "$1" "$2" click 1
}
# "Convert", and the sort's mdl1.tra complete.
convert() {
    rm -f "$program_folder/mdl1.tra"
    click 280 405
    for _ in $(seq 1 300); do
        [ -f "$program_folder/mdl1.tra" ] && tail -c 10 "$program_folder/mdl1.tra" | grep -q "TRACK_n:" && break
        sleep 0.1
    done
    sleep 0.3
}

if [ "${SMALL:-0}" = 1 ]; then
    # Five digits of notes, and a name longer than the summary's line.
    big="$work/a_piece_with_a_rather_long_name_for_the_summary_line.mid"
    build/bench/veltrano-make-midi --notes-per-track 12345 --step 24 -o "$big" >/dev/null
    start_window "$big"
    sleep 0.5
    convert
    xwd -root -silent >"$work/screen.xwd"
    [ -n "${SHOT:-}" ] && cp "$work/screen.xwd" "$SHOT"
    # lblSummary: rows of text, and none in its last column or row, where a line or
    # word cut by the label would run out of it.
    python3 - "$work/screen.xwd" "$((X + 232))" "$((Y + 178))" 195 78 <<'PY'
import sys
sys.path.insert(0, "scripts")
from xwd_pixels import load
rgb = load(sys.argv[1])
left, top, w, h = map(int, sys.argv[2:6])
def dark(x, y):
    return sum(rgb(x, y)) < 300
rows = [any(dark(x, y) for x in range(left, left + w)) for y in range(top, top + h)]
bands = sum(1 for i, r in enumerate(rows) if r and (i == 0 or not rows[i - 1]))
print("summary: %d lines of text" % bands)
if bands < 3:
    sys.exit("window_drive: the summary shows %d lines, not its counts, file and folder" % bands)
if any(dark(left + w - 1, y) for y in range(top, top + h)) or rows[-1]:
    sys.exit("window_drive: the summary's text runs out of its label")
PY
    click 280 344 # List events
    on_screen "$(find_window '^##mdl[.]lst')" "Viewer on ##mdl.lst"
    exit 0
fi

convert

# The roll: the colours of plain and commented records inside picRoll.
xwd -root -silent >"$work/screen.xwd"
python3 - "$work/screen.xwd" "$((X + 232))" "$((Y + 22))" 195 151 <<'PY'
import sys
sys.path.insert(0, "scripts")
from xwd_pixels import load
rgb = load(sys.argv[1])
left, top, w, h = map(int, sys.argv[2:6])
counts = {"plain": 0, "commented": 0}
wanted = {(31, 78, 156): "plain", (224, 86, 27): "commented"}
for y in range(top, top + h):
    for x in range(left, left + w):
        name = wanted.get(rgb(x, y))
        if name:
            counts[name] += 1
print("roll pixels:", counts)
if counts["plain"] < 50 or counts["commented"] < 10:
    sys.exit("window_drive: the roll shows no notes after Convert")
PY

xclip -selection clipboard -i /dev/null
click 383 344 # Copy table
tr -d '\r' <"$program_folder/mdl1.tra" >"$work/table.txt"
for _ in $(seq 1 100); do
    xclip -o -selection clipboard >"$work/clipboard.txt" 2>/dev/null || true
    cmp -s "$work/clipboard.txt" "$work/table.txt" && break
    sleep 0.1
done
cmp -s "$work/clipboard.txt" "$work/table.txt" || fail "the clipboard does not hold mdl1.tra's lines"
echo "Copy table: $(wc -l <"$work/clipboard.txt") lines on the clipboard"

# A viewer whose caption begins with `caption`, after a click at x y.
opens_viewer() {
    click "$1" "$2"
    for _ in $(seq 1 300); do
        if xdotool search --onlyvisible --name "^$3" >/dev/null 2>&1; then
            echo "$4 opened a viewer on $3"
            return 0
        fi
        sleep 0.1
    done
    fail "$4 opened no viewer whose caption begins with $3"
}
opens_viewer 383 309 'mdl1[.]tra' "Show table"
opens_viewer 280 344 '##mdl[.]lst' "List events"

# A file with drums on channel 10: the dialog's Skip drums reaches the conversion.
kill "$pid"
wait "$pid" 2>/dev/null || true
python3 - "$work/band.mid" <<'PY'
import struct, sys
def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)
def track(channel, keys, step):
    body, now = b"", 0
    for i, key in enumerate(keys):
        body += vlq(i * step - now) + bytes([0x90 | channel, key, 90])
        body += vlq(step // 2) + bytes([0x80 | channel, key, 0])
        now = i * step + step // 2
    body += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body
melody = track(0, [72, 74, 76, 77, 79, 77, 76, 74] * 4, 240)
drums = track(9, [36, 42, 38, 42] * 8, 240)
open(sys.argv[1], "wb").write(b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480) + melody + drums)
PY
start_window "$work/band.mid"
sleep 0.5
keys "$win" alt+n
dialog="$(find_window '^Notes - Veltrano$')"
keys "$dialog" alt+s
sleep 0.5
keys "$dialog" Return
for _ in $(seq 1 300); do
    xdotool search --onlyvisible --name '^Notes - Veltrano$' >/dev/null 2>&1 || break
    sleep 0.1
done
rm -f "$program_folder/mdl1.tra"
click 280 405 # Convert
for _ in $(seq 1 300); do
    [ -f "$program_folder/mdl1.tra" ] && tail -c 10 "$program_folder/mdl1.tra" | grep -q "TRACK_n:" && break
    sleep 0.1
done
mkdir "$work/cli"
build/cli/veltrano-convert --output-dir "$work/cli" --no-drums "$work/band.mid"
cmp "$program_folder/RES_FILE.TXT" "$work/cli/RES_FILE.TXT" ||
    fail "Notes..., Skip drums, OK, Convert: RES_FILE.TXT is not that of veltrano-convert --no-drums"
# The drums were there to leave out.
build/cli/veltrano-convert --output-dir "$work/cli" "$work/band.mid"
! cmp -s "$program_folder/RES_FILE.TXT" "$work/cli/RES_FILE.TXT" ||
    fail "the file's drums are not in its table without a choice"
echo "Notes..., Skip drums, OK, Convert: RES_FILE.TXT as veltrano-convert --no-drums writes it"
