#!/usr/bin/env bash
# Many files in one call: converts generated songs of the benchmark's typical size
# (the 50 KB shape of run_bench.sh, a seed each) with one batch at several --jobs, and
# with a shell loop of single runs, and prints files per second and peak memory.
#
#   bench/batch_bench.sh            1,000 songs, 3 timed runs of each (median)
#   BENCH_SONGS=200 BENCH_RUNS=1 bench/batch_bench.sh
#   BENCH_BASE=main~3 bench/batch_bench.sh   also the build of that revision, timed in
#                                   the same runs: the "x base" column is its time over ours
#   BENCH_WINE=1 bench/batch_bench.sh   also 100 of the songs under Wine, with one job and
#                                   the default, by the Windows build (and the base's)
#
# Environment: BENCH_OUT (default out/batch-bench), BENCH_BUILD (default build-bench),
# BENCH_JOBS (default "1 2 4 8 and the number of cores"). Needs /usr/bin/time (package time).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. bench/build_base.sh
out=${BENCH_OUT:-$root/out/batch-bench}
build=${BENCH_BUILD:-$root/build-bench}
songs=${BENCH_SONGS:-1000}
runs=${BENCH_RUNS:-3}
cores=$(nproc)
jobs_list=${BENCH_JOBS:-"1 2 4 8 $cores"}
base_rev=${BENCH_BASE:-}
with_wine=${BENCH_WINE:-0}
[ -x /usr/bin/time ] || { echo "batch_bench.sh: /usr/bin/time is needed (package time)" >&2; exit 1; }

echo "== building into $build" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_APP=OFF \
    -DVELTRANO_BENCH=ON >/dev/null
cmake --build "$build" -j"$cores" --target veltrano-convert veltrano-make-midi >/dev/null
convert=$build/cli/veltrano-convert
make_midi=$build/bench/veltrano-make-midi
base_convert=
if [ -n "$base_rev" ]; then
    build_base "$base_rev" "$out/base"
fi

shape="--format 1 --tracks 9 --notes-per-track 1000 --chords 3 --running-status --tempo-every 16 --text 40 --sysex 200"
in=$out/songs-$songs
# The songs are made again only when the shape changes: a seed gives the same bytes.
if [ "$(cat "$in/.complete" 2>/dev/null)" != "$shape" ]; then
    echo "== generating $songs songs into $in" >&2
    rm -rf "$in" && mkdir -p "$in"
    for ((i = 1; i <= songs; i++)); do
        # shellcheck disable=SC2086
        "$make_midi" $shape --seed "$i" -o "$(printf '%s/song%04d.mid' "$in" "$i")" >/dev/null
    done
    echo "$shape" >"$in/.complete"
fi
bytes=$(du -sb "$in" | cut -f1)
work=$out/work

