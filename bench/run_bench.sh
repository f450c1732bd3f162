#!/usr/bin/env bash
# The benchmark in one command: builds the converter, the generator and the floor,
# generates the benchmark set into out/bench, times whole processes side by side
# (hyperfine when installed, else repeated runs timed here; medians) and prints the
# tables: the conversion, its growth with the file size, and the event listing. Times are given as ratios to the read-and-write floor of the same file in the
# same run: these machines are shared and noisy, so only ratios carry over.
#
#   bench/run_bench.sh            the whole set, peers included (a few minutes)
#   BENCH_QUICK=1 bench/run_bench.sh   fewer runs, no mido
#   BENCH_BASE=main~3 bench/run_bench.sh   also the build of that revision (git archive
#                                   into out/bench/base), timed in the same runs: its
#                                   convert, choice and job against the same floor
#
# Environment: BENCH_OUT (default out/bench), BENCH_BUILD (default build-bench),
# BENCH_MIDO_ALL=1 runs mido on the 20 MB files too (about 3 minutes a run each),
# BENCH_ONLY=REGEX times only the files whose names match.
# Packages: scripts/deps/bench.txt (hyperfine, midicsv, python3-mido, time).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. bench/build_base.sh
out=${BENCH_OUT:-$root/out/bench}
build=${BENCH_BUILD:-$root/build-bench}
quick=${BENCH_QUICK:-0}
mido_all=${BENCH_MIDO_ALL:-0}
only=${BENCH_ONLY:-.}

echo "== building into $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_APP=OFF \
    -DVELTRANO_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target veltrano-convert veltrano-make-midi veltrano-floor \
    veltrano_bench_converter >/dev/null
convert=$build/cli/veltrano-convert
make_midi=$build/bench/veltrano-make-midi
floor=$build/bench/veltrano-floor
sorter=$build/libexec/veltrano/veltrano-sort
mkdir -p "$out"
base_rev=${BENCH_BASE:-}
base_convert=
if [ -n "$base_rev" ]; then
    build_base "$base_rev" "$out/base"
fi

have() { command -v "$1" >/dev/null 2>&1; }
have_hyperfine=0; have hyperfine && have_hyperfine=1
have_midicsv=0; have midicsv && have_midicsv=1
have_mido=0; /usr/bin/python3 -c 'import mido' 2>/dev/null && have_mido=1
[ -x /usr/bin/time ] || { echo "run_bench.sh: /usr/bin/time is needed (package time)" >&2; exit 1; }

# name|generator options: the benchmark set, then the 64-track shape at four sizes for
# the growth table. The shapes are the generator's own (bench/midi_generator.h).
set_files=(
    "typical-50k|--shape typical --notes-per-track 1000"
    "f1-1mb-tempo|--shape tempo --notes-per-track 8000 --tempo-every 4"
    "f1-1mb-998-tempos|--shape tempo --notes-per-track 8000 --tempo-every 0.4"
    "f1-64-tracks-20mb|--shape 64-tracks --notes-per-track 47600"
    "f0-running-status-20mb|--shape running-status-track --notes-per-track 3000000"
)
growth_files=(
    "growth-5mb|--shape 64-plain-tracks --notes-per-track 11900"
    "growth-10mb|--shape 64-plain-tracks --notes-per-track 23800"
    "growth-20mb|--shape 64-plain-tracks --notes-per-track 47600"
    "growth-40mb|--shape 64-plain-tracks --notes-per-track 95200"
)

generate() {  # name options: makes $out/name.mid unless it is newer than the generator
    local file=$out/$1.mid
    if [ ! -f "$file" ] || [ "$make_midi" -nt "$file" ]; then
        # shellcheck disable=SC2086
        "$make_midi" $2 -o "$file" >&2
    fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# time_median RUNS PREPARE CMD...: median wall time in seconds of CMD; PREPARE (a shell
# line, may be empty) runs untimed before every run.
time_median() {
    local runs=$1 prepare=$2
    shift 2
    if [ "$have_hyperfine" = 1 ]; then
        local json=$out/.hyperfine.json command
        command=$(printf '%q ' "$@")
        local args=(-N --style none -w 1 -r "$runs" --export-json "$json")
        [ -n "$prepare" ] && args+=(--prepare "$prepare")
        hyperfine "${args[@]}" -- "$command" >/dev/null
        /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
    else
        local i start end
        for ((i = 0; i <= runs; i++)); do
            [ -n "$prepare" ] && bash -c "$prepare"
            start=$(date +%s%N)
            "$@" >/dev/null 2>&1
            end=$(date +%s%N)
            [ "$i" -gt 0 ] && echo "$(( end - start ))e-9"  # the first run warms up
        done | median
    fi
}

peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf (a < 0.1 ? "%.1f" : "%.0f"), a * 1000 }'; }

