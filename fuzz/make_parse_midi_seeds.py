#!/usr/bin/env python3
"""Writes the seed corpus of parse_midi_fuzz: small valid melody files, one feature each.

Deterministic: running it again gives the same bytes. Usage: make_parse_midi_seeds.py [DIR]
(default: fuzz/corpus/parse_midi beside this script).
"""
import os
import struct
import sys


def var(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(out)


def track(events):
    return b"MTrk" + struct.pack(">I", len(events)) + events


def smf(division, tracks, fmt=1, header_extra=b""):
    head = b"MThd" + struct.pack(">IHHH", 6 + len(header_extra), fmt, len(tracks), division) + header_extra
    return head + b"".join(track(t) for t in tracks)


def ev(delta, *data):
    return var(delta) + bytes(data)


def tempo(delta, us):
    return ev(delta, 0xFF, 0x51, 3, us >> 16, (us >> 8) & 0xFF, us & 0xFF)


def end(delta=0):
    return ev(delta, 0xFF, 0x2F, 0)


def scale(channel=0, division=96, start=60, steps=8):
    out = b""
    for i in range(steps):
        out += ev(0, 0x90 | channel, start + i, 64 + i) + ev(division // 2, 0x80 | channel, start + i, 0x40)
    return out


seeds = {
    "format0_scale.mid": smf(96, [tempo(0, 500000) + scale() + end()], fmt=0),
    "format1_tempo_melody_drums.mid": smf(480, [
        tempo(0, 600000) + ev(0, 0xFF, 0x58, 4, 6, 3, 24, 8) + ev(0, 0xFF, 0x03, 4, *b"Tick") + end(),
        ev(0, 0xC0, 24) + scale(division=480) + end(),
        ev(0, 0x99, 36, 110) + ev(240, 0x89, 36, 0) + ev(0, 0x99, 42, 80) + ev(240, 0x89, 42, 0) + end(),
    ]),
    "running_status_cc_bend.mid": smf(96, [
        ev(0, 0xB0, 64, 127) + ev(0, 0x90, 60, 100) + ev(48, 64, 90) + ev(48, 60, 0) + ev(0, 64, 0)
        + ev(0, 0xE0, 0, 64) + ev(10, 0x00, 0x50) + ev(0, 0xD0, 30) + ev(0, 0xA0, 60, 10) + end(),
    ]),
    "sysex_and_text.mid": smf(120, [
        ev(0, 0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7) + ev(0, 0xF7, 2, 0x43, 0x10) + ev(0, 0xFF, 0x01, 5, *b"hello")
        + scale(channel=3, division=120, steps=4),
    ]),
    "overlapping_same_pitch.mid": smf(96, [
        ev(0, 0x90, 60, 10) + ev(96, 0x90, 60, 20) + ev(96, 0x80, 60, 0) + ev(96, 0x80, 60, 0)
        + ev(0, 0x80, 61, 0) + end(),
    ]),
    "unterminated_notes.mid": smf(100, [
        ev(0, 0x92, 10, 1) + ev(0, 0x90, 70, 2) + ev(50, 0x90, 70, 3) + end(10),
        ev(0, 0x90, 80, 5),
    ]),
    "several_tempos_long_header.mid": smf(96, [
        tempo(0, 500000) + tempo(384, 666667) + ev(0, 0xFF, 0x58, 4, 7, 3, 24, 8) + end(),
        tempo(0, 400000) + scale(division=96, start=72, steps=3) + end(),
    ], header_extra=b"\x00\x00"),
    "near_the_limits.mid": smf(96, [
        ev(255 * 96, 0x90, 60, 127) + ev(96, 0x80, 60, 0) + end(512 * 96 - 256 * 96),
    ]),
    "triplet_to_last_beat.mid": smf(96, [
        ev(255 * 96, 0x90, 60, 100) + ev(32, 0x80, 60, 0) + ev(0, 0x90, 62, 100) + ev(32, 0x80, 62, 0)
        + ev(0, 0x90, 64, 100) + ev(32, 0x80, 64, 0),
    ]),
    "format0_three_tracks.mid": smf(960, [scale(1, 960, 40, 3), scale(2, 960, 50, 3), scale(15, 960, 90, 3)],
                                    fmt=0),
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "parse_midi")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
