#!/usr/bin/env python3
"""Writes job/case_folding_table.h from Python's Unicode data: the simple case folding
(one code point to one), as file systems that ignore case compare names. Full foldings
that give several code points (German sharp s to "ss") are left out, as NTFS leaves them
out; for those the lower case is taken where it is one code point."""
import sys
import unicodedata


def simple_folding():
    folding = {}
    for code in range(0x110000):
        if 0xD800 <= code < 0xE000:
            continue
        char = chr(code)
        folded = char.casefold()
        if len(folded) != 1:
            lower = char.lower()
            folded = lower if len(lower) == 1 else char
        if folded != char:
            folding[code] = ord(folded)
    return folding


def runs_of(folding):
    """Runs of code points that move by one distance, each step 1 or 2 apart; a run of
    step 2 only where the code points between its steps fold to nothing."""
    left = set(folding)
    runs = []
    for first in sorted(folding):
        if first not in left:
            continue
        delta = folding[first] - first
        best = (1, 1)
        for step in (1, 2):
            count = 1
            while True:
                code = first + count * step
                if code not in left or folding[code] - code != delta:
                    break
                if step == 2 and code - 1 in folding:
                    break
                count += 1
            if count > best[1]:
                best = (step, count)
        step, count = best
        for k in range(count):
            left.discard(first + k * step)
        runs.append((first, first + (count - 1) * step, step if count > 1 else 1, delta))
    runs.sort()
    for a, b in zip(runs, runs[1:]):
        assert a[1] < b[0], (a, b)
    return runs


def main():
    runs = runs_of(simple_folding())
    out = sys.stdout
    out.write("// Made by tools/case_folding.py from Unicode %s; do not edit.\n"
              % unicodedata.unidata_version)
    out.write("// Simple case folding as runs: a code point in [first, last] that lies a\n"
              "// whole number of steps from first folds to itself + delta.\n")
    out.write("#pragma once\n\n#include <cstdint>\n\nnamespace veltrano {\n\n")
    out.write("struct CaseFoldingRun {\n    std::uint32_t first;\n    std::uint32_t last;\n"
              "    std::uint32_t step;\n    std::int32_t delta;\n};\n\n")
    out.write("inline constexpr CaseFoldingRun kCaseFolding[] = {\n")
    for first, last, step, delta in runs:
        out.write("    {0x%04X, 0x%04X, %d, %d},\n" % (first, last, step, delta))
    out.write("};\n\n}  // namespace veltrano\n")


if __name__ == "__main__":
    main()