runs_for() {  # file size → runs
    local size=$1
    if [ "$quick" = 1 ]; then echo 3; elif [ "$size" -lt 200000 ]; then echo 40;
    elif [ "$size" -lt 5000000 ]; then echo 20; else echo 10; fi
}

echo "== generating the benchmark set into $out" >&2
for entry in "${set_files[@]}" "${growth_files[@]}"; do generate "${entry%%|*}" "${entry#*|}"; done

rows=()
bench_file() {  # name [growth]: fills one row
    local name=$1 growth=${2:-}
    local file=$out/$name.mid work=$out/$name
    mkdir -p "$work"
    local size runs notes
    size=$(stat -c %s "$file")
    runs=$(runs_for "$size")
    echo "== $name ($size bytes, $runs runs)" >&2
    # The first conversion gives the note count for the floor; the lock of the record
    # file is held by the sort, so every run waits for the previous one's sort first,
    # and puts its sorted file on disk (bench/settled_folder.sh says why).
    "$convert" --output-dir "$work" "$file" 2>/dev/null
    notes=$(( $(wc -l <"$work/RES_FILE.TXT") - 2 ))
    local wait_sort fresh
    wait_sort="bash $(printf '%q' "$root/bench/settled_folder.sh") $(printf '%q' "$work")"
    fresh="bash $(printf '%q' "$root/bench/fresh_folder.sh") $(printf '%q' "$work")"

    local t_floor t_conv t_whole m_conv m_floor
    t_floor=$(time_median "$runs" "" "$floor" "$file" "$notes" "$work/floor.txt")
    t_conv=$(time_median "$runs" "$wait_sort" "$convert" --output-dir "$work" --no-wait "$file")
    m_conv=$(flock "$work/RES_FILE.TXT" true; peak_kib "$convert" --output-dir "$work" --no-wait "$file")
    # With a choice: top voice reads the file once, keeping its notes in a spill file.
    local t_choice m_choice
    t_choice=$(time_median "$runs" "$wait_sort" "$convert" --output-dir "$work" --no-wait \
        --no-drums --top-voice "$file")
    m_choice=$(flock "$work/RES_FILE.TXT" true; peak_kib "$convert" --output-dir "$work" \
        --no-wait --no-drums --top-voice "$file")
    # The whole job's peak, counted as if the run and the sorter held theirs at once.
    local m_job m_sort
    m_sort=$(flock "$work/RES_FILE.TXT" true; peak_kib bash -c 'exec "$1" "$2" <"$3"' _ \
        "$build/libexec/veltrano/veltrano-sort" "$work/sorted-again.tra" "$work/RES_FILE.TXT")
    m_job=$(( m_conv + m_sort ))
    m_floor=$(peak_kib "$floor" "$file" "$notes" "$work/floor.txt")
    if [ -n "$growth" ]; then
        rows+=("$name|$size|$notes|$(ms "$t_floor")|$(ms "$t_conv")|$(ratio "$t_conv" "$t_floor")|$(awk -v t="$t_conv" -v n="$notes" 'BEGIN { printf "%.1f", t * 1e9 / n }')|$(awk -v t="$t_conv" -v s="$size" 'BEGIN { printf "%.1f", t * 1e9 / s }')|$m_conv")
        return
    fi
    t_whole=$(time_median "$(( runs > 10 ? 10 : runs ))" "$wait_sort" "$convert" --output-dir "$work" "$file")
    # The sort program alone on the run's record file: with convert it explains the job.
    local t_sort
    t_sort=$(time_median "$(( runs > 10 ? 10 : runs ))" "" bash -c 'exec "$1" "$2" <"$3"' _ \
        "$sorter" "$work/sorted-again.tra" "$work/RES_FILE.TXT")
    local c_base="-|-|-"
    if [ -n "$base_convert" ]; then
        local t_bconv t_bchoice t_bwhole
        t_bconv=$(time_median "$runs" "$wait_sort" "$base_convert" --output-dir "$work" --no-wait "$file")
        t_bchoice=$(time_median "$runs" "$wait_sort" "$base_convert" --output-dir "$work" --no-wait \
            --no-drums --top-voice "$file")
        t_bwhole=$(time_median "$(( runs > 10 ? 10 : runs ))" "$wait_sort" "$base_convert" --output-dir "$work" "$file")
        c_base="$(ratio "$t_bconv" "$t_floor")|$(ratio "$t_bchoice" "$t_floor")|$(ratio "$t_bwhole" "$t_floor")"
    fi
    # The job as it was with GNU sort: the conversion, then GNU sort on its record file.
    # On record lines -k1.6 means the same with or without the -t TAB the run gave (the
    # key runs to the line end either way), and a tab cannot pass hyperfine's -N.
    local t_gnu t_gnu_job
    t_gnu=$(time_median "$(( runs > 10 ? 10 : runs ))" "$wait_sort" env LC_ALL=C sort -k1.6 \
        -o "$work/gnu.tra" "$work/RES_FILE.TXT")
    t_gnu_job=$(awk -v a="$t_conv" -v b="$t_gnu" 'BEGIN { print a + b }')
    # The same run into a folder whose mdl1.tra was removed, untimed, just before: the
    # file system's work of freeing that file then partly falls into the timed run.
    local t_fresh
    t_fresh=$(time_median "$runs" "$fresh" "$convert" --output-dir "$work" --no-wait "$file")

    local c_midicsv="n/a" c_mido="n/a" m_midicsv="" m_mido=""
    if [ "$have_midicsv" = 1 ]; then
        local t_midicsv
        t_midicsv=$(time_median "$(( runs > 10 ? 10 : runs ))" "" midicsv "$file" "$work/midicsv.csv")
        c_midicsv=$(ratio "$t_midicsv" "$t_floor")
        m_midicsv=$(peak_kib midicsv "$file" "$work/midicsv.csv")
    fi
    if [ "$have_mido" = 1 ] && [ "$quick" != 1 ]; then
        if [ "$size" -lt 5000000 ] || [ "$mido_all" = 1 ]; then
            local t_mido
            t_mido=$(time_median 3 "" /usr/bin/python3 "$root/bench/peer_mido.py" "$file" "$work/mido.txt")
            c_mido=$(ratio "$t_mido" "$t_floor")
            m_mido=$(peak_kib /usr/bin/python3 "$root/bench/peer_mido.py" "$file" "$work/mido.txt")
        else
            c_mido="skipped*"
        fi
    fi
    rows+=("$name|$size|$notes|$(ms "$t_floor")|$(ratio "$t_conv" "$t_floor")|$(ratio "$t_choice" "$t_floor")|$(ratio "$t_fresh" "$t_floor")|$(ratio "$t_whole" "$t_floor")|$(ratio "$t_sort" "$t_floor")|$c_base|$(ratio "$t_gnu_job" "$t_floor")|$c_midicsv|$c_mido|$(ms "$t_conv")|$(awk -v t="$t_conv" -v n="$notes" 'BEGIN { printf "%.0f", t * 1e9 / n }')|$m_conv|$m_choice|$m_floor|$m_job|${m_midicsv:-n/a}|${m_mido:-n/a}")
}

