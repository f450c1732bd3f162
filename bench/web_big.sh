#!/usr/bin/env bash
# The web page on large files of notes alone, the densest a file holds them (6 bytes a
# note: chords in running status): for each size, the time from choosing the file to
# the conversion's end, the browser's peak memory, and the page's status. Shows the
# largest file the page converts under its core's 4 GB, and what a larger one gets.
#   bench/web_big.sh [NOTES_PER_TRACK ...]   (64 note tracks; default 600000 620000,
#                                             about 230 and 238 MB)
# Needs the native build (build/, with -DVELTRANO_BENCH=ON), the page (build-wasm/) and
# web/test's packages; some 2 GB free in the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
page=build-wasm/web/veltrano.html
[ -f "$page" ] || { echo "web_big: build the page first (scripts/package-web.sh)" >&2; exit 1; }
[ -d web/test/node_modules/playwright-core ] || (cd web/test && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ $# -gt 0 ] || set -- 600000 620000
for notes in "$@"; do
    file=$scratch/notes-$notes.mid
    made=$(build/bench/veltrano-make-midi --format 1 --tracks 65 --notes-per-track "$notes" --chords 4 \
        --running-status -o "$file" 2>/dev/null)
    read -r _ bytes _ note_ons _ <<<"$made"
    echo "$(awk -v b="$bytes" 'BEGIN { printf "%.0f MB", b / 1e6 }'), $note_ons notes:" \
        "$(node bench/web_big.mjs "$page" "$file")"
    rm -f "$file"
done
