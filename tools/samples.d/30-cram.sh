#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Microsoft Video 1 samples.  16-bit clips come from ffmpeg's msvideo1
# encoder (fourcc MSVC, rgb555); 8-bit clips from tools/video1_8bit_encoder.py,
# since ffmpeg has no 8-bit encoder.  All content is synthetic (lavfi).
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 320x240, 30 frames of testsrc: the moving parts are coded, the rest of each
# inter frame is skipped.
ff -f lavfi -i "testsrc=size=320x240:rate=10:duration=3" -c:v msvideo1 "$SAMPLES/cram-320x240.avi"

# 160x120, 20 frames of testsrc2.
ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=2" -c:v msvideo1 "$SAMPLES/cram-160x120.avi"

# 161x122: the encoder takes only multiples of 4, so the clip is coded at
# 164x124 and its headers then say 161x122.  Video 1 codes from the bottom
# up, so the picture is the coded one without its top 2 rows and its right
# 3 columns: the expected pictures are ffmpeg's decoding of the coded size,
# cropped so.
ff -f lavfi -i "testsrc2=size=164x124:rate=10:duration=2" -c:v msvideo1 "$work/coded.avi"
ff -i "$work/coded.avi" -fps_mode passthrough -vf "crop=161:122:0:2" -f rawvideo -pix_fmt bgr24 "$work/cropped.bgr"
gzip -9n <"$work/cropped.bgr" >"$SAMPLES/expected/cram-161x122.bgr.gz"
cp "$work/coded.avi" "$SAMPLES/cram-161x122.avi"
python3 -c 'import avi, sys; avi.set_frame_size(sys.argv[1], 161, 122)' "$SAMPLES/cram-161x122.avi"

# 8-bit, 160x120, 20 frames of testsrc2 quantised to a 256-entry palette:
# every block kind, every solid high byte, skips (long ones included, and
# ones past the end), zero code words inside the picture and end words.
python3 "$TOOLS/video1_8bit_encoder.py" "$SAMPLES/cram-8bit-160x120.avi" --size 160x120 --frames 20 \
    --source "testsrc2=size=160x120:rate=10"

# 8-bit, 128x96, 12 frames of testsrc with new colours for entries 0-215
# before frame 6.  Blocks that later frames skip keep the colours they were
# painted in; the expected pictures are the encoder's own model of that.
python3 "$TOOLS/video1_8bit_encoder.py" "$SAMPLES/cram-8bit-palette-change.avi" --size 128x96 --frames 12 \
    --source "testsrc=size=128x96:rate=10" --palette-change 6 \
    --expected "$SAMPLES/expected/cram-8bit-palette-change.bgr.gz"

# 8-bit, 96x64, 12 frames of testsrc2, fourcc MSVC, with a skip over no
# position at the start of every third frame; expected pictures from the
# encoder's model.
python3 "$TOOLS/video1_8bit_encoder.py" "$SAMPLES/cram-8bit-zero-skip.avi" --size 96x64 --frames 12 \
    --source "testsrc2=size=96x64:rate=10" --fourcc MSVC --zero-skips \
    --expected "$SAMPLES/expected/cram-8bit-zero-skip.bgr.gz"
