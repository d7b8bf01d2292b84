#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Clips with sound, for the converter's outputs (--wav, --avi): the audio is
# copied, never decoded, so one clip has plain PCM and one a compressed
# format (IMA ADPCM, blocks of 1024 bytes).  All content is synthetic
# (lavfi); ffmpeg interleaves the audio chunks ('01wb') with the frames.
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }

# Cinepak 64x48, 10 frames at 10 fps; 16-bit PCM, 2 channels at 8000 Hz.
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=1" \
    -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" -ac 2 \
    -c:v cinepak -c:a pcm_s16le "$SAMPLES/cvid-pcm-64x48.avi"

# Video 1 (16-bit) 64x48, 10 frames; IMA ADPCM, 1 channel at 11025 Hz.
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=1" \
    -f lavfi -i "sine=frequency=300:sample_rate=11025:duration=1" \
    -c:v msvideo1 -c:a adpcm_ima_wav "$SAMPLES/cram-ima-adpcm-64x48.avi"
