#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# RLE8 samples.  ffmpeg has no RLE8 encoder: lavfi sources go through
# palettegen (one palette per clip, made first) and paletteuse (no dithering)
# to 8-bit palettised frames, which tools/rle8_encoder.py codes as RLE8 and
# wraps in an AVI (BI_RLE8, fourcc 'mrle', the palette in the stream format,
# '00pc' chunks for palette changes).  Key frames code every pixel; inter
# frames code only the pixels that changed, reaching them with deltas.
# Frames are counted from 0.
#
#   rle-testsrc.avi         testsrc2 160x120, 30 frames, key frame every 10th
#   rle-life-odd.avi        life 37x23 (odd width: padded absolute runs), 40
#                           frames, only the first a key frame
#   rle-tall.avi            48x520, a still grid with a box moving near the
#                           top and one near the bottom, 12 frames, first
#                           key: inter frames skip more than 255 lines at once
#   rle-palette-keys.avi    testsrc2 96x72, 30 frames; from frame 10 on shown
#                           in the palette of a hue-shifted testsrc2, from
#                           frame 20 on in the first palette again; both
#                           changes come before key frames
#   rle-palette-inter.avi   testsrc2 64x48, 20 frames, first key; the palette
#                           of the hue-shifted source from frame 6 on, an
#                           inter frame; expected/rle-palette-inter.bgr.gz
#   rle-wrap.avi            testsrc2 62x46 cropped to 61x45, 20 frames, key
#                           frame every 10th, coded with --wrap: runs that cross the line ends,
#                           deltas past the right edge, ends of line beyond
#                           it; expected/rle-wrap.bgr.gz
#   rle-raw-size.avi        testsrc2 64x48, 10 frames, first key; frame 4 is
#                           padded after its end of bitmap to exactly the
#                           size of an uncompressed picture (64 * 48 bytes);
#                           expected/rle-raw-size.bgr.gz
#
# The expected pictures are the encoder's model of a 24-bit decoder (every
# pixel a frame writes takes its colour in that frame's palette, every other
# pixel keeps its colour).
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# pal8 NAME SOURCE: $work/NAME.pal8 from a lavfi source through its own palette.
pal8() {
    ff -f lavfi -i "$2" -vf palettegen=stats_mode=full "$work/$1.png"
    ff -f lavfi -i "$2" -i "$work/$1.png" -lavfi paletteuse=dither=none -pix_fmt pal8 -f rawvideo "$work/$1.pal8"
}
# palette NAME SOURCE: $work/NAME.rgb, the 768-byte palette of a lavfi source.
palette() {
    ff -f lavfi -i "$2" -vf palettegen=stats_mode=full -pix_fmt rgb24 -f rawvideo "$work/$1.rgb"
}
encode() { python3 "$TOOLS/rle8_encoder.py" "$@"; }

pal8 testsrc "testsrc2=s=160x120:r=10:d=3"
encode --size 160x120 --key-every 10 "$work/testsrc.pal8" "$SAMPLES/rle-testsrc.avi"

pal8 life "life=s=37x23:r=10:mold=10:seed=7:ratio=0.3,format=rgb24,trim=end_frame=40"
encode --size 37x23 "$work/life.pal8" "$SAMPLES/rle-life-odd.avi"

# A still grid with two small boxes moving, one near the top, one near the bottom.
pal8 tall "color=c=0x336699:s=48x520:r=10:d=1.2,drawgrid=w=12:h=40:c=white[bg];color=c=yellow:s=6x6:r=10[a];\
color=c=red:s=5x9:r=10[b];[bg][a]overlay=x='mod(n*5\\,40)':y=2:shortest=1[t];\
[t][b]overlay=x='40-mod(n*3\\,40)':y=508:shortest=1"
encode --size 48x520 "$work/tall.pal8" "$SAMPLES/rle-tall.avi"

pal8 keys "testsrc2=s=96x72:r=10:d=3"
palette keys-hue "testsrc2=s=96x72:r=10:d=3,hue=h=120"
palette keys-again "testsrc2=s=96x72:r=10:d=3"
encode --size 96x72 --key-every 10 --palette-change "10:$work/keys-hue.rgb:key" \
    --palette-change "20:$work/keys-again.rgb:key" "$work/keys.pal8" "$SAMPLES/rle-palette-keys.avi"

pal8 inter "testsrc2=s=64x48:r=10:d=2"
palette inter-hue "testsrc2=s=64x48:r=10:d=2,hue=h=120"
encode --size 64x48 --palette-change "6:$work/inter-hue.rgb:inter" \
    --expected "$SAMPLES/expected/rle-palette-inter.bgr.gz" "$work/inter.pal8" "$SAMPLES/rle-palette-inter.avi"

pal8 wrap "testsrc2=s=62x46:r=10:d=2,format=rgb24,crop=61:45:0:0"
encode --size 61x45 --key-every 10 --wrap --expected "$SAMPLES/expected/rle-wrap.bgr.gz" \
    "$work/wrap.pal8" "$SAMPLES/rle-wrap.avi"

# Frame 4, an inter frame, padded after its end of bitmap to 64 * 48 bytes,
# the size of the picture uncompressed.
pal8 rawsize "testsrc2=s=64x48:r=10:d=1"
encode --size 64x48 --pad-after-end 4:3072 --expected "$SAMPLES/expected/rle-raw-size.bgr.gz" \
    "$work/rawsize.pal8" "$SAMPLES/rle-raw-size.avi"
