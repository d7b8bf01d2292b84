#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Test encoder for 8-bit (palettised) Microsoft Video 1 streams.

ffmpeg has no 8-bit Video 1 encoder, so the palettised samples are made here.
The content comes from an ffmpeg lavfi source, quantised to a fixed palette
(a 6x6x6 colour cube in entries 0-215, greys in 216-255).  The encoder is
meant to exercise a decoder, not to compress well: it uses every block kind
and every code-word form on purpose.

  - skip codes for runs of blocks that equal the previous decoded picture,
    up to 1023 positions each; a run that reaches the end of the frame is
    coded as one skip of 1023, more than the positions left;
  - solid blocks, rotating their high byte through 0x80-0x83 and 0x88-0x8F;
    every seventh uniform block is coded instead as a two-colour block with
    mask 0 (with index 0 that is the zero code word inside the picture);
  - two-colour blocks for blocks of two colours (mask bit 15 is always 0, so
    the top-right pixel takes colour 1);
  - eight-colour blocks for the rest, every fifth two-colour block included;
    a quadrant of more than two colours keeps its two most frequent ones and
    maps the others to the nearer of them.  The high byte is always 0x90 or
    more because the first colour of the upper pairs is that of the top row's
    outer pixels (mask bits 12 and 15 set);
  - a zero end word after the last block of every other frame;
  - with --zero-skips, a skip over no position at the start of every third
    frame.

Usage:
  video1_8bit_encoder.py OUT.avi --size WxH --frames N --source LAVFI
        [--palette-change FRAME] [--zero-skips] [--expected OUT.bgr.gz]

--palette-change FRAME sends new colours for entries 0-215 (the cube with
red and blue exchanged and green inverted) in a palette-change chunk before
that frame; that frame and later ones still skip unchanged blocks.
--expected writes the pictures that a decoder must give (BGR24, one picture
per frame, gzip-compressed): coded blocks through the palette in force,
skipped blocks as the previous picture left them.
"""
import argparse
import gzip
import subprocess

import avi


def cube_palette():
    levels = [0, 51, 102, 153, 204, 255]
    palette = [(levels[r], levels[g], levels[b]) for r in range(6) for g in range(6) for b in range(6)]
    palette += [(v, v, v) for v in range(6, 246, 6)]
    return palette[:256]


def changed_palette():
    return [(b, 255 - g, r) for (r, g, b) in cube_palette()[:216]]


def quantise(rgb):
    """rgb24 bytes to cube indices."""
    table = [(v * 5 + 127) // 255 for v in range(256)]
    return bytes(36 * table[rgb[i]] + 6 * table[rgb[i + 1]] + table[rgb[i + 2]] for i in range(0, len(rgb), 3))


def source_frames(source, width, height, count):
    raw = subprocess.run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', source, '-frames:v', str(count),
                          '-s', f'{width}x{height}', '-pix_fmt', 'rgb24', '-f', 'rawvideo', '-'],
                         check=True, stdout=subprocess.PIPE).stdout
    size = width * height * 3
    return [quantise(raw[i:i + size]) for i in range(0, len(raw) - size + 1, size)]


class Picture:
    """Indices, top row first; block (row of blocks R from the bottom,
    column C) pixel (x, k) is at image row height - 1 - 4R - k."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, bytearray(pixels)

    def block(self, row, column):
        """16 indices in mask-bit order (bit 4k + x)."""
        out = []
        for k in range(4):
            y = self.height - 1 - 4 * row - k
            for x in range(4 * column, 4 * column + 4):
                out.append(self.pixels[y * self.width + x])
        return out

    def put(self, row, column, indices):
        for bit, value in enumerate(indices):
            k, x = divmod(bit, 4)
            y = self.height - 1 - 4 * row - k
            self.pixels[y * self.width + 4 * column + x] = value


def nearer(palette, value, a, b):
    def distance(u, v):
        return sum((p - q) ** 2 for p, q in zip(palette[u], palette[v]))
    return a if distance(value, a) <= distance(value, b) else b


QUADRANT_BITS = [[0, 1, 4, 5], [2, 3, 6, 7], [8, 9, 12, 13], [10, 11, 14, 15]]
# Pixel whose colour comes first in each quadrant's pair: the lower quadrants
# any, the upper ones the top row's outer pixels (bits 12 and 15).
FIRST_PIXEL = [0, 2, 12, 15]


