#!/usr/bin/env bash
# The Windows programs under Wine, in a prefix of their own in a scratch folder:
# cross-builds them with the Qt-free suites (scripts/build-windows.sh --tests) and runs
# the suites; converts every bundled example and fixture with veltrano-convert.exe and
# with the Linux build, and compares RES_FILE.TXT, mdl1.tra and ##mdl.lst byte for byte,
# mdl.bat but for its paths, and the exit statuses; then the failure statuses (a missing
# file, a locked record file, a read-only folder, a missing veltrano-sort.exe), the lock of
# a --no-wait run's sort, Ctrl+C in the sort leaving no file, and a file and a folder
# named outside ASCII; then the cases of a Windows user: /?, *.mid, a backslash before
# a closing quote, mdl.bat under cmd.exe for folders with %, names that Windows takes as
# one, what --recursive skips, paths past 260 characters, a name on a console in code
# page 850; and the zip: README.txt's folder, each program's resources, the same bytes
# made twice.
# Packages: scripts/deps/windows.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/windows-builds.sh
# No Mono or Gecko: the prefix is made in seconds and asks nothing.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX=$scratch/nobody/prefix "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1 || true

for suite in converter job system table_sort brain; do
    (cd "$scratch" && "$wine" "$bin/veltrano_${suite}_tests.exe" >"$scratch/$suite.log" 2>&1) ||
        { tail -40 "$scratch/$suite.log"; fail "the $suite suite failed under Wine"; }
    echo "70-windows: $suite suite: $(grep -E '^\[  PASSED  \]' "$scratch/$suite.log")"
done