# The event listing (veltrano-convert --list) against writing as many bytes: the
# floor reads the file and writes the listing's size in 100-byte lines.
listing_rows=()
bench_listing() {  # name: fills one row of the listing table
    local name=$1
    local file=$out/$name.mid work=$out/$name
    mkdir -p "$work"
    local size runs listed
    size=$(stat -c %s "$file")
    runs=$(runs_for "$size")
    echo "== listing $name ($size bytes, $runs runs)" >&2
    "$convert" --list --output-dir "$work" "$file"
    listed=$(stat -c %s "$work/##mdl.lst")
    local t_floor t_list m_list m_floor
    t_floor=$(time_median "$runs" "" "$floor" --bytes "$file" "$listed" "$work/floor.lst")
    t_list=$(time_median "$runs" "" "$convert" --list --output-dir "$work" "$file")
    m_list=$(peak_kib "$convert" --list --output-dir "$work" "$file")
    m_floor=$(peak_kib "$floor" --bytes "$file" "$listed" "$work/floor.lst")
    rm -f "$work/floor.lst"
    listing_rows+=("$name|$size|$listed|$(ms "$t_floor")|$(ms "$t_list")|$(ratio "$t_list" "$t_floor")|$m_list|$m_floor")
}

selected() { grep -Eq -- "$only" <<<"$1"; }
for entry in "${set_files[@]}"; do
    if selected "${entry%%|*}"; then bench_file "${entry%%|*}"; fi
