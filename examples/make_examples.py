#!/usr/bin/env python3
"""Makes the example melody and drum loop of the demo. Deterministic: the same bytes
every run, so the committed files can be checked against this script.

melody.mid  four bars of a minor-key phrase at 100 BPM, played loosely: every note
            starts 20 to 80 ms early or late against the eighth-note grid it belongs to
song.mid    a whole song of 24 bars around that phrase: a piano's chords, a bass, strings
            from bar 9 and drums, and the phrase itself on a flute in bars 5 to 8 and 13
            to 20, one track each: what `ostinaro tracks` and `cut` are for
drums.wav   a two-bar drum loop at 100 BPM built from decaying drum sounds: a kick that
            falls in pitch, a snare of a drum-head tone and a burst of noise, closed
            hi-hats of metallic partials with accents, an open hat; 44,100 Hz mono 16-bit
"""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPO = 100.0
PPQ = 480
MS_PER_BEAT = 60_000.0 / TEMPO

# (grid start in beats, length in beats, pitch, velocity): where the musician meant the notes.
PHRASE = [
    (0.0, 0.90, 67, 96), (1.0, 0.45, 70, 84), (1.5, 0.40, 72, 80), (2.0, 1.30, 74, 92),
    (3.5, 0.35, 72, 70), (4.0, 0.95, 70, 90), (5.0, 0.40, 67, 78), (5.5, 0.45, 65, 76),
    (6.0, 1.80, 67, 94), (8.0, 0.45, 62, 88), (8.5, 0.40, 65, 80), (9.0, 0.95, 67, 90),
    (10.0, 0.40, 70, 74), (10.5, 1.20, 72, 92), (12.0, 0.95, 74, 96), (13.0, 0.45, 72, 80),
    (13.5, 0.40, 70, 76), (14.0, 1.85, 67, 98),
]


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def played_phrase():
    """The phrase as a loose player plays it: each start 20 to 80 ms off, early or late
    (the first one late, so that nothing starts before the bar)."""
    rng = random.Random(16)
    notes = []
    for i, (start, length, pitch, velocity) in enumerate(PHRASE):
        ms = rng.uniform(20.0, 80.0) * (1 if i == 0 or rng.random() < 0.5 else -1)
        notes.append((start + ms / MS_PER_BEAT, length, pitch, velocity))
    return notes


def melody_file():
    events = []
    for start, length, pitch, velocity in played_phrase():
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


def track_chunk(name, events):
    """A track of (tick, order, bytes) events, named, with its end."""
    events = sorted(events, key=lambda e: (e[0], e[1]))
    track = bytearray(vlq(0) + b"\xff\x03" + vlq(len(name)) + name.encode())
    now = 0
    for tick, _, data in events:
        track += vlq(tick - now) + data
        now = tick
    track += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def song_file():
    bar = 4 * PPQ
    def note(events, channel, start, length, pitch, velocity):
        events.append((round(start), 1, bytes([0x90 | channel, pitch, velocity])))
        events.append((round(start + length), 0, bytes([0x80 | channel, pitch, 0])))

    meta = [(0, 0, b"\xff\x51\x03" + struct.pack(">I", round(60_000_000 / TEMPO))[1:]),
            (0, 0, b"\xff\x58\x04\x04\x02\x18\x08")]
    chords = [(55, 58, 62), (53, 57, 60), (51, 55, 58), (50, 53, 57)]  # Gm F Eb Dm, a bar each
    piano, bass, strings, flute, drums = [(0, 0, bytes([0xC0, 0]))], [(0, 0, bytes([0xC1, 33]))], \
        [(0, 0, bytes([0xC2, 48]))], [(0, 0, bytes([0xC3, 73]))], []
    for b in range(24):
        chord = chords[b % 4]
        for beat in (0, 2):
            for pitch in chord:
                note(piano, 0, b * bar + beat * PPQ, 1.8 * PPQ, pitch, 70)
        for beat, step in ((0, 0), (1.5, 7), (2, 12), (3, 7)):
            note(bass, 1, b * bar + beat * PPQ, 0.45 * PPQ, chord[0] - 24 + step, 90)
        if b >= 8:
            for pitch in chord:
                note(strings, 2, b * bar, bar - 10, pitch + 12, 50)
        for beat in range(8):
            note(drums, 9, b * bar + beat * PPQ / 2, PPQ / 8, 42, 70)
            if beat % 4 == 0:
                note(drums, 9, b * bar + beat * PPQ / 2, PPQ / 8, 36, 100)
            if beat % 4 == 2:
                note(drums, 9, b * bar + beat * PPQ / 2, PPQ / 8, 38, 95)
    for first in (4, 12, 16):
        for start, length, pitch, velocity in played_phrase():
            note(flute, 3, first * bar + start * PPQ, length * PPQ, pitch, velocity)
    tracks = [track_chunk("Song", meta), track_chunk("Piano", piano), track_chunk("Bass", bass),
              track_chunk("Strings", strings), track_chunk("Flute", flute), track_chunk("Drums", drums)]
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ) + b"".join(tracks)