# Every bundled example and fixture, named relative to the scratch folder, so that a
# listing that names its input reads the same from both programs.
mkdir "$scratch/in" "$scratch/lin" "$scratch/win"
inputs=()
for file in examples/*.mid fuzz/corpus/* fuzz/regression/*; do
    [ -f "$file" ] || continue
    name=$(echo "$file" | tr '/' '_')
    cp "$file" "$scratch/in/$name"
    inputs+=("$name")
done
# A Linux path as the Windows program sees it: Z: and backslashes.
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# mdl.bat of a run into FOLDER, whose paths join with SEPARATOR.
batch_line() { printf 'sort /+6 < "%s%sRES_FILE.TXT" > "%s%smdl1.tra"\r\n' "$1" "$2" "$1" "$2"; }
compared=0
cd "$scratch"
for name in "${inputs[@]}"; do
    for mode in convert list; do
        args=()
        [ "$mode" = list ] && args=(--list)
        mkdir -p "lin/$mode/$name" "win/$mode/$name"
        lin_status=0
        "$linux" "${args[@]}" --output-dir "lin/$mode/$name" "in/$name" 2>/dev/null || lin_status=$?
        win_status=0
        "$wine" "$bin/veltrano-convert.exe" "${args[@]}" --output-dir "win/$mode/$name" "in/$name" \
            2>/dev/null || win_status=$?
        [ "$lin_status" = "$win_status" ] ||
            fail "$name ($mode): status $win_status under Wine, $lin_status on Linux"
        for out in RES_FILE.TXT mdl1.tra '##mdl.lst'; do
            [ -e "lin/$mode/$name/$out" ] || [ -e "win/$mode/$name/$out" ] || continue
            cmp -s "lin/$mode/$name/$out" "win/$mode/$name/$out" ||
                fail "$name ($mode): $out differs from the Linux build's"
        done
        if [ -e "lin/$mode/$name/mdl.bat" ] || [ -e "win/$mode/$name/mdl.bat" ]; then
            batch_line "$scratch/lin/$mode/$name" / | cmp -s - "lin/$mode/$name/mdl.bat" ||
                fail "$name: the Linux mdl.bat is $(cat "lin/$mode/$name/mdl.bat")"
            batch_line "$(windows_path "$scratch/win/$mode/$name")" '\' |
                cmp -s - "win/$mode/$name/mdl.bat" ||
                fail "$name: mdl.bat under Wine is $(cat "win/$mode/$name/mdl.bat")"
        fi
        compared=$((compared + 1))
    done
done
echo "70-windows: ${#inputs[@]} files converted and listed, $compared runs the same as on Linux"

expect_status() {  # want what command...
    local want=$1 what=$2 status=0
    shift 2
    "$@" >"$scratch/out.log" 2>&1 || status=$?
    [ "$status" = "$want" ] || { cat "$scratch/out.log"; fail "$what: status $status, wanted $want"; }
    echo "70-windows: $what: status $status"
}
tune=$scratch/in/examples_tune_format1.mid
mkdir "$scratch/work"
expect_status 66 "a missing file" "$wine" "$bin/veltrano-convert.exe" --output-dir work missing.mid

# Another process holds the record file's lock longer than a run waits for it: till it
# is ended, however slowly the run starts.
"$wine" "$bin/veltrano-hold-lock.exe" work/RES_FILE.TXT 600 >"$scratch/held.log" 2>&1 &
holder=$!
for _ in $(seq 100); do
    grep -q held "$scratch/held.log" && break
    sleep 0.1
done
grep -q held "$scratch/held.log" || fail "the lock holder did not start: $(cat "$scratch/held.log")"
expect_status 11 "a locked record file" "$wine" "$bin/veltrano-convert.exe" --output-dir work "$tune"
grep -q "still locked" "$scratch/out.log" || fail "the locked run said: $(cat "$scratch/out.log")"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

# A --no-wait run ends before its sort, and a Windows lock ends with its process: the
# sort holds one of its own, so the next run into the folder waits for it instead of
# cutting the records it reads. A large tune keeps the sort going long enough to see.
"$repo/build/bench/veltrano-make-midi" --notes-per-track 6000000 --step 8 --chords 4 \
    -o "$scratch/large.mid" >/dev/null 2>&1 || fail "the large tune was not made"
mkdir "$scratch/race"
"$wine" "$bin/veltrano-convert.exe" --no-wait --output-dir race "$scratch/large.mid" \
    >/dev/null 2>&1 || fail "the --no-wait run failed with status $?"
held=0
"$wine" "$bin/veltrano-hold-lock.exe" race/RES_FILE.TXT 0 >"$scratch/held.log" 2>&1 || held=$?
if [ "$held" != 75 ]; then
    [ -e race/mdl1.tra ] || fail "the record file was free while the --no-wait run's sort ran"
    fail "the --no-wait run's sort ended before its lock could be looked at"
fi
echo "70-windows: the --no-wait run's sort holds the lock after its run ended"
expect_status 0 "a run just after a --no-wait run" "$wine" "$bin/veltrano-convert.exe" \
    --output-dir race "$tune"
for out in RES_FILE.TXT mdl1.tra; do
    cmp -s "race/$out" "lin/convert/examples_tune_format1.mid/$out" ||
        fail "the run after a --no-wait run left another $out"
done

# Ctrl+C (SIGINT to the Wine process, which Wine hands on as the console's Ctrl+C) at
# several moments of the large tune's sort: the run is cancelled with the earlier table
# and mdl.bat kept, or, past the rename, done with the whole new table; no new file of
# either is ever left. Each moment counts from the new table's appearance.
mkdir "$scratch/cancel"
for delay in 0 0.03 0.06 0.1 0.15 0.2 0.3; do
    printf 'earlier\r\n' >cancel/mdl1.tra
    batch_before=$(cat cancel/mdl.bat 2>/dev/null || echo none)
    "$wine" "$bin/veltrano-convert.exe" --output-dir cancel "$scratch/large.mid" \
        >/dev/null 2>"$scratch/cancel.log" &
    run=$!
    for _ in $(seq 2000); do
        compgen -G "cancel/.mdl1.tra.new.*" >/dev/null && break
        sleep 0.005
    done
    sleep "$delay"
    kill -INT "$run" 2>/dev/null || true
    status=0
    wait "$run" || status=$?
    left=$(find cancel -name '.*.new.*' | wc -l)
    [ "$left" = 0 ] || fail "Ctrl+C $delay s into the sort left $left new file(s)"
    case $status in
    130)
        [ "$(cat cancel/mdl1.tra)" = $'earlier\r' ] || fail "Ctrl+C $delay s in: 130, but mdl1.tra changed"
        [ "$(cat cancel/mdl.bat 2>/dev/null || echo none)" = "$batch_before" ] ||
            fail "Ctrl+C $delay s in: 130, but mdl.bat changed"
        ;;
    0) [ "$(stat -c %s cancel/mdl1.tra)" = "$(stat -c %s cancel/RES_FILE.TXT)" ] ||
        fail "Ctrl+C $delay s in: 0, but mdl1.tra is not the whole table" ;;
    *) cat "$scratch/cancel.log"; fail "Ctrl+C $delay s into the sort: status $status" ;;
    esac
    echo "70-windows: Ctrl+C $delay s into the sort: status $status, no file left"
done
# A batch cancelled while three files sort leaves no new file of any of them.
"$repo/build/bench/veltrano-make-midi" --notes-per-track 1000000 --step 8 --chords 4 \
    -o "$scratch/medium.mid" >/dev/null 2>&1 || fail "the medium tune was not made"
mkdir -p batch-cancel/in batch-cancel/out
for i in 1 2 3 4 5 6; do cp "$scratch/medium.mid" "batch-cancel/in/m$i.mid"; done
"$wine" "$bin/veltrano-convert.exe" --jobs 3 --output-dir batch-cancel/out batch-cancel/in/*.mid \
    >/dev/null 2>"$scratch/cancel.log" &
run=$!
for _ in $(seq 2000); do
    compgen -G "batch-cancel/out/*/.mdl1.tra.new.*" >/dev/null && break
    sleep 0.005
