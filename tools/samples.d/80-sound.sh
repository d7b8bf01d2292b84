#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Sound in every format ffmpeg writes into the two containers, about a
# second each beside a small uncompressed picture (8x8, 8 bits, 5 fps),
# into samples/audio/, for the decoded --wav and --avi: each one decodes to
# ffmpeg's own PCM byte for byte (tests/host/sound_cli_test.cpp).  All
# content is synthetic (lavfi sine tones).  Movies are rewritten by
# tools/quicktime.py into what ffmpeg does not write: 8-bit 'twos',
# QuickTime's own counting of sample frames (with a version 0 description
# for 'ima4'), 64-bit chunk offsets, and chunks laid out irregularly.
# MACE has no encoder; tests make its packets by hand.
set -euo pipefail
: "${SAMPLES:?}" "${TOOLS:?}"
out="$SAMPLES/audio"
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
picture="testsrc=size=8x8:rate=5:duration=1"
# NAME RATE CHANNELS SECONDS CODEC [OPTIONS...]
sound() {
    local name=$1 rate=$2 channels=$3 seconds=$4
    shift 4
    ff -f lavfi -i "$picture" -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds,volume=0.8" \
        -ac "$channels" -shortest -c:v rawvideo -pix_fmt pal8 -c:a "$@" "$out/$name"
}
qt() { python3 -c "import quicktime, sys; quicktime.$1" "${@:2}"; }

# AVI: the WAVE format tags of the time.
sound avi-pcm-u8.avi 8000 1 1 pcm_u8
sound avi-pcm-s16-stereo.avi 8000 2 1 pcm_s16le
sound avi-pcm-s24.avi 8000 1 0.6 pcm_s24le          # WAVE_FORMAT_EXTENSIBLE
sound avi-float.avi 8000 1 0.6 pcm_f32le            # WAVE_FORMAT_EXTENSIBLE of IEEE float
sound avi-ima-adpcm-stereo.avi 11025 2 1 adpcm_ima_wav
sound avi-ms-adpcm.avi 11025 1 1 adpcm_ms
sound avi-ms-adpcm-stereo.avi 11025 2 1 adpcm_ms
sound avi-ulaw.avi 8000 1 1 pcm_mulaw
sound avi-alaw.avi 8000 1 1 pcm_alaw
sound avi-gsm.avi 8000 1 1 libgsm_ms
sound avi-mp3.avi 22050 2 1 libmp3lame -b:a 32k
sound avi-mp2.avi 22050 1 1 mp2 -b:a 48k
sound avi-ac3.avi 11025 1 1 ac3 -b:a 32k

# QuickTime: the sound description formats.
sound qt-twos-16-stereo.mov 8000 2 1 pcm_s16be
sound qt-sowt-16.mov 8000 1 1 pcm_s16le
sound qt-sowt-8.mov 8000 1 1 pcm_s8
sound qt-twos-8.mov 8000 1 1 pcm_s8
qt 'rename_sound_format(sys.argv[1], b"sowt", b"twos")' "$out/qt-twos-8.mov"
sound qt-raw-8.mov 8000 1 1 pcm_u8
sound qt-in24.mov 8000 1 0.6 pcm_s24be
sound qt-in24-little.mov 8000 1 0.6 pcm_s24le       # 'enda' says little-endian
sound qt-in32.mov 8000 1 0.5 pcm_s32be
sound qt-fl32.mov 8000 1 0.5 pcm_f32be
sound qt-fl64.mov 8000 1 0.3 pcm_f64be
sound qt-ima4-stereo.mov 11025 2 1 adpcm_ima_qt
sound qt-ulaw.mov 8000 1 1 pcm_mulaw
sound qt-alaw.mov 8000 1 1 pcm_alaw
sound qt-mp3.mov 22050 2 1 libmp3lame -b:a 32k      # an edit skips the encoder's priming

# QuickTime: the layouts and the tables' two ways of counting.
sound qt-sowt-16-faststart.mov 8000 1 1 pcm_s16le -movflags +faststart
sound qt-twos-16-co64.mov 8000 1 1 pcm_s16be
qt 'wide_offsets(sys.argv[1])' "$out/qt-twos-16-co64.mov"
sound qt-sowt-16-irregular.mov 8000 1 1 pcm_s16le
qt 'interleave_irregularly(sys.argv[1])' "$out/qt-sowt-16-irregular.mov"
sound qt-twos-16-frames.mov 8000 2 1 pcm_s16be
qt 'count_sound_frames(sys.argv[1], 1)' "$out/qt-twos-16-frames.mov"
sound qt-ima4-frames.mov 11025 1 1 adpcm_ima_qt
qt 'count_sound_frames(sys.argv[1], 64, version0=True)' "$out/qt-ima4-frames.mov"

# Two sound tracks, for --audio-stream: 16-bit 'sowt' and 'ulaw' at another rate.
ff -f lavfi -i "$picture" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" \
    -f lavfi -i "sine=frequency=660:sample_rate=11025:duration=1" -map 0 -map 1 -map 2 -shortest \
    -c:v rawvideo -pix_fmt pal8 -c:a:0 pcm_s16le -c:a:1 pcm_mulaw "$out/qt-two-sound-tracks.mov"
