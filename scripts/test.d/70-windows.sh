#!/usr/bin/env bash
# The Windows programs under Wine, in a prefix of their own in a scratch folder:
# cross-builds them with the Qt-free suites (scripts/build-windows.sh --tests) and runs
# the suites; converts every bundled example and fixture with veltrano-convert.exe and
# with the Linux build, and compares RES_FILE.TXT, mdl1.tra and ##mdl.lst byte for byte,
# mdl.bat but for its paths, and the exit statuses; then the failure statuses (a missing
# file, a locked record file, a read-only folder, a missing veltrano-sort.exe), the lock of
# a --no-wait run's sort, and a file and a folder named outside ASCII. Packages:
# scripts/deps/windows.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
started=$SECONDS
fail() {
    echo "70-windows: $*" >&2
    exit 1
}

wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || fail "Wine is missing (package wine64)"
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

scripts/build-windows.sh --tests >/dev/null || fail "the cross build failed"
# The Linux build to compare with: CI's, or one made here.
[ -f build/CMakeCache.txt ] ||
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_APP=OFF -DVELTRANO_BENCH=ON \
        >/dev/null
cmake --build build -j"${VELTRANO_JOBS:-8}" --target veltrano-convert veltrano-sort \
    veltrano-make-midi >/dev/null || fail "the Linux build failed"
bin=$repo/build-windows/bin
linux=$repo/build/cli/veltrano-convert

scratch=$(mktemp -d)
chmod 755 "$scratch"
# No Mono or Gecko: the prefix is made in seconds and asks nothing.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX=$scratch/nobody/prefix "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1 || true

for suite in converter job system table_sort; do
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

# Another process holds the record file's lock longer than a run waits for it.
"$wine" "$bin/veltrano-hold-lock.exe" work/RES_FILE.TXT 14 >"$scratch/held.log" 2>&1 &
holder=$!
for _ in $(seq 100); do
    grep -q held "$scratch/held.log" && break
    sleep 0.1
done
grep -q held "$scratch/held.log" || fail "the lock holder did not start: $(cat "$scratch/held.log")"
expect_status 11 "a locked record file" "$wine" "$bin/veltrano-convert.exe" --output-dir work "$tune"
grep -q "still locked" "$scratch/out.log" || fail "the locked run said: $(cat "$scratch/out.log")"
wait "$holder"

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
rm -r "$scratch/race" "$scratch/large.mid"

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
echo "70-windows: $(cat "$scratch/package.log")"
echo "70-windows: all passed in $((SECONDS - started)) s"