done
sleep 0.05
kill -INT "$run" 2>/dev/null || true
status=0
wait "$run" || status=$?
[ "$status" = 130 ] || { cat "$scratch/cancel.log"; fail "the cancelled batch: status $status"; }
left=$(find batch-cancel -name '.*.new.*' | wc -l)
[ "$left" = 0 ] || fail "the cancelled batch left $left new file(s)"
echo "70-windows: Ctrl+C in a batch's sorts: status 130, no file left"
rm -r batch-cancel "$scratch/medium.mid"
# A writer killed between its mark's clearing and its rename leaves its file: the next
# run removes it, but not one that a living process holds.
printf 'x' >cancel/.mdl1.tra.new.0123456789abcdef
"$wine" "$bin/veltrano-hold-lock.exe" cancel/.mdl1.tra.new.fedcba9876543210 600 \
    >"$scratch/held.log" 2>&1 &
holder=$!
for _ in $(seq 100); do
    grep -q held "$scratch/held.log" && break
    sleep 0.1
done
expect_status 0 "a run beside an abandoned and a held .mdl1.tra.new file" \
    "$wine" "$bin/veltrano-convert.exe" --output-dir cancel "$tune"
[ ! -e cancel/.mdl1.tra.new.0123456789abcdef ] || fail "the abandoned .mdl1.tra.new file stayed"
[ -e cancel/.mdl1.tra.new.fedcba9876543210 ] || fail "a held .mdl1.tra.new file was removed"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
rm -r "$scratch/race" "$scratch/large.mid" "$scratch/cancel"

mkdir "$scratch/alone"
cp "$bin/veltrano-convert.exe" "$scratch/alone/"
expect_status 12 "a missing veltrano-sort.exe" "$wine" "$scratch/alone/veltrano-convert.exe" \
    --output-dir work "$tune"

# Root writes anywhere, under Wine too: the read-only folder is tried as nobody, with a
# prefix of nobody's own.
mkdir "$scratch/readonly" "$scratch/nobody"
chmod 555 "$scratch/readonly"
chown 65534:65534 "$scratch/nobody"
if [ "$(id -u)" -eq 0 ]; then
    # The build folder may lie where nobody cannot read: the programs go along.
    mkdir "$scratch/nobody-bin"
    cp "$bin/veltrano-convert.exe" "$bin/veltrano-sort.exe" "$scratch/nobody-bin/"
    expect_status 11 "a read-only folder" setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME="$scratch/nobody" WINEPREFIX="$scratch/nobody/prefix" \
        "$wine" "$scratch/nobody-bin/veltrano-convert.exe" --output-dir readonly "$tune"
else
    expect_status 11 "a read-only folder" "$wine" "$bin/veltrano-convert.exe" --output-dir readonly "$tune"
fi
grep -q "Permission denied" "$scratch/out.log" || fail "the read-only run said: $(cat "$scratch/out.log")"

