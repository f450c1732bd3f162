#!/usr/bin/env bash
# The instruction guard: callgrind's counts of a conversion, a listing, a choice run and
# the sort program against bench/instructions.baseline (a few seconds).
set -euo pipefail
cd "$(dirname "$0")/../.."
bench/instructions.sh
