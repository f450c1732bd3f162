#!/usr/bin/env bash
# Drives the real program's result view under a virtual X server with xdotool (called by
# scripts/test.d/40-window.sh inside xvfb-run): `veltrano FILE.mid`, "Convert" draws the
# roll, "Copy table" leaves the table's lines on the clipboard, "Show table" and "List
# events" open viewers on mdl1.tra and ##mdl.lst; with SMALL=1 the screen is 800 x 600:
# the whole window must be on it, the summary of a run of more than 10,000 notes must
# show whole, and a viewer opened from the window must lie on the screen too. SHOT=FILE
# keeps the screen after that run as an X window dump.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp examples/tune_format1.mid "$work/"
program_folder=build/app
input="$work/tune_format1.mid"
if [ "${SMALL:-0}" = 1 ]; then
    # Five digits of notes, and a name longer than the summary's line.
    input="$work/a_piece_with_a_rather_long_name_for_the_summary_line.mid"
    build/bench/veltrano-make-midi --notes-per-track 12345 --step 24 -o "$input" >/dev/null
fi

fail() {
    echo "window_drive: $*" >&2
    exit 1
}

build/app/veltrano "$input" &
pid=$!
win=""
for _ in $(seq 1 100); do
    win="$(xdotool search --onlyvisible --name '^Veltrano $' 2>/dev/null | head -1 || true)"
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "veltrano ended by itself"
    sleep 0.1
done
[ -n "$win" ] || fail "no window \"Veltrano \""
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)

on_screen() {
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
        [ $((Y + HEIGHT)) -le "$screen_height" ] ||
        fail "$1 at $X,$Y ${WIDTH}x$HEIGHT is not on the ${screen_width}x$screen_height screen"
    echo "$1 on the ${screen_width}x$screen_height screen at $X,$Y, ${WIDTH}x$HEIGHT"
}
[ "${SMALL:-0}" = 1 ] && on_screen "Window"

# Centres of the buttons, from their places in twips (15 to a pixel).
# A viewer opened before may lie over the window: raise it first.
click() {
    xdotool windowraise "$win"
    sleep 0.2
    xdotool mousemove --window "$win" "$1" "$2" click 1
}
rm -f "$program_folder/mdl1.tra"
click 280 405 # Convert
for _ in $(seq 1 100); do
    [ -f "$program_folder/mdl1.tra" ] && tail -c 10 "$program_folder/mdl1.tra" | grep -q "TRACK_n:" && break
    sleep 0.1
done
sleep 0.3

if [ "${SMALL:-0}" = 1 ]; then
    xwd -root -silent >"$work/screen.xwd"
    [ -n "${SHOT:-}" ] && cp "$work/screen.xwd" "$SHOT"
    # lblSummary: its text rows, and no text in its last column or row, where a cut
    # line or word would run out of it.
    python3 - "$work/screen.xwd" "$((X + 232))" "$((Y + 189))" 195 67 <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, byte_order, bits_per_pixel = fields[0], fields[7], fields[11]
bytes_per_line, ncolors = fields[12], fields[19]
step = bits_per_pixel // 8
pixels = data[header_size + 12 * ncolors:]
left, top, w, h = map(int, sys.argv[2:6])
def dark(x, y):
    at = y * bytes_per_line + step * x
    rgb = pixels[at:at + 3] if byte_order == 0 else pixels[at + step - 3:at + step]
    return sum(rgb) < 300
rows = [any(dark(x, y) for x in range(left, left + w)) for y in range(top, top + h)]
bands = sum(1 for i, r in enumerate(rows) if r and (i == 0 or not rows[i - 1]))
print("summary: %d lines of text" % bands)
if bands < 3:
    sys.exit("window_drive: the summary shows %d lines, not its counts, file and folder" % bands)
if any(dark(left + w - 1, y) for y in range(top, top + h)) or rows[-1]:
    sys.exit("window_drive: the summary's text runs out of its label")
PY
    opens_viewer_small() {
        click "$1" "$2"
        for _ in $(seq 1 100); do
            viewer="$(xdotool search --onlyvisible --name "^$3" 2>/dev/null | head -1 || true)"
            [ -n "$viewer" ] && break
            sleep 0.1
        done
        [ -n "$viewer" ] || fail "no viewer on $3"
        sleep 0.5
        eval "$(xdotool getwindowgeometry --shell "$viewer")"
        on_screen "Viewer on $3"
    }
    opens_viewer_small 280 309 '##mdl[.]lst'
    exit 0
fi

# The roll: the colours of plain and commented records inside picRoll.
xwd -root -silent >"$work/screen.xwd"
python3 - "$work/screen.xwd" "$((X + 232))" "$((Y + 22))" 195 162 <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
step = bits_per_pixel // 8
assert step in (3, 4), bits_per_pixel
pixels = data[header_size + 12 * ncolors:]
left, top, w, h = map(int, sys.argv[2:6])
counts = {"plain": 0, "commented": 0}
wanted = {(31, 78, 156): "plain", (224, 86, 27): "commented"}
for y in range(top, top + h):
    for x in range(left, left + w):
        at = y * bytes_per_line + step * x
        if byte_order == 0:
            b, g, r = pixels[at], pixels[at + 1], pixels[at + 2]
        else:
            r, g, b = pixels[at + step - 3], pixels[at + step - 2], pixels[at + step - 1]
        name = wanted.get((r, g, b))
        if name:
            counts[name] += 1
print("roll pixels:", counts)
if counts["plain"] < 50 or counts["commented"] < 10:
    sys.exit("window_drive: the roll shows no notes after Convert")
PY

xclip -selection clipboard -i /dev/null
click 383 309 # Copy table
sleep 0.3
xclip -o -selection clipboard >"$work/clipboard.txt"
tr -d '\r' <"$program_folder/mdl1.tra" >"$work/table.txt"
cmp -s "$work/clipboard.txt" "$work/table.txt" || fail "the clipboard does not hold mdl1.tra's lines"
echo "Copy table: $(wc -l <"$work/clipboard.txt") lines on the clipboard"

# A viewer whose caption begins with `caption`, after a click at x y.
opens_viewer() {
    click "$1" "$2"
    for _ in $(seq 1 50); do
        if xdotool search --onlyvisible --name "^$3" >/dev/null 2>&1; then
            echo "$4 opened a viewer on $3"
            return 0
        fi
        sleep 0.1
    done
    fail "$4 opened no viewer whose caption begins with $3"
}
opens_viewer 383 274 'mdl1[.]tra' "Show table"
opens_viewer 280 309 '##mdl[.]lst' "List events"