folder="Ordner ß"
mkdir -p "$folder/lin" "$folder/win"
cp "$tune" "$folder/Für Elise – ü.mid"
"$linux" --output-dir "$folder/lin" "$folder/Für Elise – ü.mid" || fail "Linux: the non-ASCII name"
"$wine" "$bin/veltrano-convert.exe" --output-dir "$folder/win" "$folder/Für Elise – ü.mid" ||
    fail "Wine: the non-ASCII name failed with status $?"
for out in RES_FILE.TXT mdl1.tra; do
    cmp -s "$folder/lin/$out" "$folder/win/$out" || fail "the non-ASCII name: $out differs"
done
grep -qF "$(windows_path "$scratch/$folder/win")\\mdl1.tra" "$folder/win/mdl.bat" ||
    fail "the non-ASCII name: mdl.bat is $(cat "$folder/win/mdl.bat")"
echo "70-windows: $folder/Für Elise – ü.mid converts"
# The console programs as a Windows user meets them. A case that needs cmd.exe's own
# reading of a line runs from a batch file, as a user's line would (Wine's cmd.exe).
exe=$(windows_path "$bin/veltrano-convert.exe")
run_cmd() {  # lines of a batch file...; its exit status is the last program's
    { printf '@echo off\r\n'; printf '%s\r\n' "$@"; printf 'exit /b %%ERRORLEVEL%%\r\n'; } \
        >"$scratch/case.bat"
    "$wine" cmd /c "$(windows_path "$scratch/case.bat")"
}
expect_status 0 "/? prints the usage" run_cmd "\"$exe\" /?"
grep -q "usage: veltrano-convert" "$scratch/out.log" || fail "/? printed: $(cat "$scratch/out.log")"

mkdir -p wild/out
for name in a.mid B.MID c.midi notes.txt; do cp "$tune" "wild/$name"; done
expect_status 0 "*.mid, which cmd.exe leaves to the program" \
    run_cmd "cd /d \"$(windows_path "$scratch/wild")\"" "\"$exe\" --output-dir out *.mid"
[ "$(ls wild/out | LC_ALL=C sort | tr "\n" " ")" = "B a " ] || fail "*.mid gave the folders $(ls wild/out)"
# A pattern that matches nothing, or one between quotes, is a name, and names no file.
for pattern in '*.kar' '"*.mid"'; do
    expect_status 66 "$pattern" run_cmd "cd /d \"$(windows_path "$scratch/wild")\"" \
        "\"$exe\" --output-dir out $pattern"
    grep -qF "${pattern//\"/}: Input file does not exist" "$scratch/out.log" ||
        fail "$pattern was told as: $(cat "$scratch/out.log")"
done

mkdir "my out"
expect_status 0 "a folder's backslash before its closing quote" \
    run_cmd "\"$exe\" --output-dir \"$(windows_path "$scratch/my out")\\\" \"$(windows_path "$tune")\""
cmp -s "my out/mdl1.tra" lin/convert/examples_tune_format1.mid/mdl1.tra ||
    fail "the folder with a backslash before its quote got no table"

# cmd.exe expands %NAME% even between quotes: mdl.bat doubles each %, and cmd.exe then
# opens the folder's own files. The sort is Windows' own, which Wine lacks: an echo
# stands in for it, and its redirections show which paths cmd.exe opened.
for pct in "a%PATH%b" "100% Rock & Roll"; do
    mkdir "$pct"
    expect_status 0 "a run into $pct" "$wine" "$bin/veltrano-convert.exe" --output-dir "$pct" "$tune"
    sed 's/^sort /echo /' "$pct/mdl.bat" >"$scratch/echo.bat"
    rm "$pct/mdl1.tra"
    (cd / && "$wine" cmd /c "$(windows_path "$scratch/echo.bat")" >/dev/null 2>&1) || true
    grep -q '^/+6' "$pct/mdl1.tra" 2>/dev/null ||
        fail "cmd.exe did not open $pct's files from mdl.bat: $(cat "$pct/mdl.bat")"
    echo "70-windows: cmd.exe runs the mdl.bat of $pct on that folder's files"
done

# Names that Windows takes as one are one folder, and are refused as a pair.
mkdir -p names/in names/out names/walk/sub
for name in "Äpfel.mid" "äpfel.mid" "song..mid" "song.mid" "song .mid" good.mid con.mid \
    "a?b.mid" 'x"y.mid' .hidden.mid; do
    cp "$tune" "names/walk/$name"
