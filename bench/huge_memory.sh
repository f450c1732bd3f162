#!/usr/bin/env bash
# Peak memory of a conversion on a 1 GiB MIDI file: generates the file as a stream into
# a scratch folder, converts it with --no-wait, reports the peak resident set size
# (/usr/bin/time -v) and fails unless it is under 20 MB. The same shape at 20 MB is
# converted too, to show that the peak does not grow with the file. Then the whole job:
# the sorter on the record file (some 6 GB), whose peak with the run's must stay under
# 128 MiB.
#
#   bench/huge_memory.sh        (a few minutes; needs some 14 GB free under out/)
#
# Everything is deleted at the end. Environment: BENCH_BUILD (default build-bench),
# HUGE_DIR (default a new folder under out/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BENCH_BUILD:-$root/build-bench}
limit_bytes=20000000
job_limit_bytes=$((128 * 1024 * 1024))
goal_bytes=$((4 * 1024 * 1024))

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_APP=OFF \
    -DVELTRANO_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target veltrano-convert veltrano-sort veltrano-make-midi >/dev/null
convert=$build/cli/veltrano-convert
make_midi=$build/bench/veltrano-make-midi

mkdir -p "$root/out"
scratch=${HUGE_DIR:-$(mktemp -d "$root/out/huge.XXXXXX")}
trap 'rm -rf "$scratch"' EXIT

# 64-track files of one shape; only the number of tracks differs.
shape=(--format 1 --notes-per-track 150000 --chords 4 --running-status --tempo-every 4
    --channels 2 --sysex 500 --text 300)

peak_bytes() {  # file: converts it and prints the peak RSS in bytes
    local work=$scratch/folder
    mkdir -p "$work"
    local report=$scratch/time.txt
    /usr/bin/time -v "$convert" --output-dir "$work" --no-wait "$1" \
        2>"$report" >/dev/null || { cat "$report" >&2; return 1; }
    # The sort started by the run lets go of the record file when it is done.
    flock "$work/RES_FILE.TXT" true
    local lines
    lines=$(wc -l <"$work/RES_FILE.TXT")
    echo "  $(basename "$1"): $(stat -c %s "$1") bytes, $((lines - 2)) note records," \
        "$(grep 'Elapsed (wall clock)' "$report" | awk '{ print $NF }') wall" >&2
    echo $(($(awk '/Maximum resident set size/ { print $NF }' "$report") * 1024))
}

echo "== generating into $scratch" >&2
"$make_midi" "${shape[@]}" --tracks 20 -o "$scratch/small.mid" >&2
"$make_midi" "${shape[@]}" --tracks 1072 -o "$scratch/huge.mid" >&2
size=$(stat -c %s "$scratch/huge.mid")
[ "$size" -ge $((1024 * 1024 * 1024)) ] || { echo "huge.mid is only $size bytes" >&2; exit 1; }

echo "== converting" >&2
small_peak=$(peak_bytes "$scratch/small.mid")
huge_peak=$(peak_bytes "$scratch/huge.mid")

echo "== sorting the record file of the huge file again, measured" >&2
/usr/bin/time -v bash -c 'exec "$1" "$2" <"$3"' _ "$build/libexec/veltrano/veltrano-sort" \
    "$scratch/folder/sorted-again.tra" "$scratch/folder/RES_FILE.TXT" 2>"$scratch/sort.txt" ||
    { cat "$scratch/sort.txt" >&2; exit 1; }
sort_peak=$(($(awk '/Maximum resident set size/ { print $NF }' "$scratch/sort.txt") * 1024))
echo "  $(stat -c %s "$scratch/folder/RES_FILE.TXT") bytes of records sorted in" \
    "$(grep 'Elapsed (wall clock)' "$scratch/sort.txt" | awk '{ print $NF }')" >&2
cmp -s "$scratch/folder/sorted-again.tra" "$scratch/folder/mdl1.tra" ||
    { echo "the second sort differs from the run's" >&2; exit 1; }

mib() { awk -v b="$1" 'BEGIN { printf "%.2f MiB", b / 1048576 }'; }
echo
echo "peak RSS of veltrano-convert --no-wait (/usr/bin/time -v, maximum resident set size):"
printf '  %-10s %14s bytes  %s\n' "$(stat -c %s "$scratch/small.mid" | awk '{ printf "%.0f MB", $1 / 1e6 }')" \
    "$small_peak" "$(mib "$small_peak")"
printf '  %-10s %14s bytes  %s\n' "$(awk -v s="$size" 'BEGIN { printf "%.2f GiB", s / 1073741824 }')" \
    "$huge_peak" "$(mib "$huge_peak")"
echo "  growth from the small to the huge file: $(awk -v a="$small_peak" -v b="$huge_peak" 'BEGIN { printf "%+d KiB", (b - a) / 1024 }')"
status=0
if [ "$huge_peak" -lt "$limit_bytes" ]; then
    echo "OK: under 20 MB on the 1 GiB file"
else
    echo "FAILED: 20 MB or more on the 1 GiB file"
    status=1
fi
if [ "$huge_peak" -lt "$goal_bytes" ]; then
    echo "OK: also under 4 MiB"
else
    echo "note: not under 4 MiB"
fi
job_peak=$((huge_peak + sort_peak))
echo "whole job on the 1 GiB file: run $(mib "$huge_peak") + sorter $(mib "$sort_peak") = $(mib "$job_peak")"
if [ "$job_peak" -lt "$job_limit_bytes" ]; then
    echo "OK: the whole job under 128 MiB"
else
    echo "FAILED: the whole job at 128 MiB or more"
    status=1
fi
exit "$status"
