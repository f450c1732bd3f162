#!/usr/bin/env bash
# Untimed step before a benchmark run (bench/run_bench.sh): waits until the sort of the
# run before has let go of the record file, then removes that run's mdl1.tra.
flock "$1/RES_FILE.TXT" true
rm -f "$1/mdl1.tra"
