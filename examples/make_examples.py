#!/usr/bin/env python3
"""Makes the example melody and drum loop of the demo. Deterministic: the same bytes
every run, so the committed files can be checked against this script.

melody.mid  four bars of a minor-key phrase at 100 BPM, played a little loosely
drums.wav   a two-bar drum loop at 100 BPM (kick, snare, hi-hat with a syncopated
            kick on the "and" of three), 22,050 Hz mono 16-bit
"""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPO = 100.0
PPQ = 480


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def melody_file():
    # (start beat, length in beats, pitch, velocity): slightly off the grid on purpose.
    notes = [
        (0.00, 0.90, 67, 96), (1.05, 0.45, 70, 84), (1.55, 0.40, 72, 80), (2.10, 1.30, 74, 92),
        (3.60, 0.35, 72, 70), (4.00, 0.95, 70, 90), (5.10, 0.40, 67, 78), (5.60, 0.45, 65, 76),
        (6.05, 1.80, 67, 94), (8.00, 0.45, 62, 88), (8.55, 0.40, 65, 80), (9.05, 0.95, 67, 90),
        (10.20, 0.40, 70, 74), (10.70, 1.20, 72, 92), (12.00, 0.95, 74, 96), (13.10, 0.45, 72, 80),
        (13.60, 0.40, 70, 76), (14.05, 1.85, 67, 98),
    ]
    events = []
    for start, length, pitch, velocity in notes:
        events.append((round(start * PPQ), 1, bytes([0x90, pitch, velocity])))
        events.append((round((start + length) * PPQ), 0, bytes([0x80, pitch, 0])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    track += vlq(0) + b"\xff\x51\x03" + struct.pack(">I", round(60_000_000 / TEMPO))[1:]
    track += vlq(0) + b"\xff\x58\x04\x04\x02\x18\x08"
    now = 0
    for tick, _, data in events:
        track += vlq(tick - now) + data
        now = tick
    track += vlq(0) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def drums_file():
    rate = 22050
    beats = 8
    seconds_per_beat = 60.0 / TEMPO
    frames = round(beats * seconds_per_beat * rate)
    out = [0.0] * frames
    rng = random.Random(2026)

    def add(at_beat, make, length_s):
        start = round(at_beat * seconds_per_beat * rate)
        for i in range(min(round(length_s * rate), frames - start)):
            out[start + i] += make(i / rate)

    def kick(t):
        return 0.8 * math.exp(-t * 18) * math.sin(2 * math.pi * (50 + 90 * math.exp(-t * 40)) * t)

    def snare(t):
        return 0.5 * math.exp(-t * 22) * (rng.uniform(-1, 1) * 0.8 + 0.3 * math.sin(2 * math.pi * 190 * t))

    hat_state = [0.0]

    def hat(t):
        n = rng.uniform(-1, 1)
        v = n - hat_state[0]  # differences of noise: mostly high frequencies
        hat_state[0] = n
        return 0.18 * math.exp(-t * 90) * v

    for bar in range(2):
        b = 4 * bar
        for k in (0.0, 2.5):
            add(b + k, kick, 0.35)
        for s in (1.0, 3.0):
            add(b + s, snare, 0.25)
        for h in range(8):
            add(b + 0.5 * h, hat, 0.08)
    add(7.75, snare, 0.15)  # a ghost note before the loop comes round

    pcm = b"".join(struct.pack("<h", max(-32768, min(32767, round(v * 32767)))) for v in out)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    with open(os.path.join(HERE, "melody.mid"), "wb") as f:
        f.write(melody_file())
    with open(os.path.join(HERE, "drums.wav"), "wb") as f:
        f.write(drums_file())


if __name__ == "__main__":
    main()
