# SPDX-License-Identifier: BSD-2-Clause
"""Small AVI writer and header patcher for making test samples.

write_avi() writes a one-stream video AVI: RIFF 'AVI ', hdrl (avih, strl with
strh and strf, the BITMAPINFOHEADER followed by its palette), movi with one
'00db' (uncompressed) or '00dc' chunk per frame and optional '00pc' palette
changes, and an idx1 index whose offsets are relative to 'movi'.

set_frame_size() rewrites the picture size in an existing AVI's avih, strh
and strf, for streams coded at a larger size than the one they show.
"""
import struct


def _chunk(fourcc, payload):
    data = fourcc.encode('ascii') + struct.pack('<I', len(payload)) + payload
    if len(payload) % 2:
        data += b'\0'
    return data


def _list(kind, payload):
    return _chunk('LIST', kind.encode('ascii') + payload)


def write_avi(path, width, height, fourcc, bit_count, compression, frames,
              palette=None, fps=10, palette_changes=None, key_frames=None,
              top_down=False):
    """frames: list of bytes (an empty one is a dropped frame).
    compression: 0 for uncompressed, 1 for RLE8, or a four-character code.
    palette: list of (red, green, blue) tuples, stored in the strf.
    palette_changes: {frame index: (first entry, [(r, g, b), ...])}, written
    as a '00pc' chunk just before that frame (a count of 256 is stored as 0).
    key_frames: set of frame indices flagged as key frames (default: all)."""
    palette_changes = palette_changes or {}
    if isinstance(compression, str):
        compression_value = struct.unpack('<I', compression.encode('ascii'))[0]
    else:
        compression_value = compression
    frame_tag = '00db' if compression_value == 0 else '00dc'
    palette = palette or []
    largest = max([len(f) for f in frames] + [0])

    avih = struct.pack('<IIIIIIIIII4I', 1000000 // fps, largest * fps, 0, 0x10,
                       len(frames), 0, 1, largest, width, height, 0, 0, 0, 0)
    strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'vids', fourcc.encode('ascii'), 0, 0, 0, 0,
                       1, fps, 0, len(frames), largest, 0xFFFFFFFF, 0, 0, 0, width, height)
    image_size = width * height * bit_count // 8 if compression_value == 0 else 0
    bih = struct.pack('<IiiHHIIiiII', 40, width, -height if top_down else height, 1, bit_count,
                      compression_value, image_size, 0, 0, len(palette), 0)
    strf = bih + b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in palette)
    hdrl = _list('hdrl', _chunk('avih', avih) + _list('strl', _chunk('strh', strh) + _chunk('strf', strf)))

    movi_body = b''
    index = b''
    for number, frame in enumerate(frames):
        if number in palette_changes:
            first, entries = palette_changes[number]
            payload = struct.pack('<BBH', first, len(entries) % 256, 0)
            payload += b''.join(struct.pack('BBBB', r, g, b, 0) for (r, g, b) in entries)
            index += struct.pack('<4sIII', b'00pc', 0, 4 + len(movi_body), len(payload))
            movi_body += _chunk('00pc', payload)
        key = key_frames is None or number in key_frames
        index += struct.pack('<4sIII', frame_tag.encode('ascii'), 0x10 if key else 0,
                             4 + len(movi_body), len(frame))
        movi_body += _chunk(frame_tag, frame)
    body = b'AVI ' + hdrl + _list('movi', movi_body) + _chunk('idx1', index)
    with open(path, 'wb') as out:
        out.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def _walk(data, start, end):
    """Yields (fourcc, payload offset, payload size, list kind or None)."""
    at = start
    while at + 8 <= end:
        fourcc = data[at:at + 4].decode('latin-1')
        size = struct.unpack_from('<I', data, at + 4)[0]
        kind = data[at + 8:at + 12].decode('latin-1') if fourcc in ('RIFF', 'LIST') else None
        yield fourcc, at + 8, size, kind
        at += 8 + size + (size & 1)


def set_frame_size(path, width, height):
    """Sets the picture size in avih, strh's frame rectangle and strf."""
    data = bytearray(open(path, 'rb').read())

    def visit(start, end):
        for fourcc, offset, size, kind in _walk(data, start, end):
            if kind is not None:
                visit(offset + 4, offset + size)
            elif fourcc == 'avih':
                struct.pack_into('<II', data, offset + 32, width, height)
            elif fourcc == 'strh' and data[offset:offset + 4] == b'vids':
                struct.pack_into('<hhhh', data, offset + 48, 0, 0, width, height)
            elif fourcc == 'strf':
                old_height = struct.unpack_from('<i', data, offset + 8)[0]
                struct.pack_into('<ii', data, offset + 4, width, -height if old_height < 0 else height)

    visit(0, len(data))
    open(path, 'wb').write(bytes(data))


def read_frames(path):
    """The payloads of the first video stream's frame chunks, in file order."""
    data = open(path, 'rb').read()
    frames = []

    def visit(start, end):
        for fourcc, offset, size, kind in _walk(data, start, min(end, len(data))):
            if kind is not None:
                visit(offset + 4, offset + size)
            elif fourcc[2:] in ('db', 'dc') and fourcc[:2] == '00':
                frames.append(data[offset:offset + size])

    visit(0, len(data))
    return frames
