#!/usr/bin/python3
# COMPARISON ONLY: not part of Veltrano. What a script built on python3-mido (Debian's
# package, hence /usr/bin/python3) does to get note start times in milliseconds out of
# a MIDI file, for bench/run_bench.sh to time beside the converter. It writes one line
# per finished note in the record layout, unsorted.
#   usage: peer_mido.py FILE.mid OUT.txt
import sys

import mido


def main():
    path, out_path = sys.argv[1], sys.argv[2]
    starts = {}
    now = 0.0
    with open(out_path, "w") as out:
        out.write("TRACK_n:\r\n")
        # Iterating a MidiFile merges its tracks and gives delta times in seconds, with
        # the tempo changes applied.
        for message in mido.MidiFile(path):
            now += message.time
            if message.type == "note_on" and message.velocity > 0:
                starts.setdefault((message.channel, message.note), now)
            elif message.type in ("note_on", "note_off"):
                start = starts.pop((message.channel, message.note), None)
                if start is not None:
                    out.write("        LDATA WORD %05d , BYTE %03d\r\n"
                              % (int(start * 100) % 100000, message.note))
        out.write("        LDATA WORD 00000 , BYTE 000\r\n")


if __name__ == "__main__":
    main()