done
cp "$tune" names/walk/sub/deep.mid
expect_status 64 "Äpfel.mid and äpfel.mid" "$wine" "$bin/veltrano-convert.exe" \
    --output-dir names/out names/walk/Äpfel.mid names/walk/äpfel.mid
grep -q 'Äpfel.mid and .*äpfel.mid would both be written to' "$scratch/out.log" ||
    fail "the pair was told as: $(cat "$scratch/out.log")"
expect_status 64 "song..mid and song.mid" "$wine" "$bin/veltrano-convert.exe" \
    --output-dir names/out names/walk/song..mid names/walk/song.mid
expect_status 0 "song .mid" "$wine" "$bin/veltrano-convert.exe" --output-dir names/out \
    "names/walk/song .mid" names/walk/good.mid
[ -f names/out/song/mdl1.tra ] || fail "song .mid did not go to song\\"
rm -r names/out && mkdir names/out
expect_status 64 "--recursive over the names" "$wine" "$bin/veltrano-convert.exe" --recursive \
    --output-dir names/out names/walk
grep -q "would both be written to" "$scratch/out.log" || fail "--recursive said: $(cat "$scratch/out.log")"
for name in Äpfel.mid äpfel.mid song..mid "song .mid"; do rm "names/walk/$name"; done
expect_status 0 "--recursive skips what Windows cannot name, and says so" \
    "$wine" "$bin/veltrano-convert.exe" --recursive --output-dir names/out names/walk
for skipped in '.hidden.mid: a hidden name' 'con.mid: a name that Windows keeps for a device' \
    'a?b.mid: a character that Windows' 'x"y.mid: a character that Windows'; do
    grep -qF "skipped names/walk\\${skipped}" "$scratch/out.log" ||
        fail "--recursive did not name ${skipped}: $(cat "$scratch/out.log")"
done
[ "$(ls names/out | tr '\n' ' ')" = "deep good song " ] || fail "--recursive made $(ls names/out)"

# Paths past MAX_PATH: three folders walked, a long relative output folder in mdl.bat,
# and the programs themselves in such a folder.
long=long
for part in 1 2 3 4 5; do long=$long/$(printf 'f%.0s' $(seq 60))$part; done
for sub in a b c; do
    mkdir -p "$long/$sub"
    cp "$tune" "$long/$sub/t$sub.mid"
done
mkdir -p long-out "$long/programs"
expect_status 0 "--recursive over three folders past 260 characters" \
    "$wine" "$bin/veltrano-convert.exe" --recursive --output-dir long-out "$long"
[ "$(ls long-out | tr '\n' ' ')" = "ta tb tc " ] || fail "the long folders gave $(ls long-out)"
expect_status 0 "a long relative --output-dir" "$wine" "$bin/veltrano-convert.exe" \
    --output-dir "$long/a" "$tune"
batch_line "$(windows_path "$scratch/$long/a")" '\' | cmp -s - "$long/a/mdl.bat" ||
    fail "the long folder's mdl.bat is $(cat "$long/a/mdl.bat")"
cp "$bin/veltrano-convert.exe" "$bin/veltrano-sort.exe" "$long/programs/"
expect_status 0 "the programs in a folder past 260 characters" \
    "$wine" "$long/programs/veltrano-convert.exe" --output-dir long-out "$tune"
cmp -s long-out/mdl1.tra lin/convert/examples_tune_format1.mid/mdl1.tra ||
    fail "the programs in the long folder sorted differently"

