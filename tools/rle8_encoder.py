#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""A small RLE8 encoder for making test samples.

Reads 8-bit palettised frames as ffmpeg writes them with
`-pix_fmt pal8 -f rawvideo` (each frame: width * height index bytes, top row
first, then 256 palette entries of 4 bytes, blue, green, red, alpha), codes
them as RLE8 and writes an AVI (BI_RLE8, 8 bits, the first frame's palette in
the stream header) with tools/avi.py.

Key frames code every pixel: each line in encoded runs (F pixels of one
index) and absolute runs (3 to 255 literal indices, padded to an even count),
ended by an end of line, the frame by an end of bitmap.  Inter frames code
only the pixels that changed since the previous frame and reach them with
deltas and ends of line; a frame that changes nothing is a lone end of bitmap.
With --runs-only there are no absolute runs: the pixels between runs of
three or more go in encoded runs of one or two, as encoders that never use
absolute runs write them.

The coded lines run from the bottom of the picture up.  The encoder keeps a
model of the decoder's position (column, line) that follows the format's
rules, including the ones for positions past the right edge: a pixel written
at a column at or past the edge lands width columns further left on the line
above, and an end of line with the column beyond the edge (not at it) first
moves up one line per whole width.  With --wrap the encoder leans on those
rules: key frames are one stream of pixels whose runs cross the line ends,
and inter frames move with deltas that go past the right edge.

The model also paints the picture a 24-bit decoder makes: every pixel that a
frame writes takes the colour of its index in the palette of that frame,
every pixel that a frame leaves keeps its colour.  --expected writes those
pictures (gzip-compressed BGR24, one per frame); they differ from a decoder
that keeps indices only where a palette change comes before an inter frame.

Usage:
  rle8_encoder.py --size WxH [--fps N] [--key-every K] [--wrap]
      [--runs-only] [--palette-change FRAME:FILE:key|inter ...]
      [--expected OUT.bgr.gz] [--pad-after-end FRAME:BYTES ...] [--fourcc CODE]
      INPUT.pal8 OUTPUT.avi

--palette-change: from frame FRAME on, the stream shows its indices in the
palette of FILE (768 bytes, 256 entries of red, green, blue, as ffmpeg's
`-pix_fmt rgb24 -f rawvideo` writes a 16x16 palettegen picture); a '00pc'
chunk before that frame carries it; `key` codes that frame as a key frame,
`inter` as an inter frame.

