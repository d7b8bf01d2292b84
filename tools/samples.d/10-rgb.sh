#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Uncompressed 8-bit palettised samples.  All content is synthetic (lavfi),
# reduced to 8 bits by palettegen and paletteuse.  ffmpeg's AVI writer stores
# such frames top row first (negative height), each row padded to a multiple
# of 4 bytes, under '00dc', and writes a '00pc' chunk (all 256 entries) when
# the palette changes.  The last sample is written by tools/avi.py instead,
# bottom row first, to cover the other row order, palette changes of part of
# the palette and a dropped frame.
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 64x48, 12 frames of testsrc, one palette of 64 colours for the whole clip.
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=1.2" \
    -vf "split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse" \
    -c:v rawvideo -pix_fmt pal8 "$SAMPLES/rgb-testsrc-64x48.avi"

# 37x23: a width that is not a multiple of 4, so every row carries 3 pad
# bytes; 10 frames of testsrc2 made at 74x46 and scaled down in RGB (testsrc2
# itself rounds sizes to even numbers), 256 colours with dithering.
ff -f lavfi -i "testsrc2=size=74x46:rate=10:duration=1,format=rgb24,scale=37:23" \
    -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=bayer" \
    -c:v rawvideo -pix_fmt pal8 "$SAMPLES/rgb-odd-37x23.avi"

# 50x30, 12 frames of a colour-cycling mandelbrot, a new palette for every
# frame (stats_mode=single, new=1): ffmpeg writes '00pc' chunks between frames.
ff -f lavfi -i "mandelbrot=size=50x30:rate=10,trim=end_frame=12,hue=H=2*PI*t" \
    -vf "split[a][b];[a]palettegen=max_colors=32:stats_mode=single[p];[b][p]paletteuse=new=1" \
    -c:v rawvideo -pix_fmt pal8 "$SAMPLES/rgb-palette-change-50x30.avi"

# 30x20 bottom-up, from 8 frames of ffmpeg's pal8 frames of smptebars
# (raw pal8: the indices, then 256 entries of blue, green, red, alpha), by
# tools/avi.py: rows bottom row first, padded to 32 bytes; before frame 5 a
# change of entries 0-15 to greys; before frame 7 a change of all 256
# entries (count stored as 0) to the palette reversed.
# rgb-dropped-frame-30x20.avi is the same with frame 3 dropped (zero length).
# ffmpeg gives no picture for a dropped frame, where a player shows the
# previous picture again: its expected pictures are ffmpeg's, with frame 2's
# picture once more in the place of frame 3.
ff -f lavfi -i "smptebars=size=30x20:rate=10:duration=0.8,hue=H=PI*t" \
    -vf "split[a][b];[a]palettegen=max_colors=48[p];[b][p]paletteuse" \
    -f rawvideo -pix_fmt pal8 "$work/bars.pal8"
python3 - "$work/bars.pal8" "$SAMPLES" <<'PY'
import sys
import avi

width, height, stride = 30, 20, 32
data = open(sys.argv[1], 'rb').read()
frame_bytes = width * height + 1024
count = len(data) // frame_bytes
frames = []
for n in range(count):
    chunk = data[n * frame_bytes:(n + 1) * frame_bytes]
    rows = [chunk[y * width:(y + 1) * width] + b'\0' * (stride - width) for y in range(height)]
    frames.append(b''.join(reversed(rows)))
first = data[width * height:frame_bytes]
palette = [(first[4 * i + 2], first[4 * i + 1], first[4 * i]) for i in range(256)]
greys = [(16 * i, 16 * i, 16 * i) for i in range(16)]
changes = {4: (0, greys), 6: (0, list(reversed(palette)))}
avi.write_avi(sys.argv[2] + '/rgb-bottom-up-30x20.avi', width, height, 'DIB ', 8, 0, frames,
              palette=palette, palette_changes=changes)
frames[2] = b''
avi.write_avi(sys.argv[2] + '/rgb-dropped-frame-30x20.avi', width, height, 'DIB ', 8, 0, frames,
              palette=palette, palette_changes=changes)
PY
ff -i "$SAMPLES/rgb-dropped-frame-30x20.avi" -fps_mode passthrough -f rawvideo -pix_fmt bgr24 "$work/dropped.bgr"
python3 - "$work/dropped.bgr" <<'PY' | gzip -9n >"$SAMPLES/expected/rgb-dropped-frame-30x20.bgr.gz"
import sys
picture = 30 * 20 * 3
data = open(sys.argv[1], 'rb').read()
sys.stdout.buffer.write(data[:2 * picture] + data[picture:2 * picture] + data[2 * picture:])
PY