RATE = 44100


def kick(rng, gain):
    """A drum head: a sine that falls from 120 to 50 Hz, a body that dies in about 0.4 s,
    and the beater's short click of noise at its start."""
    out, phase = [], 0.0
    for i in range(round(0.45 * RATE)):
        t = i / RATE
        freq = 50 + 70 * math.exp(-t * 60)
        phase += 2 * math.pi * freq / RATE
        body = math.sin(phase) * math.exp(-t * 9) * min(1.0, t * RATE / 40)
        click = rng.uniform(-1, 1) * math.exp(-t * 900) * 0.5
        out.append(gain * (0.95 * body + click))
    return out


def snare(rng, gain):
    """Two head modes ringing briefly under a burst of bright noise (the wires), whose tail
    lasts longer than the tone."""
    out, low = [], 0.0
    for i in range(round(0.30 * RATE)):
        t = i / RATE
        tone = (0.55 * math.sin(2 * math.pi * 185 * t) + 0.3 * math.sin(2 * math.pi * 330 * t)) * math.exp(-t * 28)
        n = rng.uniform(-1, 1)
        low += (n - low) * 0.25  # what is left after taking the low part out is bright
        wires = (n - low) * math.exp(-t * 16)
        out.append(gain * (0.5 * tone + 0.6 * wires) * min(1.0, t * RATE / 20))
    return out


HAT_PARTIALS = (205.3, 304.4, 369.6, 522.7, 540.0, 800.0)


def hat(rng, gain, decay, length):
    """Six detuned square waves and noise, high-passed: a cymbal's metallic hiss."""
    out, prev_in, prev_out = [], 0.0, 0.0
    for i in range(round(length * RATE)):
        t = i / RATE
        metal = sum(1.0 if math.sin(2 * math.pi * f * 8.1 * t) >= 0 else -1.0 for f in HAT_PARTIALS) / 6
        x = 0.6 * metal + 0.4 * rng.uniform(-1, 1)
        y = 0.85 * (prev_out + x - prev_in)  # a first-order high pass
        prev_in, prev_out = x, y
        out.append(gain * y * math.exp(-t * decay))
    return out


def drums_file():
    beats = 8
    frames = round(beats * MS_PER_BEAT / 1000 * RATE)
    out = [0.0] * frames
    rng = random.Random(2026)

    def add(at_beat, sound):
        start = round(at_beat * MS_PER_BEAT / 1000 * RATE)
        for i, v in enumerate(sound):
            out[(start + i) % frames] += v  # a tail that passes the end rings into the start

    for bar in range(2):
        b = 4 * bar
        add(b + 0.0, kick(rng, 0.85))
        add(b + 2.5, kick(rng, 0.7))
        add(b + 1.0, snare(rng, 0.6))
        add(b + 3.0, snare(rng, 0.62))
        for h in range(8):
            if bar == 1 and h == 7:
                add(b + 3.5, hat(rng, 0.32, 9.0, 0.5))  # the open hat before the loop comes round
            else:
                add(b + 0.5 * h, hat(rng, 0.3 if h % 2 == 0 else 0.18, 55.0, 0.12))
    add(7.75, snare(rng, 0.2))  # a ghost note

    peak = max(abs(v) for v in out)
    scale = 0.89 / peak
    pcm = b"".join(struct.pack("<h", round(v * scale * 32767)) for v in out)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    with open(os.path.join(HERE, "melody.mid"), "wb") as f:
        f.write(melody_file())
    with open(os.path.join(HERE, "song.mid"), "wb") as f:
        f.write(song_file())
    with open(os.path.join(HERE, "drums.wav"), "wb") as f:
        f.write(drums_file())


if __name__ == "__main__":
    main()
