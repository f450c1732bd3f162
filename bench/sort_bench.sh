#!/usr/bin/env bash
# The sort step alone: veltrano-sort against GNU sort (LC_ALL=C sort -t TAB -k1.6 -o,
# what the run started before) on the record files of both 20 MB benchmark files and
# of the 50 KB song, with the read-and-write floor of the MIDI file for scale; medians
# of repeated runs (each timed through bash -c, about 1 ms for every command alike),
# peak memory by /usr/bin/time. Each output is checked against GNU sort's bytes.
#
#   bench/sort_bench.sh             (a minute or two)
#   SORT_BENCH_HUGE=1 bench/sort_bench.sh   also the ~6 GB record file of the 1 GiB
#                                   file of bench/huge_memory.sh (needs ~20 GB free: records and two tables)
#
# Environment: BENCH_OUT (default out/bench), BENCH_BUILD (default build-bench),
# SORT_BENCH_RUNS (default 9).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BENCH_OUT:-$root/out/bench}
build=${BENCH_BUILD:-$root/build-bench}
runs=${SORT_BENCH_RUNS:-9}
huge=${SORT_BENCH_HUGE:-0}

echo "== building into $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_APP=OFF \
    -DVELTRANO_BENCH=ON >/dev/null
cmake --build "$build" -j8 --target veltrano-convert veltrano-make-midi veltrano-floor \
    veltrano-sort >/dev/null
convert=$build/cli/veltrano-convert
make_midi=$build/bench/veltrano-make-midi
floor=$build/bench/veltrano-floor
sorter=$build/libexec/veltrano/veltrano-sort
[ -x /usr/bin/time ] || { echo "sort_bench.sh: /usr/bin/time is needed (package time)" >&2; exit 1; }
mkdir -p "$out"
tab=$(printf '\t')

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# One timed run of each command in turn, $runs times, so that the machine's load
# falls on all of them alike; prints the medians in the order given.
declare -a labels commands
time_round_robin() {
    local i j start end
    local -a files
    for j in "${!commands[@]}"; do files[j]=$(mktemp); done
    for ((i = 0; i <= runs; i++)); do
        for j in "${!commands[@]}"; do
            start=$(date +%s%N)
            bash -c "${commands[j]}" >/dev/null 2>&1
            end=$(date +%s%N)
            [ "$i" -gt 0 ] && seconds "$start" "$end" >>"${files[j]}"  # the first run warms up
        done
    done
    for j in "${!commands[@]}"; do median <"${files[j]}"; rm -f "${files[j]}"; done
}

peak_kib() { /usr/bin/time -f '%M' bash -c "exec $1" 2>&1 >/dev/null | tail -1; }

files=(
    "typical-50k|--format 1 --tracks 9 --notes-per-track 1000 --chords 3 --running-status --tempo-every 16 --text 40 --sysex 200"
    "f1-64-tracks-20mb|--format 1 --tracks 64 --notes-per-track 47600 --chords 4 --running-status --tempo-every 4 --channels 2 --overlap --sysex 500 --text 300"
    "f0-running-status-20mb|--format 0 --tracks 1 --notes-per-track 3000000 --chords 4 --step 12 --running-status --channels 4 --tempo-every 16"
)
rows=()
for entry in "${files[@]}"; do
    name=${entry%%|*}
    mid=$out/$name.mid
    work=$out/$name-sort
    mkdir -p "$work"
    # shellcheck disable=SC2086
    [ -f "$mid" ] && [ "$mid" -nt "$make_midi" ] || "$make_midi" ${entry#*|} -o "$mid" >&2
    "$convert" --output-dir "$work" "$mid" 2>/dev/null
    records=$work/RES_FILE.TXT
    notes=$(( $(wc -l <"$records") - 2 ))
    echo "== $name: $(stat -c %s "$records") bytes of records, $runs runs" >&2
    q() { printf '%q' "$1"; }
    commands=(
        "$(q "$floor") $(q "$mid") $notes $(q "$work/floor.txt")"
        "$(q "$sorter") $(q "$work/ours.tra") < $(q "$records")"
        "$(q "$sorter") --sync $(q "$work/ours-sync.tra") < $(q "$records")"
        "LC_ALL=C sort -t '$tab' -k1.6 -o $(q "$work/gnu.tra") $(q "$records")"
    )
    mapfile -t t < <(time_round_robin)
    cmp -s "$work/ours.tra" "$work/gnu.tra" || { echo "veltrano-sort differs from GNU sort on $name" >&2; exit 1; }
    cmp -s "$work/ours-sync.tra" "$work/gnu.tra" || { echo "--sync differs on $name" >&2; exit 1; }
    m_ours=$(peak_kib "$(q "$sorter") $(q "$work/ours.tra") < $(q "$records")")
    m_gnu=$(peak_kib "env LC_ALL=C sort -t '$tab' -k1.6 -o $(q "$work/gnu.tra") $(q "$records")")
    rows+=("$name|$(stat -c %s "$records")|${t[0]}|${t[1]}|$(ratio "${t[1]}" "${t[0]}")|${t[2]}|$(ratio "${t[2]}" "${t[0]}")|${t[3]}|$(ratio "${t[3]}" "${t[0]}")|$m_ours|$m_gnu")
done

echo
echo "Sort step, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, medians of $runs runs, seconds; x = multiple of the floor."
echo "floor = veltrano-floor on the MIDI file (reads it, writes the lines); ours = veltrano-sort (as the run starts it);"
echo "sync = veltrano-sort --sync (fsync before the rename); gnu = LC_ALL=C sort -t TAB -k1.6 -o. Peak memory in KiB (/usr/bin/time %M)."
fmt='%-24s %10s %7s %7s %6s %7s %6s %7s %6s %9s %9s\n'
# shellcheck disable=SC2059
printf "$fmt" file record_bytes floor ours x sync x gnu x ours_KiB gnu_KiB
for row in "${rows[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    # shellcheck disable=SC2059
    printf "$fmt" "${f[@]}"
done

if [ "$huge" = 1 ]; then
    scratch=$(mktemp -d "$root/out/sort-huge.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/folder"
    "$make_midi" --format 1 --notes-per-track 150000 --chords 4 --running-status --tempo-every 4 \
        --channels 2 --sysex 500 --text 300 --tracks 1072 -o "$scratch/huge.mid" >&2
    # The run's own sort is let go without waiting; the measured sort comes after it.
    "$convert" --no-wait --output-dir "$scratch/folder" "$scratch/huge.mid" 2>/dev/null
    flock "$scratch/folder/RES_FILE.TXT" true
    rm -f "$scratch/huge.mid"
    records=$scratch/folder/RES_FILE.TXT
    report=$(/usr/bin/time -f '%e %M' "$sorter" "$scratch/folder/again.tra" <"$records" 2>&1 | tail -1)
    echo
    echo "1 GiB MIDI file: $(stat -c %s "$records") bytes of records, $(( $(wc -l <"$records") - 2 )) notes;" \
        "veltrano-sort ${report% *} s, peak ${report#* } KiB"
fi