# On a console (script gives Wine one), a message names a file outside ASCII as it is,
# whatever the console's code page; the batch file is in that code page, as cmd.exe reads it.
if command -v script >/dev/null; then
    { printf 'chcp 850\r\n'; printf '"%s" Größe.mid\r\n' "$exe"; } | iconv -t CP850 >"$scratch/console.bat"
    TERM=xterm timeout 60 script -qec "$wine cmd /c '$(windows_path "$scratch/console.bat")'" \
        /dev/null >"$scratch/console.log" 2>&1 || true
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$scratch/console.log" | grep -q 'Größe.mid: Input file does not exist' ||
        fail "the console showed: $(cat -v "$scratch/console.log" | tail -3)"
    echo "70-windows: a console shows Größe.mid in code page 850"
    # The console's output code page is the user's again once a run has ended.
    TERM=xterm timeout 60 script -qec "$wine $bin/veltrano_system_tests.exe \
        '--gtest_filter=WindowsConsole.*' --gtest_output=xml:console.xml" \
        /dev/null >/dev/null 2>&1 || true
    grep -q '<testcase name="ARunGivesTheConsoleItsCodePageBack".*result="completed"' \
        "$scratch/console.xml" && ! grep -q '<failure' "$scratch/console.xml" ||
        fail "a run left the console's code page changed: $(cat "$scratch/console.xml" 2>&1)"
    echo "70-windows: a run gives the console its code page back"
fi

# The zip as a user gets it: its stripped programs convert, its texts end lines in CR LF.
(cd "$repo" && scripts/package-windows.sh) >"$scratch/package.log" 2>&1 ||
    { cat "$scratch/package.log"; fail "package-windows.sh failed"; }
mkdir "$scratch/unzipped" "$scratch/unzipped/out"
(cd "$scratch/unzipped" && unzip -q "$repo/out/veltrano-windows-x86_64.zip")
zipped=$scratch/unzipped/veltrano-windows-x86_64
for text in README.txt LICENSE.txt; do
    [ "$(grep -c $'\r$' "$zipped/$text")" = "$(wc -l <"$zipped/$text")" ] ||
        fail "$text in the zip has lines without CR LF"
done
"$wine" "$zipped/veltrano-convert.exe" --output-dir unzipped/out "$tune" ||
    fail "the zipped veltrano-convert.exe failed with status $?"
cmp -s "unzipped/out/mdl1.tra" "lin/convert/examples_tune_format1.mid/mdl1.tra" ||
    fail "the zipped programs sort differently"
# README.txt's cd names the folder that unpacking into C:\Veltrano gives.
readme_folder=$(sed -n 's/^ *cd \/d C:\\Veltrano\(.*\)\r$/\1/p' "$zipped/README.txt" | tr '\\' /)
[ -f "$scratch/unzipped$readme_folder/veltrano-convert.exe" ] ||
    fail "README.txt's cd /d C:\\Veltrano$readme_folder holds no veltrano-convert.exe"
# Each program carries its manifest, version information and icon, and no link time.
for program in veltrano-convert veltrano-sort; do
    exe_file=$zipped/$program.exe
    headers=$(x86_64-w64-mingw32-objdump -p "$exe_file")
    grep -q $'^Time/Date\t*Thu Jan  1 00:00:00 1970' <<<"$headers" ||
        fail "$program.exe has a link time: $(grep Time/Date <<<"$headers")"
    # Resource types: 3 icon, 14 icon group, 16 version, 24 manifest.
    for type in 000003 00000e 000010 000018; do
        grep -qE "^0[0-9a-f]+   Entry: ID: 0x$type," <<<"$headers" ||
            fail "$program.exe has no resource of type 0x$type"
    done
    x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe_file" "$scratch/rsrc.bin"
    resources=$(tr -d '\0' <"$scratch/rsrc.bin")
    for text in "OriginalFilename$program.exe" "ProductVersion$(sed -n 's/^project(veltrano VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")" \
        'longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true' \
        'activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8' \
        'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'; do
        grep -qaF "$text" <<<"$resources" || fail "$program.exe's resources lack $text"
    done
done
echo "70-windows: both programs carry a manifest, version information and an icon, no link time"
# The same sources give the same zip, also when the programs are linked again.
cp "$repo/out/veltrano-windows-x86_64.zip" "$scratch/first.zip"
rm "$bin/veltrano-convert.exe" "$bin/veltrano-sort.exe"
(cd "$repo" && scripts/package-windows.sh) >"$scratch/package.log" 2>&1 ||
    { cat "$scratch/package.log"; fail "package-windows.sh failed the second time"; }
cmp -s "$scratch/first.zip" "$repo/out/veltrano-windows-x86_64.zip" ||
    fail "the zip made twice differs"
echo "70-windows: the zip made twice is the same bytes"
echo "70-windows: $(cat "$scratch/package.log")"
echo "70-windows: all passed in $((SECONDS - started)) s"
