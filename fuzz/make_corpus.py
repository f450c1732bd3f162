#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small valid MIDI files that between them use
every kind of event the converter knows. Run from anywhere; rewrites fuzz/corpus/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def ev(delta, *data):
    return vlq(delta) + bytes(data)


def meta(delta, kind, data):
    return vlq(delta) + bytes([0xFF, kind]) + vlq(len(data)) + data


def tempo(delta, us):
    return meta(delta, 0x51, us.to_bytes(3, "big"))


EOT = ev(0, 0xFF, 0x2F, 0x00)


def track(body):
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(fmt, division, tracks, count=None):
    n = len(tracks) if count is None else count
    return b"MThd" + struct.pack(">IHHH", 6, fmt, n, division) + b"".join(map(track, tracks))


def notes(keys, length=96, channel=0):
    body = b""
    for k in keys:
        body += ev(0, 0x90 | channel, k, 80) + ev(length, 0x80 | channel, k, 0)
    return body


SEEDS = {
    "format0_notes": smf(0, 96, [notes([60, 62, 64]) + EOT]),
    "format0_running_status": smf(0, 480, [
        ev(0, 0x90, 60, 90) + ev(0, 64, 90) + ev(240, 60, 0) + ev(0, 64, 0) + EOT]),
    "format1_tempo_track": smf(1, 480, [
        tempo(0, 500000) + tempo(960, 250000) + meta(0, 0x58, bytes([4, 2, 24, 8])) + EOT,
        notes([60, 67], 480) + EOT,
        notes([48], 960, channel=1) + EOT]),
    "format1_chord_held_over_tempo": smf(1, 96, [
        tempo(0, 600000) + tempo(48, 300000) + EOT,
        ev(0, 0x90, 60, 1) + ev(0, 0x90, 64, 1) + ev(96, 0x80, 60, 0) + ev(0, 0x80, 64, 0) + EOT]),
    "format2_two_tracks": smf(2, 120, [notes([70]) + EOT, tempo(0, 400000) + notes([72]) + EOT]),
    "channel_messages": smf(0, 96, [
        ev(0, 0xB0, 7, 100) + ev(0, 0xC0, 5) + ev(0, 0xD0, 40) + ev(0, 0xE0, 0, 64)
        + ev(0, 0xA0, 60, 10) + ev(0, 0x99, 36, 100) + ev(10, 0x89, 36, 0) + EOT]),
    "system_messages": smf(0, 96, [
        ev(0, 0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7) + ev(0, 0xF7) + ev(0, 0xF1, 3) + ev(0, 0xF2, 0, 8)
        + ev(0, 0xF3, 1) + ev(0, 0xF6) + ev(0, 0xF8) + ev(0, 0xFE) + notes([61]) + EOT]),
    "meta_lengths": smf(0, 96, [
        meta(0, 0x01, b"text") + meta(0, 0x7F, bytes(200)) + meta(0, 0x03, b"")
        + meta(0, 0x00, bytes([0, 1])) + meta(0, 0x59, bytes([0, 0]))
        + meta(0, 0x54, bytes([0, 0, 0, 0, 0])) + notes([59]) + EOT]),
    "smpte_25": smf(0, 0xE728, [notes([60, 61]) + EOT]),
    "smpte_2997": smf(0, 0xE350, [tempo(0, 300000) + notes([62]) + EOT]),
    "long_delta": smf(0, 96, [ev(0, 0x90, 60, 1) + ev(0x0FFFFFFF, 0x80, 60, 0) + EOT]),
    "zero_tracks": smf(1, 96, [], count=0),
    "extra_chunk_after": smf(0, 96, [notes([60]) + EOT], count=1) + track(notes([1]) + EOT),
    "many_tempos": smf(0, 96, [b"".join(tempo(1, 400000 + i) for i in range(60)) + notes([50]) + EOT]),
    "velocity_zero_off": smf(0, 96, [
        ev(0, 0x90, 60, 100) + ev(0, 0x90, 60, 100) + ev(50, 0x90, 60, 0) + ev(50, 0x90, 60, 0) + EOT]),
    # Past the first load of the input window, with a meta event that skips a whole block.
    "window_refill": smf(0, 96, [notes(range(0, 128, 1), 7) + meta(0, 0x7F, bytes(1500))
                               + notes(range(127, 0, -3), 5) + EOT]),
    # The longest meta length (0xFF 0xFF = 16511 bytes): the window catches up over many loads.
    "longest_meta": smf(0, 96, [notes([40]) + ev(0, 0xFF, 0x01, 0xFF, 0xFF) + bytes(16511)
                              + notes([41]) + EOT]),
    "header_length_8": b"MThd" + struct.pack(">IHHH", 8, 0, 1, 96) + b"\0\0"
    + track(notes([65]) + EOT),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name + ".mid"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
