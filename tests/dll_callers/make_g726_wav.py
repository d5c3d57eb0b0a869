#!/usr/bin/env python3
"""Writes a WAV file (format tag 100, 8000 Hz mono) around bare G.726 code
words, packed least significant bit first, of the given bit rate.

    make_g726_wav.py CODES BITRATE OUT.wav
"""
import struct
import sys

codes_path, bitrate, out_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(codes_path, "rb").read()
fmt = struct.pack("<HHIIHHH", 100, 1, 8000, bitrate // 8, 1, bitrate // 8000, 0)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
with open(out_path, "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", len(body)) + body)
