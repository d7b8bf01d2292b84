#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# QuickTime movies (.mov): Cinepak at depth 24 and 40 (grey), Video 1 at
# depth 16 and 8, and uncompressed 8-bit frames ('raw ' at depth 8: rows top
# first, each padded to an even number of bytes, the palette in the sample
# description's colour table).  All
# content is synthetic (lavfi).  ffmpeg writes the movie header (moov) after
# the media data (mdat), or before it with +faststart; tools/quicktime.py
# rewrites ffmpeg's movies into the forms old writers left: a compressed
# movie header (cmov, zlib), 64-bit chunk offsets (co64) with a 64-bit media
# data size, and a description without a colour table (id -1, QuickTime's
# standard 256 colours), and the grey depth 40.
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }

# Cinepak 320x240, 6 frames, a key frame every 3 (the others inter frames),
# the header after the media data; and 6 frames of other content with the
# header first.
ff -f lavfi -i "testsrc2=size=320x240:rate=10:duration=0.6" \
    -c:v cinepak -g 3 "$SAMPLES/qt-cvid-320x240.mov"
ff -f lavfi -i "testsrc=size=320x240:rate=10:duration=0.6" \
    -c:v cinepak -g 3 -movflags +faststart "$SAMPLES/qt-cvid-320x240-faststart.mov"

# Cinepak 160x120 with a compressed movie header.
ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=0.6" \
    -c:v cinepak -g 3 "$SAMPLES/qt-cvid-cmov-160x120.mov"
python3 -c 'import quicktime, sys; quicktime.compress_header(sys.argv[1])' "$SAMPLES/qt-cvid-cmov-160x120.mov"

# 37x23 uncompressed: an odd width, so every row carries one pad byte
# (38-byte rows, 874-byte samples).  testsrc, not testsrc2, which rounds
# odd sizes down.
ff -f lavfi -i "testsrc=size=37x23:rate=10:duration=1" \
    -c:v rawvideo -pix_fmt pal8 "$SAMPLES/qt-raw-37x23.mov"

# 37x23 uncompressed with 64-bit chunk offsets and media data size.
ff -f lavfi -i "smptebars=size=37x23:rate=10:duration=0.6,hue=H=PI*t" \
    -c:v rawvideo -pix_fmt pal8 "$SAMPLES/qt-raw-co64-37x23.mov"
python3 -c 'import quicktime, sys; quicktime.wide_offsets(sys.argv[1])' "$SAMPLES/qt-raw-co64-37x23.mov"

# 40x30 uncompressed in QuickTime's standard 256 colours: the content is
# mapped onto that palette (a 16x16 picture of it), and the colour table
# ffmpeg writes is then dropped for the id -1, the indices remapped to the
# standard entries.
python3 -c 'import quicktime, sys
open(sys.argv[1], "wb").write(bytes(c for colour in quicktime.STANDARD_COLOURS for c in colour))' "$work/standard.rgb"
ff -f lavfi -i "testsrc2=size=40x30:rate=10:duration=0.8" \
    -f rawvideo -pixel_format rgb24 -video_size 16x16 -i "$work/standard.rgb" \
    -lavfi "[0:v][1:v]paletteuse=dither=none" -c:v rawvideo -pix_fmt pal8 \
    "$SAMPLES/qt-raw-standard-palette-40x30.mov"
python3 -c 'import quicktime, sys; quicktime.standard_palette(sys.argv[1])' \
    "$SAMPLES/qt-raw-standard-palette-40x30.mov"

# Cinepak in grey, 96x72, 6 frames: ffmpeg's encoder codes a gray stream
# with the grey codebook chunks and marks it depth 24; QuickTime's own
# writers mark grey Cinepak with depth 40, as this movie is then marked.
ff -f lavfi -i "testsrc2=size=96x72:rate=10:duration=0.6" \
    -c:v cinepak -pix_fmt gray -g 3 "$SAMPLES/qt-cvid-grey40-96x72.mov"
python3 -c 'import quicktime, sys; quicktime.set_depth(sys.argv[1], 40)' "$SAMPLES/qt-cvid-grey40-96x72.mov"

# Video 1 at depth 16 ('MSVC', rgb555), 64x48, 6 frames.
ff -f lavfi -i "testsrc2=size=64x48:rate=10:duration=0.6" -c:v msvideo1 "$SAMPLES/qt-msvc-64x48.mov"

# Video 1 at depth 8 ('CRAM'), 48x32, 6 frames from the 8-bit test encoder
# (ffmpeg has none), copied into a movie: ffmpeg writes its palette as the
# sample description's colour table.  The same movie again with the table
# dropped for the id -1: the frames then show in QuickTime's standard 256
# colours.
python3 "$TOOLS/video1_8bit_encoder.py" "$work/cram8.avi" --size 48x32 --frames 6 \
    --source "testsrc2=size=48x32:rate=10"
ff -i "$work/cram8.avi" -c copy "$SAMPLES/qt-cram-8bit-48x32.mov"
cp "$SAMPLES/qt-cram-8bit-48x32.mov" "$SAMPLES/qt-cram-8bit-standard-palette-48x32.mov"
python3 -c 'import quicktime, sys; quicktime.standard_palette_id(sys.argv[1])' \
    "$SAMPLES/qt-cram-8bit-standard-palette-48x32.mov"
