#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Sega FILM files (.cpk) from ffmpeg's FILM writer (-f film_cpk): Cinepak
# video, whose frames it writes as FILM's own (2 zero bytes after the
# 10-byte frame header, a length field 8 below the frame's size in the
# sample table), and sound: PCM, signed 8-bit or big-endian 16-bit, each
# stereo chunk holding all its left samples and then all its right ones;
# or ADX.  All content is synthetic (lavfi).
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }

# 48x32, 4 frames at 10 a second, a key frame every 2; 0.4 s of stereo
# sound at 4000 Hz (two tones, so the channels differ).
film() {
    local codec=$1 out=$2
    ff -f lavfi -i "testsrc2=size=48x32:rate=10:duration=0.4" \
        -f lavfi -i "sine=frequency=440:sample_rate=4000:duration=0.4" \
        -f lavfi -i "sine=frequency=660:sample_rate=4000:duration=0.4" \
        -filter_complex "[1:a][2:a]join=inputs=2:channel_layout=stereo[a]" -map 0:v -map "[a]" \
        -c:v cinepak -g 2 -c:a "$codec" -f film_cpk "$SAMPLES/$out"
}
film pcm_s8_planar film-cvid-pcm8-48x32.cpk
film pcm_s16be_planar film-cvid-pcm16-48x32.cpk
film adpcm_adx film-cvid-adx-48x32.cpk
