#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Cinepak samples from ffmpeg's cinepak encoder (fourcc cvid).  All content
# is synthetic (lavfi).  Key frames carry frame flag bit 0 clear (strips
# inherit codebooks from the strip above), inter frames set it and use the
# coded-or-left vector chunk.
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 320x240, 20 frames of testsrc2, a key frame every 10; 3 or 4 strips a
# frame, the count changing from frame to frame.  Colour: its expected
# pictures are our own decoding, frozen once measured against the source.
ff -f lavfi -i "testsrc2=size=320x240:rate=10:duration=2" \
    -c:v cinepak -min_strips 3 -max_strips 4 -g 10 "$SAMPLES/cvid-320x240.avi"

# 162x118: the encoder takes only multiples of 4, so the clip is coded at
# 164x120 and its headers then say 162x118.  Cinepak codes from the top
# down, so the picture is the coded one without its right 2 columns and
# bottom 2 rows.  The content is grey, fed to the encoder as rgb24, so that
# every codebook entry has zero chroma bytes and our pictures relate to
# ffmpeg's exactly (blue +1, green -1, red +1, as for the grey clip below):
# the expected pictures are ffmpeg's decoding of the coded size, cropped to
# the top-left, with that offset applied.
ff -f lavfi -i "testsrc=size=164x120:rate=10:duration=1.2,format=gray,format=rgb24" \
    -c:v cinepak -pix_fmt rgb24 -min_strips 2 -max_strips 3 -g 6 "$work/coded.avi"
ff -i "$work/coded.avi" -fps_mode passthrough \
    -vf "crop=162:118:0:0,format=bgr24,lutrgb=r='clip(val+1,0,255)':g='clip(val-1,0,255)':b='clip(val+1,0,255)'" \
    -f rawvideo -pix_fmt bgr24 "$work/cropped.bgr"
gzip -9n <"$work/cropped.bgr" >"$SAMPLES/expected/cvid-162x118.bgr.gz"
cp "$work/coded.avi" "$SAMPLES/cvid-162x118.avi"
python3 -c 'import avi, sys; avi.set_frame_size(sys.argv[1], 162, 118)' "$SAMPLES/cvid-162x118.avi"

# 640x480 under strong temporal noise, one strip a frame: every strip and
# vector chunk is above 64 KiB (about 80,000 bytes), so their 24-bit sizes
# have a high byte of 1.  A colour clip of 3 frames (a key frame and two
# inter frames), whose expected pictures are our own decoding, frozen once
# measured against the source (tools/cvid-check); and a grey one of 4
# frames that is checked against ffmpeg exactly (see the grey clip below).
ff -f lavfi -i "testsrc2=size=640x480:rate=10:duration=0.3,noise=alls=60:allf=t" \
    -c:v cinepak -max_strips 1 -g 3 "$SAMPLES/cvid-640x480-noise.avi"
ff -f lavfi -i "testsrc2=size=640x480:rate=10:duration=0.4,noise=alls=60:allf=t,format=gray,format=rgb24" \
    -c:v cinepak -pix_fmt rgb24 -max_strips 1 -g 2 "$SAMPLES/cvid-grey-640x480-noise.avi"

# 160x120, 12 frames of grey content fed to the encoder as rgb24, so that it
# writes colour codebooks whose chroma bytes are all 0 (not grey codebooks).
ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=1.2,format=gray,format=rgb24" \
    -c:v cinepak -pix_fmt rgb24 -min_strips 2 -max_strips 3 -g 6 "$SAMPLES/cvid-grey-160x120.avi"

# 64x48, 6 frames coded as a gray stream: the encoder loads every codebook
# with the grey chunks (0x24 to 0x27, 4-byte entries without chroma).  The
# stream's conversion loads them as ffmpeg does; the system's passes them
# over, as the platform's decoder does, so every block paints black: its
# expected pictures are all zero.
ff -f lavfi -i "testsrc2=size=64x48:rate=10:duration=0.6" \
    -c:v cinepak -pix_fmt gray -g 3 "$SAMPLES/cvid-grey-chunks-64x48.avi"
head -c $((64 * 48 * 3 * 6)) /dev/zero | gzip -9n >"$SAMPLES/expected/cvid-grey-chunks-64x48.bgr.gz"

# 320x240 SMPTE colour bars scrolling sideways, 12 frames with a key frame
# every 6: saturated colours, where the two conversions part most.  Checked
# against ffmpeg in the stream conversion.
ff -f lavfi -i "smptebars=size=320x240:rate=10:duration=1.2,scroll=horizontal=0.05" \
    -c:v cinepak -min_strips 2 -max_strips 3 -g 6 "$SAMPLES/cvid-bars-320x240.avi"

# The expected pictures of the colour clips: our decoding through the
# module, when a build is there (BUILD, default build/).
decoder="${BUILD:-$SAMPLES/../build}/tests/cvid/cvid_raw_decode"
if [ -x "$decoder" ]; then
    for clip in cvid-320x240:320:240 cvid-640x480-noise:640:480; do
        IFS=: read -r name width height <<<"$clip"
        python3 -c 'import avi, struct, sys
sys.stdout.buffer.write(b"".join(struct.pack("<I", len(f)) + f for f in avi.read_frames(sys.argv[1])))' \
            "$SAMPLES/$name.avi" | "$decoder" "$width" "$height" | gzip -9n >"$SAMPLES/expected/$name.bgr.gz"
    done
else
    echo "20-cvid.sh: no $decoder; expected pictures of the colour clips not made" >&2
fi