--pad-after-end: frame FRAME is padded with zero bytes after its end of
bitmap to BYTES bytes in all; a decoder reads nothing after the end of
bitmap.
"""
import argparse
import gzip
import struct
import sys

import avi

END_OF_LINE = b'\0\0'
END_OF_BITMAP = b'\0\1'


def read_pal8(path, width, height):
    """[(indices top row first, [(r, g, b)] * 256)] for each frame."""
    data = open(path, 'rb').read()
    frame_bytes = width * height + 1024
    if len(data) == 0 or len(data) % frame_bytes:
        raise SystemExit(f'rle8_encoder: {path}: not whole {width}x{height} pal8 frames')
    frames = []
    for at in range(0, len(data), frame_bytes):
        indices = data[at:at + width * height]
        raw = data[at + width * height:at + frame_bytes]
        palette = [(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, 1024, 4)]
        frames.append((indices, palette))
    return frames


def read_rgb_palette(path):
    raw = open(path, 'rb').read()
    if len(raw) != 768:
        raise SystemExit(f'rle8_encoder: {path}: a palette is 768 bytes of red, green, blue')
    return [(raw[i], raw[i + 1], raw[i + 2]) for i in range(0, 768, 3)]


def code_pixels(values, absolute=True):
    """RLE8 ops for a sequence of indices written one after the other;
    absolute runs only where `absolute`."""
    out = bytearray()
    n = len(values)

    def run_at(k):
        j = k
        while j < n and j - k < 255 and values[j] == values[k]:
            j += 1
        return j - k

    i = 0
    while i < n:
        run = run_at(i)
        if run >= 3:
            out += bytes((run, values[i]))
            i += run
            continue
        # Literal pixels until a run of three or more begins.
        k = i
        while k < n and k - i < 255 and run_at(k) < 3:
            k += 1
        literal = values[i:k]
        if absolute and len(literal) >= 3:
            out += bytes((0, len(literal))) + bytes(literal)
            if len(literal) % 2:
                out += b'\0'
        else:
            j = 0
            while j < len(literal):
                same = 2 if j + 1 < len(literal) and literal[j + 1] == literal[j] else 1
                out += bytes((same, literal[j]))
                j += same
        i = k
    return bytes(out)


class Model:
    """The decoder's position and the 24-bit picture that it paints.

    Lines count from the bottom (line 0 is the bottom row of the picture)."""

    def __init__(self, width, height, picture):
        self.width = width
        self.height = height
        self.picture = picture  # bytearray, BGR, top row first
        self.column = 0
        self.line = 0

    def where_next_pixel_lands(self):
        column, line = self.column, self.line
        if column >= self.width:
            line += column // self.width
            column %= self.width
        return column, line

    def paint(self, values, palette, indices_top_first):
        for value in values:
            self.column, self.line = self.where_next_pixel_lands()
            row = self.height - 1 - self.line
            if not 0 <= row < self.height:
                raise AssertionError('pixel above the top row')
            at = row * self.width + self.column
            if indices_top_first[at] != value:
                raise AssertionError('pixel landed in the wrong place')
            r, g, b = palette[value]
            self.picture[3 * at:3 * at + 3] = bytes((b, g, r))
            self.column += 1

    def end_of_line(self):
        if self.column > self.width:
            self.line += (self.column - 1) // self.width
        self.line += 1
        self.column = 0

    def delta(self, dx, dy):
        self.column += dx
        self.line += dy


def move(model, column, line, wrap):
    """Ops that bring the next pixel to (column, line), on the same line
    further right or on a line above; applies them to the model."""
    out = bytearray()
    width = model.width

    def delta(dx, dy):
        while dx or dy:
            step_x, step_y = min(dx, 255), min(dy, 255)
            out.extend((0, 2, step_x, step_y))
            model.delta(step_x, step_y)
            dx -= step_x
            dy -= step_y

    if wrap:
        if model.where_next_pixel_lands() == (column, line):
            return bytes(out)
        lines_up = line - model.line
        # Near the left edge two or more lines up: a delta to just past the
        # right edge, whose end of line then moves up one line more.
        if column < 8 and lines_up >= 2 and width + 1 - model.column <= 255:
            delta(width + 1 - model.column, lines_up - 2)
            out += END_OF_LINE
            model.end_of_line()
            delta(column, 0)
            return bytes(out)
        # A delta past the right edge: the next pixel folds k lines up.
        for k in range(lines_up, 0, -1):
            dx = column - model.column + k * width
            if 0 <= dx <= 255 and model.column + dx >= width:
                delta(dx, lines_up - k)
                return bytes(out)
    if (model.column, model.line) == (column, line):
        return bytes(out)
    if column < model.column:
        out += END_OF_LINE
        model.end_of_line()
    if line < model.line:
        raise AssertionError('cannot move down')
    delta(column - model.column, line - model.line)
    return bytes(out)


def code_key_frame(model, indices, palette, wrap, absolute):
    width, height = model.width, model.height
    model.column = model.line = 0
    out = bytearray()
    lines = [list(indices[(height - 1 - line) * width:(height - line) * width]) for line in range(height)]
    if wrap:
        values = [v for line in lines for v in line]
        out += code_pixels(values, absolute)
        model.paint(values, palette, indices)
    else:
        for line, values in enumerate(lines):
            if line:
                out += END_OF_LINE
                model.end_of_line()
            out += code_pixels(values, absolute)
            model.paint(values, palette, indices)
    return bytes(out + END_OF_BITMAP)


def changed_spans(current, previous, width, line, height):
    """[start, end) column spans of a line that changed; gaps shorter than a
    delta's worth of bytes are coded again rather than skipped."""
    row = height - 1 - line
    base = row * width
    spans = []
    x = 0
    while x < width:
        if current[base + x] == previous[base + x]:
            x += 1
            continue
        start = x
        while x < width and current[base + x] != previous[base + x]:
            x += 1
        if spans and start - spans[-1][1] < 4:
            spans[-1] = (spans[-1][0], x)
        else:
            spans.append((start, x))
    return spans


