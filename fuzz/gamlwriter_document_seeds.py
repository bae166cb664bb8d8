#!/usr/bin/env python3
"""Writes the seed corpus of the GAML writer's fuzz target, fuzz/corpus/gamlwriter_document/.

Each spectrum of a seed is, as the target reads it: the title's length (one
byte) and bytes of Windows-1252, the history's the same, the collection time
(u32), the X and Y unit codes (a byte each), the first and last X (f32), the
point count less one (a byte) and the Y values (f32). Run it from the
repository root.
"""
import os
import struct

CORPUS = "fuzz/corpus/gamlwriter_document"


def spectrum(title, history, ys, first=400.0, last=4000.0, time=4005122700, x_units=1, y_units=17):
    data = bytes([len(title)]) + title + bytes([len(history)]) + history
    data += struct.pack("<IBBffB", time, x_units, y_units, first, last, len(ys) - 1)
    return data + b"".join(struct.pack("<f", y) for y in ys)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    nan, inf = float("nan"), float("inf")
    seeds = {
        "plain.bin": spectrum(b"Polystyrene film", b"Collected\r\n\t Converted", [0.1, 0.5, 0.25]),
        "controls.bin": spectrum(b"Poly\x1b[31m\x01\x0b\x1f\t\n\r \x81\x8d\x9d\xe9",
                                 b"line\x1b\r\nlone\rreturn\x7f", [1.0, 2.0]),
        "not_numbers.bin": spectrum(b"gaps", b"", [nan, -inf, inf, -0.0, 1e-45], first=nan, last=inf, time=0,
                                    x_units=99, y_units=200),
        "three.bin": b"".join(spectrum(bytes([65 + i]), b"", [float(i)], first=i, last=i, x_units=32, y_units=31)
                              for i in range(3)),
    }
    for name, data in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
