#!/usr/bin/env bash
# The instruction guard: the instructions (callgrind) of a conversion, a listing, a
# choice run and the sort program on fixed generated files, against the table of
# figures in bench/instructions.baseline. A case that grew by more than 3 % fails: the
# count does not depend on the machine's load, so a compiler that stopped inlining a
# hot helper shows at once.
#
#   bench/instructions.sh            compare (CI: scripts/test.d/55-instructions.sh)
#   bench/instructions.sh --update   write the counts as the new baseline; the commit
#                                    that takes it says why they changed
#
# The conversion and the listing are counted inside veltrano::convert and
# veltrano::list_events of veltrano-convert (the sort it starts, the start-up and the
# waiting are left out); the sort program whole, on the conversion's record file.
# Environment: BENCH_BUILD (default build, the CI build). Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BENCH_BUILD:-$root/build}
baseline=$root/bench/instructions.baseline
limit_percent=3
update=0
[ "${1:-}" = --update ] && update=1

command -v valgrind >/dev/null || { echo "instructions.sh: valgrind is needed (package valgrind)" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_WERROR=ON \
        -DVELTRANO_APP=OFF -DVELTRANO_TESTS=OFF -DVELTRANO_BENCH=ON >/dev/null
cmake --build "$build" -j"${VELTRANO_JOBS:-8}" --target veltrano-convert veltrano-sort \
    veltrano-make-midi >/dev/null
convert=$build/cli/veltrano-convert
sorter=$build/libexec/veltrano/veltrano-sort
[ -x "$sorter" ] || sorter=$build/bin/veltrano-sort

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A song of twelve tracks on sixteen channels (so drums too), chords, tempo changes,
# overlaps, system exclusive and text events: 120,000 notes, about 0.8 MB.
"$build/bench/veltrano-make-midi" --format 1 --tracks 12 --notes-per-track 10000 --chords 3 \
    --channels 16 --running-status --tempo-every 8 --overlap --sysex 300 --text 100 --seed 7 \
    -o "$work/song.mid" >/dev/null

# count [--toggle-collect=FUNCTION] PROGRAM ARGS... (standard input from $input)
input=/dev/null
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
}
mkdir "$work/plain" "$work/choice" "$work/list"
declare -A figures
figures[conversion]=$(count '--toggle-collect=veltrano::convert(*' "$convert" \
    --output-dir "$work/plain" "$work/song.mid")
figures[listing]=$(count '--toggle-collect=veltrano::list_events(*' "$convert" --list \
    --output-dir "$work/list" "$work/song.mid")
figures[choice]=$(count '--toggle-collect=veltrano::convert(*' "$convert" --no-drums \
    --top-voice --output-dir "$work/choice" "$work/song.mid")
input=$work/plain/RES_FILE.TXT
figures[sort]=$(count "$sorter" "$work/sorted.tra")
cmp -s "$work/sorted.tra" "$work/plain/mdl1.tra" || { echo "instructions.sh: the sort's table differs" >&2; exit 1; }
cases=(conversion listing choice sort)
for c in "${cases[@]}"; do
    [ -n "${figures[$c]}" ] || { echo "instructions.sh: no count for $c" >&2; exit 1; }
done
compiler=$(c++ --version | head -1)

if [ "$update" = 1 ]; then
    {
        echo "# Instructions (callgrind) of bench/instructions.sh's cases; it fails when one grows"
        echo "# by more than $limit_percent %. Made with $compiler."
        echo "# Remade with bench/instructions.sh --update; the commit says why the figures moved."
        for c in "${cases[@]}"; do printf '%-12s %s\n' "$c" "${figures[$c]}"; done
    } >"$baseline"
    cat "$baseline"
    exit 0
fi

[ -f "$baseline" ] || { echo "instructions.sh: no baseline; make one with --update" >&2; exit 1; }
grep -qF "Made with $compiler." "$baseline" ||
    echo "instructions.sh: the baseline was made with another compiler than $compiler" >&2
bad=0
printf '%-12s %14s %14s %8s\n' case baseline now change
for c in "${cases[@]}"; do
    was=$(awk -v c="$c" '$1 == c { print $2 }' "$baseline")
    [ -n "$was" ] || { echo "instructions.sh: $c is missing from the baseline" >&2; bad=1; continue; }
    now=${figures[$c]}
    change=$(awk -v a="$was" -v b="$now" 'BEGIN { printf "%+.2f %%", (b - a) * 100 / a }')
    printf '%-12s %14s %14s %8s\n' "$c" "$was" "$now" "$change"
    if awk -v a="$was" -v b="$now" -v l="$limit_percent" 'BEGIN { exit !(b > a * (1 + l / 100)) }'; then
        echo "instructions.sh: $c grew by more than $limit_percent % ($change)" >&2
        bad=1
    fi
done
exit "$bad"
