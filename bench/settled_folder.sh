#!/usr/bin/env bash
# Untimed step before a benchmark run (bench/run_bench.sh): waits until the sort of the
# run before has let go of the record file, then writes that sort's mdl1.tra to disk.
# Otherwise the write-back of the sorted file (as large as the record file) runs during
# the timed conversion, a cost the floor's runs, which start no sort, never carry.
flock "$1/RES_FILE.TXT" true
[ ! -f "$1/mdl1.tra" ] || sync -d "$1/mdl1.tra"
