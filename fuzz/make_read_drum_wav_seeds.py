#!/usr/bin/env python3
"""Writes the seed corpus of read_drum_wav_fuzz: small valid drum WAV files, one layout each.

Each holds a quarter second at 16 kHz (the shortest accepted) of a few decaying clicks, so
that hit detection finds something in them too. Deterministic: running it again gives the
same bytes. Usage: make_read_drum_wav_seeds.py [DIR] (default: fuzz/corpus/read_drum_wav
beside this script).
"""
import math
import os
import struct
import sys

RATE = 16000
FRAMES = RATE // 4


def signal(channels):
    """Interleaved values in [-1, 1): a click every 50 ms, louder on the left."""
    values = []
    for i in range(FRAMES):
        t = (i % 800) / RATE
        v = 0.8 * math.exp(-t * 300.0) * math.sin(2 * math.pi * 180.0 * t)
        if i % 800 == 0:
            v += 0.5
        values.append(v)
        if channels == 2:
            values.append(0.6 * v)
    return values


def encode(tag, bits, values):
    if tag == 3 and bits == 32:
        return b"".join(struct.pack("<f", v) for v in values)
    if tag == 3 and bits == 64:
        return b"".join(struct.pack("<d", v) for v in values)
    full = 1 << (bits - 1)
    out = bytearray()
    for v in values:
        q = max(-full, min(full - 1, round(v * full)))
        out += (q & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
    return bytes(out)


def chunk(cid, data, pad=True):
    out = cid + struct.pack("<I", len(data)) + data
    if pad and len(data) % 2:
        out += b"\0"
    return out


def fmt(tag, channels, bits, extensible=False):
    align = channels * bits // 8
    body = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, RATE, RATE * align, align, bits)
    if extensible:
        body += struct.pack("<HHIH", 22, bits, 0x4 if channels == 1 else 0x3, tag)
        body += bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
    return chunk(b"fmt ", body)


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def data(tag, channels, bits):
    return chunk(b"data", encode(tag, bits, signal(channels)))


LIST = chunk(b"LIST", b"INFOISFT\x05\x00\x00\x00seed\x00\x00")

SEEDS = {
    "pcm16_mono.wav": riff(fmt(1, 1, 16), data(1, 1, 16)),
    "pcm16_stereo_odd_chunk_first.wav": riff(chunk(b"bext", b"odd"), fmt(1, 2, 16), data(1, 2, 16)),
    "pcm24_mono_list_after_data.wav": riff(fmt(1, 1, 24), data(1, 1, 24), LIST),
    "pcm24_mono_extensible.wav": riff(fmt(1, 1, 24, True), data(1, 1, 24)),
    "pcm32_mono_fmt_after_data.wav": riff(data(1, 1, 32), fmt(1, 1, 32)),
    "float32_mono_extensible.wav": riff(fmt(3, 1, 32, True), data(3, 1, 32)),
    "float64_mono.wav": riff(fmt(3, 1, 64), chunk(b"fact", struct.pack("<I", FRAMES)), data(3, 1, 64)),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "read_drum_wav")
    os.makedirs(out, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
