#!/usr/bin/env bash
# The Windows window veltrano.exe under Wine in a virtual X server, driven by a test
# program of ours over SendMessage (UI Automation and MSAA do not work under Wine 8):
# --help and --version; the lists, Text1 and the message boxes (title, text, icon) of a
# missing choice, a file that is not MIDI, a file gone and a cancelled run; a real
# multi-track file (from abc2midi) converted with and without a choice of the notes
# dialog, its work files, the clipboard's copy, the shown table and the event listing
# equal to the Linux command line's; a table too large to edit, read in place and found
# in; a cancel at a third of a large file; the keyboard by xdotool (a click, Tab, Enter,
# Escape, Alt+C) and the focus kept while the run disables its control; a file named on
# the command line, named outside ASCII, at 144 DPI; the roll's zoom, pan and hover at 96
# and 144 DPI; Open folder. Pictures of the screen go to
# out/windows-window-*.png. Packages: scripts/deps/windows.txt and test.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/windows-builds.sh
xvfb=""
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# No sound driver: these machines have no device, and ALSA only complains of it.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=" LC_ALL=C.UTF-8
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.05
done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$scratch/display")

export WINEPREFIX
WINEPREFIX=$(scripts/wine-prefix.sh) || fail "no Wine prefix"
# A desktop process left from a run before holds on to that run's display.
"$wineserver" -k >/dev/null 2>&1 || true
set_dpi() {
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
set_dpi 96

# The program folder, where the work files go, and the songs folder the lists show.
app=$scratch/app
songs=$scratch/songs
mkdir "$app" "$songs" "$scratch/lin"
cp "$bin/veltrano.exe" "$bin/veltrano-sort.exe" "$app/"
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
window=$(windows_path "$app/veltrano.exe")

# A real multi-track file: abc2midi writes three voices, one of them drums.
cat >"$scratch/walk.abc" <<'ABC'
X:1
T:Walk
M:4/4
L:1/8
Q:1/4=132
K:G
V:1
%%MIDI program 73
|: GABc dedB | c2e2 d2B2 | ABcA GFED | G4 G4 :|
V:2
%%MIDI program 32
|: G,2D,2 G,2D,2 | C,2G,2 G,2D,2 | D,2A,2 D,2F,2 | G,4 G,4 :|
V:3
%%MIDI channel 10
|: F,F,^F,F, F,F,^F,F, | F,F,^F,F, F,F,^F,F, | F,F,^F,F, F,F,^F,F, | F,2^F,2 F,4 :|
ABC
(cd "$scratch" && abc2midi walk.abc -o "$songs/walk.mid" >/dev/null) || fail "abc2midi failed"
# Two short C5s 100 ms apart at 10 s, which share a pixel of the whole minute, and an E4
# at its end: the roll must zoom to tell them apart. Last in the list, where the keys do
# not pick it.
python3 - "$songs/zoom.mid" <<'PY'
import struct, sys
def vlq(n):
    out = [n & 0x7F]
    while n > 0x7F:
        n >>= 7
        out.insert(0, 0x80 | (n & 0x7F))
    return bytes(out)
events, now = b"", 0
def at(tick, data):
    global events, now
    events += vlq(tick - now) + data
    now = tick
at(0, b"\xff\x03\x06Melody")
for on, off, key in ((20000, 20100, 72), (20200, 20300, 72), (118000, 120000, 64)):
    at(on, bytes([0x90, key, 100]))
    at(off, bytes([0x80, key, 0]))
at(now, b"\xff\x2f\x00")
head = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 1000)
open(sys.argv[1], "wb").write(head + b"MTrk" + struct.pack(">I", len(events)) + events)
PY
cp examples/tune_format1.mid "$songs/"
cp README.md "$songs/notes.txt"
cp examples/tune_format1.mid "$songs/gone.mid"
"$repo/build/bench/veltrano-make-midi" --format 1 --notes-per-track 80000 --chords 2 --tracks 3 \
    -o "$songs/medium.mid" >/dev/null || fail "the medium file was not made"
"$repo/build/bench/veltrano-make-midi" --format 1 --notes-per-track 2500000 --chords 4 --step 30 \
    --tracks 5 -o "$songs/large.mid" >/dev/null || fail "the large file was not made"