def code_inter_frame(model, indices, previous, palette, wrap, absolute):
    width, height = model.width, model.height
    model.column = model.line = 0
    out = bytearray()
    for line in range(height):
        for start, end in changed_spans(indices, previous, width, line, height):
            out += move(model, start, line, wrap)
            row = height - 1 - line
            values = list(indices[row * width + start:row * width + end])
            out += code_pixels(values, absolute)
            model.paint(values, palette, indices)
    return bytes(out + END_OF_BITMAP)


def main(argv):
    parser = argparse.ArgumentParser(description='Codes pal8 frames as RLE8 in an AVI.')
    parser.add_argument('--size', required=True)
    parser.add_argument('--fps', type=int, default=10)
    parser.add_argument('--key-every', type=int, default=0, help='0: only the first frame')
    parser.add_argument('--wrap', action='store_true')
    parser.add_argument('--runs-only', action='store_true')
    parser.add_argument('--palette-change', action='append', default=[])
    parser.add_argument('--pad-after-end', action='append', default=[])
    parser.add_argument('--expected')
    parser.add_argument('--fourcc', default='mrle')
    parser.add_argument('input')
    parser.add_argument('output')
    args = parser.parse_args(argv)
    width, height = (int(v) for v in args.size.split('x'))

    frames = read_pal8(args.input, width, height)
    if any(palette != frames[0][1] for _, palette in frames):
        raise SystemExit('rle8_encoder: the frames do not share one palette (make it once with palettegen)')
    changes = {}
    for option in args.palette_change:
        number, path, kind = option.split(':')
        if kind not in ('key', 'inter') or not 0 < int(number) < len(frames):
            raise SystemExit(f'rle8_encoder: bad --palette-change {option}')
        changes[int(number)] = (read_rgb_palette(path), kind)

    picture = bytearray(width * height * 3)
    model = Model(width, height, picture)
    coded, key_frames, palette_changes, expected = [], set(), {}, []
    palette = frames[0][1]
    previous = None
    for number, (indices, _) in enumerate(frames):
        key = previous is None or (args.key_every and number % args.key_every == 0)
        if number in changes:
            palette, kind = changes[number]
            palette_changes[number] = (0, palette)
            key = key or kind == 'key'
        if key:
            coded.append(code_key_frame(model, indices, palette, args.wrap, not args.runs_only))
            key_frames.add(number)
        else:
            coded.append(code_inter_frame(model, indices, previous, palette, args.wrap, not args.runs_only))
        expected.append(bytes(picture))
        previous = indices

    for option in args.pad_after_end:
        number, total = (int(v) for v in option.split(':'))
        if not 0 <= number < len(coded) or total < len(coded[number]):
            raise SystemExit(f'rle8_encoder: bad --pad-after-end {option}')
        coded[number] += bytes(total - len(coded[number]))

    avi.write_avi(args.output, width, height, args.fourcc, 8, 1, coded, palette=frames[0][1], fps=args.fps,
                  palette_changes=palette_changes, key_frames=key_frames)
    if args.expected:
        with gzip.GzipFile(args.expected, 'wb', mtime=0) as out:
            out.write(b''.join(expected))
    print(f'{args.output}: {len(coded)} frames, {len(key_frames)} key, {sum(map(len, coded))} coded bytes')


if __name__ == '__main__':
    main(sys.argv[1:])
