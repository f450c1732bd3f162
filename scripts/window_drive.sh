#!/usr/bin/env bash
# Drives the real program's result view under a virtual X server with xdotool (called by
# scripts/test.d/40-window.sh inside xvfb-run): `veltrano FILE.mid`, "Convert" draws the
# roll, "Copy table" leaves the table's lines on the clipboard, "Show table" and "List
# events" open viewers on mdl1.tra and ##mdl.lst; with SMALL=1 the screen
# is 800 x 600 and the whole window must be on it.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp examples/tune_format1.mid "$work/"
program_folder=build/app

fail() {
    echo "window_drive: $*" >&2
    exit 1
}

build/app/veltrano "$work/tune_format1.mid" &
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

if [ "${SMALL:-0}" = 1 ]; then
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
        [ $((Y + HEIGHT)) -le "$screen_height" ] ||
        fail "window at $X,$Y ${WIDTH}x$HEIGHT is not on the ${screen_width}x$screen_height screen"
    echo "Window on the ${screen_width}x$screen_height screen at $X,$Y"
    exit 0
fi

# Centres of the buttons, from their places in twips (15 to a pixel).
# A viewer opened before may lie over the window: raise it first.
click() {
    xdotool windowraise "$win"
    sleep 0.2
    xdotool mousemove --window "$win" "$1" "$2" click 1
}
rm -f "$program_folder/mdl1.tra"
click 280 405 # Convert
for _ in $(seq 1 50); do
    [ -f "$program_folder/mdl1.tra" ] && tail -c 10 "$program_folder/mdl1.tra" | grep -q "TRACK_n:" && break
    sleep 0.1
done
sleep 0.3

# The roll: the colours of plain and commented records inside picRoll.
xwd -root -silent >"$work/screen.xwd"
python3 - "$work/screen.xwd" "$((X + 232))" "$((Y + 22))" 195 220 <<'PY'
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
click 383 344 # Copy table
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
opens_viewer 383 309 'mdl1[.]tra' "Show table"
opens_viewer 280 344 '##mdl[.]lst' "List events"