# once HOW: the wall time in seconds of one conversion of every song into a fresh folder,
# HOW being a number of jobs, "base:N" (the base build with N jobs) or "loop".
once() {
    local start end f program=$convert jobs=$1
    case $1 in base:*) program=$base_convert jobs=${1#base:} ;; esac
    rm -rf "$work" && mkdir -p "$work"
    [ "$1" = loop ] && for f in "$in"/*.mid; do mkdir "$work/$(basename "$f" .mid)"; done
    start=$(date +%s%N)
    if [ "$1" = loop ]; then
        for f in "$in"/*.mid; do
            "$convert" --output-dir "$work/$(basename "$f" .mid)" "$f"
        done
    else
        "$program" --jobs "$jobs" --output-dir "$work" "$in"/*.mid
    fi
    end=$(date +%s%N)
    echo "$(( end - start ))e-9"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# usage JOBS: CPU time (user and system, the sorts included) per file in ms, and the
# largest resident set in KiB of the batch or of any sort it started. The CPU time per
# file stays the same at every --jobs when the pool costs nothing of its own.
usage() {
    local program=$convert jobs=$1
    case $1 in base:*) program=$base_convert jobs=${1#base:} ;; esac
    rm -rf "$work" && mkdir -p "$work"
    /usr/bin/time -f '%U %S %M' "$program" --jobs "$jobs" --output-dir "$work" "$in"/*.mid 2>&1 >/dev/null |
        tail -1 | awk -v n="$songs" '{ printf "%.2f %s", ($1 + $2) * 1000 / n, $3 }'
}

# table WHERE: every way of converting the songs, the outputs going under $work. The
# ways take turns run by run, so that a change in the machine's load hits them alike.
median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }

table() {
    local how r t t_one ways j
    local -A times=()
    ways="$jobs_list loop"
    if [ -n "$base_convert" ]; then for j in $jobs_list; do ways+=" base:$j"; done; fi
    for ((r = 0; r < runs; r++)); do
        for how in $ways; do times[$how]+="$(once "$how") "; done
    done
    echo
    echo "outputs $1 ($work)"
    printf '%-22s %10s %12s %10s %10s %14s %12s\n' "how" "seconds" "files/s" "x jobs 1" "x base" \
        "CPU ms/file" "peak KiB"
    t_one=$(median_of "${times[1]:-${times[${jobs_list%% *}]}}")
    for how in $ways; do
        t=$(median_of "${times[$how]}")
        local used="- -" label="batch --jobs $how" against=-
        [ "$how" = loop ] || used=$(usage "$how")
        [ "$how" = loop ] && label="shell loop, single"
        case $how in base:*) label="base batch --jobs ${how#base:}" ;; esac
        if [ -n "${times[base:$how]:-}" ]; then
            against=$(awk -v t="$t" -v b="$(median_of "${times[base:$how]}")" 'BEGIN { printf "%.2f", b / t }')
        fi
        printf '%-22s %10.2f %12.0f %10.2f %10s %14s %12s\n' "$label" "$t" \
            "$(awk -v t="$t" -v n="$songs" 'BEGIN { print n / t }')" \
            "$(awk -v t="$t" -v o="$t_one" 'BEGIN { print o / t }')" "$against" ${used}
    done
    rm -rf "$work"
}

# Other work on the machine takes cores from the many jobs first: say how busy it was.
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "$songs songs, $((bytes / songs)) bytes each on average, $cores cores, median of $runs runs; load average before: $(load)"
table "on disk"
# In memory the disk's writeback, which the sorter's rename over mdl1.tra starts on
# ext4, no longer sets the pace: what is left is the work of the runs themselves.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    work=/dev/shm/veltrano-batch-bench-$$
    table "in memory"
fi

# Under Wine a process start costs what a whole small song does on Linux: 100 songs by
# the Windows build, with one job and with the default, ours and the base's in turns.
if [ "$with_wine" = 1 ]; then
    wine=$(command -v wine64 || command -v wine || true)
    [ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
    [ -n "$wine" ] || { echo "batch_bench.sh: Wine is missing (package wine64)" >&2; exit 1; }
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
    echo "== building the Windows programs" >&2
    VELTRANO_WINDOWS_BUILD=build-windows-bench scripts/build-windows.sh >/dev/null
    declare -A exe=([ours]=$root/build-windows-bench/bin/veltrano-convert.exe)
    if [ -n "$base_rev" ]; then
        (cd "$out/base-src" && VELTRANO_WINDOWS_BUILD=build-windows scripts/build-windows.sh >/dev/null)
        exe[base]=$out/base-src/build-windows/bin/veltrano-convert.exe
    fi
    prefix=$(mktemp -d)
    export WINEPREFIX=$prefix/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    "$wine" wineboot --init >/dev/null 2>&1 || true
    mapfile -t hundred < <(printf '%s\n' "$in"/*.mid | head -n 100)
    wine_once() {  # WHO JOBS ("" for the default)
        local start end
        rm -rf "$work" && mkdir -p "$work"
        start=$(date +%s%N)
        "$wine" "${exe[$1]}" ${2:+--jobs "$2"} --output-dir "$work" "${hundred[@]}" >/dev/null 2>&1
        end=$(date +%s%N)
        echo "$(( end - start ))e-9"
    }
    declare -A wine_times=()
    for ((r = 0; r < runs; r++)); do
        for who in "${!exe[@]}"; do
            wine_times[$who:1]+="$(wine_once "$who" 1) "
            wine_times[$who:default]+="$(wine_once "$who" "") "
        done
    done
    echo
    echo "under Wine, ${#hundred[@]} songs (the wall time includes Wine's start of the program)"
    printf '%-22s %10s %10s\n' "how" "seconds" "x base"
    for who in "${!exe[@]}"; do
        for jobs in 1 default; do
            t=$(median_of "${wine_times[$who:$jobs]}")
            against=-
            if [ "$who" = ours ] && [ -n "${wine_times[base:$jobs]:-}" ]; then
                against=$(awk -v t="$t" -v b="$(median_of "${wine_times[base:$jobs]}")" 'BEGIN { printf "%.2f", b / t }')
            fi
            printf '%-22s %10.2f %10s\n' "$who --jobs $jobs" "$t" "$against"
        done
    done
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$prefix" "$work"
fi

# Memory stays that of a few runs whatever the number of files: a tenth of the songs.
tenth=$(( songs / 10 ))
rm -rf "$work" && mkdir -p "$work"
mapfile -t few < <(printf '%s\n' "$in"/*.mid | head -n "$tenth")
few_kib=$(/usr/bin/time -f '%M' "$convert" --jobs 8 --output-dir "$work" "${few[@]}" 2>&1 >/dev/null | tail -1)
echo
echo "peak KiB with --jobs 8: $few_kib for $tenth songs, $(usage 8 | cut -d' ' -f2) for $songs"
echo "load average after: $(load)"
rm -rf "$work"