done
set_rows=(${rows[@]+"${rows[@]}"})
rows=()
for entry in "${growth_files[@]}"; do
    if selected "${entry%%|*}"; then bench_file "${entry%%|*}" growth; fi
done
growth_rows=(${rows[@]+"${rows[@]}"})
for entry in "${set_files[@]}"; do
    if selected "${entry%%|*}"; then bench_listing "${entry%%|*}"; fi
done

echo
echo "Veltrano benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, timing by $([ "$have_hyperfine" = 1 ] && echo hyperfine || echo 'repeated runs'), medians."
echo "Times as multiples of the floor (veltrano-floor: reads the file, writes as many 37-byte lines as it has notes)."
echo "convert = veltrano-convert --no-wait (RES_FILE.TXT written, sort started); choice = the same with --no-drums --top-voice"
echo "(the file read once, its notes kept in a spill, then the records); fresh = convert into a folder without an"
echo "earlier mdl1.tra (removed just before); job = convert waiting for the sort (mdl1.tra, veltrano-sort); gnu_job = convert"
echo "plus LC_ALL=C sort -t TAB -k1.6 on its record file, timed apart (the job as it was). conv_ms, ns/note: convert, absolute."
echo "sort = veltrano-sort alone on the run's record file; b_convert, b_choice, b_job = the same by the BENCH_BASE build (- without)."
echo "Peak memory (KiB) is the maximum resident set size by /usr/bin/time; job_KiB = the run's plus the sorter's."
echo "Peers, for comparison only: midicsv (a C program; writes ticks, computes no ms), mido (bench/peer_mido.py: note starts in ms)."
echo
fmt='%-24s %10s %8s %9s %8s %7s %6s %6s %6s %9s %9s %6s %8s %8s %9s %9s %8s %9s %10s %9s %9s %9s %9s\n'
# shellcheck disable=SC2059
printf "$fmt" file bytes notes floor_ms convert choice fresh job sort b_convert b_choice b_job gnu_job midicsv mido conv_ms ns/note conv_KiB choice_KiB floor_KiB job_KiB csv_KiB mido_KiB
for row in ${set_rows[@]+"${set_rows[@]}"}; do
    IFS='|' read -r -a f <<<"$row"
    # shellcheck disable=SC2059
    printf "$fmt" "${f[@]}"
done
if printf '%s\n' ${set_rows[@]+"${set_rows[@]}"} | grep -q 'skipped\*'; then
    echo "* mido skipped on the 20 MB files: about 3 minutes and several GB a run; BENCH_MIDO_ALL=1 runs it."
fi
echo
echo "Growth: one file shape (64 tracks, running status, tempo every 4 beats) at four sizes."
gfmt='%-24s %10s %8s %9s %8s %7s %8s %8s %9s\n'
# shellcheck disable=SC2059
printf "$gfmt" file bytes notes floor_ms conv_ms convert ns/note ns/byte conv_KiB
for row in ${growth_rows[@]+"${growth_rows[@]}"}; do
    IFS='|' read -r -a f <<<"$row"
    # shellcheck disable=SC2059
    printf "$gfmt" "${f[@]}"
done
echo
echo "Event listing: veltrano-convert --list (##mdl.lst) against the floor of writing as many bytes (veltrano-floor --bytes:"
echo "reads the file, writes the listing's size in 100-byte lines). list = list_ms / floor_ms; peak memory in KiB."
lfmt='%-24s %10s %11s %9s %9s %7s %9s %9s\n'
# shellcheck disable=SC2059
printf "$lfmt" file bytes list_bytes floor_ms list_ms list list_KiB floor_KiB
for row in ${listing_rows[@]+"${listing_rows[@]}"}; do
    IFS='|' read -r -a f <<<"$row"
    # shellcheck disable=SC2059
    printf "$lfmt" "${f[@]}"
done
echo
if [ "$quick" != 1 ]; then
    echo "In memory (Google Benchmark, bench/bench_converter.cpp), bytes in and record lines out (list_: listing lines):"
    "$build/bench/veltrano_bench_converter" --benchmark_min_time=0.2 --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | grep median |
        awk '{ n = $1; sub(/_median$/, "", n); t = ""; u = ""; for (i = 1; i <= NF; i++) if ($i ~ /^time\/(note|line)=/) { u = substr($i, 6, 4); t = substr($i, 11) } printf "  %-28s %8s %s   per %s %s\n", n, $2, $3, u, t }'
fi