drive() {
    (cd "$songs" && "$wine" "$bin/veltrano-window-driver.exe" "$@") >"$scratch/drive.log" 2>&1 ||
        { cat "$scratch/drive.log"; fail "the driver failed at: $*"; }
    cat "$scratch/drive.log" >>"$scratch/all.log"
}
said() {  # the driver's line that starts with $1
    grep -m1 "^$1" "$scratch/drive.log" | cut -c$((${#1} + 1))- | tr -d '\r'
}
said_all() {  # every such line, in order
    grep "^$1" "$scratch/drive.log" | cut -c$((${#1} + 1))- | tr -d '\r'
}
expect_box() {  # text icon
    [ "$(said 'box title: ')" = Veltrano ] || fail "a box is titled \"$(said 'box title: ')\""
    [ "$(said 'box text: ')" = "$1" ] || fail "a box says \"$(said 'box text: ')\", not \"$1\""
    [ "$(said 'box icon: ')" = "$2" ] || fail "the box \"$1\" has the icon $(said 'box icon: ')"
    echo "75-windows-window: box \"$1\" ($2 icon)"
}
shoot() {  # name
    mkdir -p "$repo/out"
    xwd -root -silent >"$scratch/shot.xwd"
    python3 - "$scratch/shot.xwd" "$repo/out/windows-window-$1.png" <<'PY'
import struct, sys, zlib
sys.path.insert(0, "scripts")
import xwd_pixels
data = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">25I", data[:100])[4:6]
rgb = xwd_pixels.load(sys.argv[1])
rows = b"".join(b"\0" + bytes(c for x in range(width) for c in rgb(x, y)) for y in range(height))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
}
# Each work file of the window's last run equals the Linux command line's for the
# same file and choice; mdl.bat but for its paths.
same_as_linux() {  # file choice...
    local file=$1
    shift
    rm -rf "$scratch/lin"/*
    "$linux" --output-dir "$scratch/lin" "$@" "$songs/$file" >/dev/null 2>&1 ||
        fail "the Linux command line failed on $file"
    for out in RES_FILE.TXT mdl1.tra; do
        cmp -s "$scratch/lin/$out" "$app/$out" ||
            fail "$file ($*): the window's $out differs from the Linux command line's"
    done
    printf 'sort /+6 < "%s\\RES_FILE.TXT" > "%s\\mdl1.tra"\r\n' "$(windows_path "$app")" \
        "$(windows_path "$app")" | cmp -s - "$app/mdl.bat" ||
        fail "mdl.bat is $(cat "$app/mdl.bat")"
    echo "75-windows-window: $file ${*:-(every note)}: the work files equal the Linux command line's"
}

# --help and --version answer without a window.
"$wine" "$bin/veltrano.exe" --version >"$scratch/version.txt" 2>&1 || fail "--version failed"
grep -q "^veltrano [0-9]" "$scratch/version.txt" || fail "--version said $(cat "$scratch/version.txt")"
"$wine" "$bin/veltrano.exe" --help | grep -q "^usage: veltrano \[FILE.mid\]" || fail "--help"
status=0
"$wine" "$bin/veltrano.exe" --bad >/dev/null 2>&1 || status=$?
[ "$status" = 64 ] || fail "a wrong option ended with $status, not 64"

# The window as it starts, its first box, a real file converted.
drive "start:$window" files text:Text1 enabled:cmdvert click:cmdvert box
echo "75-windows-window: $(said 'started in ') to the window"
[ "$(said 'text Text1: ')" = Text1 ] || fail "Text1 reads $(said 'text Text1: ') at the start"
[ "$(said 'enabled cmdvert: ')" = no ] || fail "Convert is enabled before a pick"
grep -q "^files: walk.mid" "$scratch/drive.log" || fail "the file list lacks walk.mid"
grep -q "^files: notes.txt" "$scratch/drive.log" && fail "*.mid lists notes.txt"
expect_box "Specify input file first" none
drive attach pick:walk.mid text:Text1 wait-enabled:cmdnotes click:cmdvert wait-idle no-box text:lblSummary
[ "$(said 'text Text1: ')" = "$(windows_path "$songs/walk.mid")" ] || fail "Text1: $(said 'text Text1: ')"
same_as_linux walk.mid
echo "75-windows-window: summary: $(said 'text lblSummary: ' | tr '\n' ' ')"
shoot 96

# The roll: the wheel with Ctrl zooms about the pointer until the hover tells the two
# C5s apart; the arrows, the wheel, Shift+wheel and a drag move it, Home shows it whole.
drive attach pick:zoom.mid wait-enabled:cmdnotes click:cmdvert wait-idle no-box \
    roll-hover:59000,64 roll-hover:10100,72 roll-wheel:10100,72,1200,ctrl roll-hover:10100,72
hovers=$(said_all 'roll hover: ')
melody='C5 (72), track 0 "Melody", ch 1 / plain record'
expected="59.000 s, E4 (64), track 0 \"Melody\", ch 1 / plain record
10.000 s, $melody
10.100 s, $melody"
[ "$hovers" = "$expected" ] || fail "the roll's hovers read: $hovers"
sleep 0.5
shoot roll-96
drive attach roll-key:home where:picRoll roll-at:10100,72 roll-scale
# The same by the real wheel with Ctrl held, as X hands it to Wine.
read -r roll_left roll_top _ _ < <(grep -E '^[0-9]+ [0-9]+ [0-9]+ [0-9]+' "$scratch/drive.log" | tr -d '\r')
read -r note_x note_y < <(said_all 'roll at: ' | tail -n 1)
whole_scale=$(said 'roll scale: ')
xdotool mousemove $((roll_left + note_x)) $((roll_top + note_y))
xdotool keydown ctrl
for _ in $(seq 10); do xdotool click 4; done
xdotool keyup ctrl
drive attach "roll-wait-scale-below:$((whole_scale / 5))" roll-hover:10100,72
[ "$(said 'roll hover: ')" = "10.100 s, $melody" ] ||
    fail "Ctrl and the real wheel: the hover reads $(said 'roll hover: ')"
echo "75-windows-window: Ctrl and the real wheel (xdotool) zoom the roll to the note under the pointer"
drive attach roll-at:10100,72 roll-key:right roll-at:10100,72 roll-hover:10100,72 \
    roll-wheel:10100,72,120 roll-at:10100,72 roll-wheel:10100,72,-120,shift roll-at:10100,72 \
    roll-drag:10100,72,30 roll-at:10100,72 roll-key:minus roll-key:plus roll-key:home \
    roll-hover:10100,72 pick:walk.mid wait-enabled:cmdnotes click:cmdvert wait-idle no-box
mapfile -t xs < <(said_all 'roll at: ' | cut -d' ' -f1)
[ "${#xs[@]}" = 5 ] && [ "${xs[1]}" -lt "${xs[0]}" ] && [ "${xs[2]}" = "${xs[0]}" ] &&
    [ "${xs[3]}" = "${xs[1]}" ] && [ "${xs[4]}" = $((xs[3] + 30)) ] ||
    fail "right, the wheel, Shift+wheel and a drag put 10.1 s at x ${xs[*]}"
[ "$(said_all 'roll hover: ' | head -n 1)" = "10.100 s, $melody" ] || fail "panned, the hover missed"
[ "$(said_all 'roll hover: ' | tail -n 1)" = "10.000 s, $melody" ] || fail "Home did not show it whole"
echo "75-windows-window: the roll zooms to a note 100 ms from another and hovers it; the keys, the wheel and a drag pan it (10.1 s at x ${xs[*]})"

# The result view: no sound device here; the table copied and shown as mdl1.tra is;
# the events listed as the Linux command line lists them.
drive attach enabled:cmdplay text:state empty-clipboard click:cmdcopy \
    "clipboard:$(windows_path "$scratch/copied.txt")" click:cmdtable \
    "viewer:$(windows_path "$scratch/shown.txt")"
[ "$(said 'enabled cmdplay: ')" = no ] || fail "Play table is enabled with no sound device"
[ "$(said 'text state: ')" = "Playback unavailable" ] || fail "the player says $(said 'text state: ')"
cmp -s "$scratch/copied.txt" "$app/mdl1.tra" || fail "Copy table put another text on the clipboard"
[ "$(said 'viewer title: ')" = "mdl1.tra - Veltrano" ] || fail "the viewer is titled $(said 'viewer title: ')"
cmp -s "$scratch/shown.txt" "$app/mdl1.tra" || fail "Show table shows another text"
echo "75-windows-window: Copy table and Show table give mdl1.tra as it is"
# Find in a table the viewer edits: Match case honoured, round past the last match.
drive attach click:cmdtable viewer-find-case:track_n: click:cmdtable viewer-find-case:TRACK_n: \
    click:cmdtable viewer-find-twice:track_n:
[ "$(said_all 'viewer line case: ')" = 'box: Cannot find "track_n:"
TRACK_n:' ] || fail "Match case in the edited table: $(said_all 'viewer line case: ')"
[ "$(said_all 'viewer line twice: ')" = 'TRACK_n:
TRACK_n:' ] || fail "Find again past the last match, edited table: $(said_all 'viewer line twice: ')"
echo "75-windows-window: Find in the table honours Match case, says \"Cannot find\" in a box, and goes round past the end"
drive attach click:cmdtable "viewer-edit:' edited"
[ "$(said 'viewer edited: ')" = "mdl1.tra* - Veltrano" ] || fail "an edit shows as $(said 'viewer edited: ')"
[ "$(said 'viewer saved: ')" = "mdl1.tra - Veltrano" ] || fail "a save shows as $(said 'viewer saved: ')"
printf "' edited\r\n" | cat - "$scratch/copied.txt" | cmp -s - "$app/mdl1.tra" ||
    fail "the viewer saved another text than its edit"
echo "75-windows-window: an edit in the viewer is saved with Ctrl+S, the rest of the file as it was"
drive attach click:cmdlist wait-idle no-box "viewer:$(windows_path "$scratch/listed.txt")"
[ "$(said 'viewer title: ')" = "##mdl.lst - Veltrano" ] || fail "the listing is titled $(said 'viewer title: ')"
cmp -s "$scratch/listed.txt" "$app/##mdl.lst" || fail "List events shows another text"
"$linux" --list --output-dir "$scratch/lin" "$songs/walk.mid" >/dev/null 2>&1 || fail "Linux --list failed"
# The listing names its input: by its Windows path in the one, its Linux path in the other.
sed "s|$(windows_path "$songs/walk.mid" | sed 's/\\/\\\\/g')|WALK|" "$app/##mdl.lst" >"$scratch/win.lst"
sed "s|$songs/walk.mid|WALK|" "$scratch/lin/##mdl.lst" >"$scratch/lin.lst"
cmp -s "$scratch/win.lst" "$scratch/lin.lst" || fail "the window's ##mdl.lst differs from the Linux command line's"
echo "75-windows-window: List events: ##mdl.lst equals the Linux command line's but for the input's path"

# The notes dialog: drums left out, its choice converts as --no-drums does; Reset.
drive attach click:cmdnotes notes
[ "$(said 'notes title: ')" = "Notes - Veltrano" ] || fail "the dialog is titled $(said 'notes title: ')"
shoot notes
drive attach notes-click:chkDrums notes-click:cmdOK click:cmdvert wait-idle no-box
same_as_linux walk.mid --no-drums
drive attach click:cmdnotes notes notes-click:cmdReset notes-click:cmdOK click:cmdvert wait-idle no-box
same_as_linux walk.mid
# Cancel gives back the choice the dialog was opened with.
drive attach click:cmdnotes notes notes-click:chkDrums notes-click:cmdCancel click:cmdvert \
    wait-idle no-box
same_as_linux walk.mid

# The lists walk the drives and folders: Text1 shows the folder, and "Convert" still
# converts the file picked before. The scratch folder is walked to from the root.
walk=()
IFS=/ read -ra parts <<<"${scratch#/}"
for part in "${parts[@]}"; do walk+=("folder:$part"); done
drive attach drive:'C:\' text:Text1 folders
grep -q '^folders: windows' "$scratch/drive.log" || fail "the folder list of C:\ lacks windows"
[ "$(said 'text Text1: ')" = 'C:\' ] || fail "Text1 shows $(said 'text Text1: ') on drive C:"
drive attach drive:'Z:\' "${walk[@]}" text:Text1 files click:cmdvert wait-idle no-box \
    folder:songs
grep -q '^files: ' "$scratch/drive.log" && fail "the scratch folder lists a *.mid file"
[ "$(said 'text Text1: ')" = "$(windows_path "$scratch")" ] || fail "Text1 does not show the folder"
same_as_linux walk.mid
echo "75-windows-window: the drive and folder lists walk C:\ and Z:\; Convert converts the file picked before"

# What is not MIDI, and a file gone since it was picked.
"$linux" --output-dir "$scratch/lin" "$songs/notes.txt" 2>"$scratch/notmidi.txt" && fail "notes.txt converted"
drive attach pattern:*.* pick:notes.txt click:cmdvert box
expect_box "$(tr -d '\r\n' <"$scratch/notmidi.txt")" error
drive attach pick:gone.mid
rm "$songs/gone.mid"
drive attach click:cmdvert box
expect_box "Input file does not exist" none

# A table larger than the viewer edits: read in place, found in, its warning boxed.
drive attach pattern:*.mid pick:medium.mid wait-enabled:cmdnotes click:cmdvert wait-idle box \
    click:cmdtable viewer-find:TRACK click:cmdtable viewer-find-up:LDATA \
    click:cmdtable viewer-find-case:track_n: click:cmdtable viewer-find-case:TRACK_n: \
    click:cmdtable viewer-find-twice:track_n:
expect_box "Midifile longer than 999.99 seconds: note times past that wrap around in the time field." none
same_as_linux medium.mid
[ "$(said 'viewer title: ')" = "mdl1.tra - Veltrano" ] || fail "the viewer is titled $(said 'viewer title: ')"
[ "$(said 'viewer line: ')" = "TRACK_n:" ] || fail "Find in the large table found \"$(said 'viewer line: ')\""
# Up, with none found yet, from the end: the last record, just above the track line.
[ "$(said 'viewer line up: ')" = "$(tail -n 2 "$app/mdl1.tra" | head -n 1 | tr -d '\r')" ] ||
    fail "Find upward in the large table found \"$(said 'viewer line up: ')\""
echo "75-windows-window: a $(stat -c %s "$app/mdl1.tra")-byte table shows read in place; Find reaches its last line, and upward its last record"
# Match case is honoured; a find past the last match goes round and finds it again.
[ "$(said_all 'viewer line case: ')" = 'box: Cannot find "track_n:"
TRACK_n:' ] || fail "Match case in the large table: $(said_all 'viewer line case: ')"
[ "$(said_all 'viewer line twice: ')" = 'TRACK_n:
TRACK_n:' ] || fail "Find again past the last match: $(said_all 'viewer line twice: ')"
echo "75-windows-window: the large table's Find honours Match case, says \"Cannot find\" in a box, and goes round past the end"
rm "$songs/medium.mid"

# A cancel at a third of a large file: the earlier table stays, the records lack their end.
cp "$app/mdl1.tra" "$scratch/before.tra"
drive attach pick:large.mid focus click:cmdvert cancel-at:33
echo "75-windows-window: $(said 'cancelled at ') bytes: the box $(said 'cancel took ')"
# Wine draws a box a while after it shows; the picture may still find it unpainted.
sleep 1
shoot cancelled
drive attach box wait-focus:cmdvert
expect_box "Conversion cancelled" information
cmp -s "$scratch/before.tra" "$app/mdl1.tra" || fail "the cancelled run changed mdl1.tra"
tail -c 40 "$app/RES_FILE.TXT" | grep -q "LDATA WORD 00000 , BYTE 000" &&
    fail "the cancelled run wrote its closing record"
drive attach exit
[ "$(said 'exited ')" = 0 ] || fail "Exit ended the program with $(said 'exited ')"

# The keyboard: a click on the file list picks its first file, Down the next; Tab goes
# on to "Convert", and Enter presses it.
drive "start:$window" where:File1
read -r left top _ _ < <(grep -E '^[0-9]+ [0-9]+ [0-9]+ [0-9]+' "$scratch/drive.log" | tr -d '\r')
xdotool mousemove $((left + 20)) $((top + 6)) click 1
xdotool key Down
for _ in $(seq 20); do
    drive attach focus
    [ "$(said 'focus: ')" = cmdvert ] && break
    xdotool key Tab
done
[ "$(said 'focus: ')" = cmdvert ] || fail "Tab never reached Convert"
xdotool key Return
drive attach wait-idle no-box text:Text1
picked=$(said 'text Text1: ')
[ "$picked" = "$(windows_path "$songs/tune_format1.mid")" ] || fail "the keys picked $picked"
same_as_linux tune_format1.mid
echo "75-windows-window: the keyboard picked and converted $(basename "${picked//\\//}")"
# A run started with the focus on the file list: the list is disabled, the focus waits
# on "Cancel", Escape cancels, and the focus goes back. Then Alt+C converts.
xdotool mousemove $((left + 20)) $((top + 6)) click 1
drive attach wait-enabled:cmdnotes wait-focus:File1 command:cmdvert wait-progress:5 \
    wait-focus:cmdvert
xdotool key Escape
drive attach box wait-focus:File1
expect_box "Conversion cancelled" information
xdotool key alt+c
drive attach wait-progress:5
xdotool key Escape
drive attach box
expect_box "Conversion cancelled" information
echo "75-windows-window: the focus waits on Cancel and comes back; Escape cancels; Alt+C converts"
drive attach exit

# 144 DPI, with a file named on the command line, outside ASCII: everything half as
# large again, and the window moved up into the 768 pixels of the screen.
mkdir "$songs/Ordner ß"
cp "$songs/walk.mid" "$songs/Ordner ß/Für Elise – ü.mid"
cp "$songs/zoom.mid" "$songs/Ordner ß/"
set_dpi 144
drive "start:$window|$(windows_path "$songs/Ordner ß/Für Elise – ü.mid")" text:Text1 \
    wait-enabled:cmdnotes click:cmdvert wait-idle no-box where:cmdvert frame
set_dpi 96
[ "$(said 'text Text1: ')" = "$(windows_path "$songs/Ordner ß/Für Elise – ü.mid")" ] ||
    fail "the named file is not picked: $(said 'text Text1: ')"
read -r left top right bottom < <(grep -E '^[0-9]+ [0-9]+ [0-9]+ [0-9]+' "$scratch/drive.log" | tr -d '\r')
[ $((right - left)) -ge 140 ] && [ $((bottom - top)) -ge 39 ] ||
    fail "Convert is $((right - left)) x $((bottom - top)) at 144 DPI, not 144 x 40"
read -r left top right bottom < <(said 'frame: ')
read -r _ _ work_right work_bottom < <(said 'work area: ')
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$work_right" ] &&
    [ "$bottom" -le "$work_bottom" ] && [ $((bottom - top)) -ge 676 ] ||
    fail "the window lies at $left,$top-$right,$bottom in a work area to $work_right,$work_bottom"
echo "75-windows-window: at 144 DPI the window is $((right - left)) x $((bottom - top)), inside the screen"
same_as_linux "Ordner ß/Für Elise – ü.mid"
shoot 144
# The roll at 144 DPI: its hover reaches the same notes, zoomed by Ctrl+wheel.
drive attach pick:zoom.mid wait-enabled:cmdnotes click:cmdvert wait-idle no-box \
    roll-hover:10100,72 roll-wheel:10100,72,1200,ctrl roll-hover:10100,72
[ "$(said_all 'roll hover: ')" = "10.000 s, $melody
10.100 s, $melody" ] || fail "at 144 DPI the roll's hovers read: $(said_all 'roll hover: ')"
sleep 0.5
shoot roll-144
echo "75-windows-window: at 144 DPI the roll zooms and hovers as at 96"
# Last, since its window lies over the others: the shell's file manager on the work folder.
drive attach click:cmdfolder sleep:200 no-box
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^app$' >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --onlyvisible --name '^app$' >/dev/null 2>&1 || fail "Open folder showed no folder"
echo "75-windows-window: Open folder shows the work folder in the shell's file manager"
drive attach exit
echo "75-windows-window: all passed in $((SECONDS - started)) s"