class Encoder:
    SOLID_HIGH_BYTES = [0x80, 0x81, 0x82, 0x83, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F]

    def __init__(self, palette, zero_skips=False):
        self.palette = palette
        self.zero_skips = zero_skips
        self.uniform_count = 0
        self.pair_count = 0

    def solid(self, value):
        self.uniform_count += 1
        if self.uniform_count % 7 == 0:
            return bytes([0, 0, 0, value]), [value] * 16  # mask 0: colour 1 everywhere
        high = self.SOLID_HIGH_BYTES[self.uniform_count % len(self.SOLID_HIGH_BYTES)]
        return bytes([value, high]), [value] * 16

    def two_colour(self, block):
        colour1 = block[15]
        colour0 = next(v for v in block if v != colour1)
        mask = sum(1 << bit for bit, v in enumerate(block) if v == colour0)
        return bytes([mask & 0xFF, mask >> 8, colour0, colour1]), block

    def eight_colour(self, block):
        mask = 0
        indices = []
        decoded = list(block)
        for quadrant, bits in enumerate(QUADRANT_BITS):
            first = block[FIRST_PIXEL[quadrant]]
            counts = {}
            for bit in bits:
                counts[block[bit]] = counts.get(block[bit], 0) + 1
            others = sorted((v for v in counts if v != first), key=lambda v: (-counts[v], v))
            second = others[0] if others else first
            for bit in bits:
                value = block[bit]
                if value not in (first, second):
                    value = nearer(self.palette, value, first, second)
                decoded[bit] = value
                if value == first:
                    mask |= 1 << bit
            indices += [first, second]
        assert mask >> 8 >= 0x90
        return bytes([mask & 0xFF, mask >> 8] + indices), decoded

    def code_block(self, block):
        distinct = set(block)
        if len(distinct) == 1:
            return self.solid(block[0])
        if len(distinct) == 2:
            self.pair_count += 1
            if self.pair_count % 5 != 0:
                return self.two_colour(block)
        return self.eight_colour(block)

    def encode(self, target, previous, number):
        """One frame: target is a Picture of indices, previous the decoded
        picture before it (None for a key frame).  Gives the frame bytes, the
        decoded picture and the set of (row, column) blocks it codes."""
        width, height = target.width, target.height
        rows, columns = height // 4, width // 4
        decoded = Picture(width, height, previous.pixels if previous else target.pixels)
        out = bytearray()
        if self.zero_skips and number % 3 == 2:
            out.extend([0x00, 0x84])  # a skip over no position
        coded = set()
        run = 0

        def flush():
            nonlocal run
            while run > 0:
                count = min(run, 1023)
                out.extend([count & 0xFF, 0x84 + (count >> 8)])
                run -= count

        for row in range(rows):
            for column in range(columns):
                block = target.block(row, column)
                if previous is not None and previous.block(row, column) == block:
                    run += 1
                    continue
                flush()
                data, shown = self.code_block(block)
                out += data
                decoded.put(row, column, shown)
                coded.add((row, column))
        if run > 0:
            while run > 1023:
                out.extend([0xFF, 0x87])
                run -= 1023
            out.extend([0xFF, 0x87])  # covers more positions than are left
        elif number % 2 == 0:
            out.extend([0, 0])
        return bytes(out), decoded, coded


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('output')
    parser.add_argument('--size', required=True)
    parser.add_argument('--frames', type=int, required=True)
    parser.add_argument('--source', required=True, help='lavfi source, e.g. testsrc=size=128x96:rate=10')
    parser.add_argument('--fourcc', default='CRAM')
    parser.add_argument('--palette-change', type=int)
    parser.add_argument('--zero-skips', action='store_true')
    parser.add_argument('--expected')
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split('x'))
    if width % 4 or height % 4:
        parser.error('--size must be a multiple of 4 both ways')

    palette = cube_palette()
    encoder = Encoder(palette, args.zero_skips)
    previous = None
    frames = []
    expected = bytearray()
    canvas = bytearray(width * height * 3)
    for number, pixels in enumerate(source_frames(args.source, width, height, args.frames)):
        if number == args.palette_change:
            palette = changed_palette() + palette[216:]
            encoder.palette = palette
        frame, decoded, coded = encoder.encode(Picture(width, height, pixels), previous, number)
        frames.append(frame)
        for (row, column) in coded:
            for k in range(4):
                y = height - 1 - 4 * row - k
                for x in range(4 * column, 4 * column + 4):
                    r, g, b = palette[decoded.pixels[y * width + x]]
                    canvas[3 * (y * width + x):3 * (y * width + x) + 3] = bytes([b, g, r])
        expected += canvas
        previous = decoded

    changes = {}
    if args.palette_change is not None:
        changes[args.palette_change] = (0, changed_palette())
    avi.write_avi(args.output, width, height, args.fourcc, 8, args.fourcc, frames, palette=cube_palette(),
                  palette_changes=changes, key_frames={0})
    if args.expected:
        with gzip.GzipFile(args.expected, 'wb', mtime=0) as out:
            out.write(bytes(expected))


if __name__ == '__main__':
    main()
