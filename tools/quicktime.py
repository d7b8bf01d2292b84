# SPDX-License-Identifier: BSD-2-Clause
"""Rewrites QuickTime movies written by ffmpeg into the forms old writers
left, for making test samples.  Every rewrite keeps the media data where it
is, so the sample tables' chunk offsets stay true; the movie header (moov)
must come after the media data (mdat), as ffmpeg writes it by default.

compress_header(): the movie header as a compressed one, moov holding cmov
  (dcom 'zlib', then cmvd: the inflated size and the zlib data).
wide_offsets(): co64 (64-bit chunk offsets) for stco, and the media data's
  'wide' + 32-bit header turned into one 64-bit-size header of the same 16
  bytes.
standard_palette(): the first video sample description's colour table
  dropped and its id set to -1, asking for the standard table of depth 8,
  with every index of the media data remapped to the standard entry of the
  same colour (each colour of the table must be one of them).
standard_palette_id(): the same id -1 with the colour table dropped, and
  the media data left as it is (for compressed frames, whose indices are not
  bytes of their own): the frames then show in the standard colours.
set_depth(): the first video sample description's depth, e.g. 40 for a
  grey stream as QuickTime's own writers mark it.
rename_sound_format(): the sound sample description's format code replaced
  (8-bit 'sowt' as 'twos', the same signed bytes).
count_sound_frames(): the sound track's tables as QuickTime's own files
  count them: sample size 1 and a sample a sample frame, where ffmpeg gives
  the packet's size and a sample a packet; optionally the description
  brought back to version 0, which leaves a format's packet sizes its own.
interleave_irregularly(): the media data laid out again, the tracks' chunks
  of uneven lengths in an uneven order (several sound chunks together, then
  several video ones), the chunk tables made to match; the movie header
  follows the media data.
"""
import struct
import zlib

def _standard_colours():
    """QuickTime's standard 256 colours for depth 8, as (red, green, blue)."""
    cube = [0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00]
    ramp = [0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11]
    colours = [(r, g, b) for r in cube for g in cube for b in cube][:215]  # all but black
    colours += [(v, 0, 0) for v in ramp] + [(0, v, 0) for v in ramp] + [(0, 0, v) for v in ramp]
    colours += [(v, v, v) for v in ramp] + [(0, 0, 0)]
    return colours


STANDARD_COLOURS = _standard_colours()

# The atoms that hold other atoms on the way to the sample tables.
CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'edts', b'dinf'}


def parse(data, start=0, end=None):
    """A list of [type, payload] where payload is bytes, or a list for a container."""
    end = len(data) if end is None else end
    atoms = []
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack_from('>I4s', data, at)
        header = 8
        if size == 1:
            size = struct.unpack_from('>Q', data, at + 8)[0]
            header = 16
        elif size == 0:
            size = end - at
        body = (at + header, at + size)
        if kind in CONTAINERS:
            atoms.append([kind, parse(data, *body)])
        else:
            atoms.append([kind, data[body[0]:body[1]]])
        at += size
    return atoms


def serialize(atoms):
    """Atoms back to bytes; an atom [type, payload, True] gets a 64-bit size."""
    out = b''
    for atom in atoms:
        kind, payload = atom[0], atom[1]
        body = serialize(payload) if isinstance(payload, list) else payload
        if len(atom) > 2 and atom[2]:
            out += struct.pack('>I4sQ', 1, kind, 16 + len(body)) + body
        else:
            out += struct.pack('>I4s', 8 + len(body), kind) + body
    return out


def media_start(atoms):
    """Where the media data's payload begins in the serialized atoms."""
    at = 0
    for atom in atoms:
        size = len(serialize([atom]))
        if atom[0] == b'mdat':
            return at + (16 if len(atom) > 2 and atom[2] else 8)
        at += size
    raise ValueError('no media data')


def find(atoms, kind):
    return next(atom for atom in atoms if atom[0] == kind)


def track_stbls(moov, handler=None):
    """The sample tables of every track, or of those of one media handler."""
    found = []
    for trak in moov[1]:
        if trak[0] != b'trak':
            continue
        mdia = find(trak[1], b'mdia')
        hdlr = find(mdia[1], b'hdlr')
        if handler is None or hdlr[1][8:12] == handler:
            found.append(find(find(mdia[1], b'minf')[1], b'stbl'))
    return found


def video_stbl(moov):
    stbls = track_stbls(moov, b'vide')
    if not stbls:
        raise ValueError('no video track')
    return stbls[0]


def sound_stbl(moov):
    stbls = track_stbls(moov, b'soun')
    if not stbls:
        raise ValueError('no sound track')
    return stbls[0]


def _rewrite(path, change):
    data = open(path, 'rb').read()
    atoms = parse(data)
    kinds = [atom[0] for atom in atoms]
    if kinds.index(b'moov') < kinds.index(b'mdat'):
        raise ValueError(path + ': the movie header comes before the media data')
    before = media_start(atoms)
    change(atoms)
    if media_start(atoms) != before:
        raise ValueError(path + ': the media data would move')
    with open(path, 'wb') as out:
        out.write(serialize(atoms))


def compress_header(path):
    def change(atoms):
        moov = find(atoms, b'moov')
        plain = serialize([moov])
        cmvd = struct.pack('>I', len(plain)) + zlib.compress(plain, 9)
        moov[1] = [[b'cmov', [[b'dcom', b'zlib'], [b'cmvd', cmvd]]]]
    CONTAINERS.add(b'cmov')
    try:
        _rewrite(path, change)
    finally:
        CONTAINERS.discard(b'cmov')


def wide_offsets(path):
    def change(atoms):
        for stbl in track_stbls(find(atoms, b'moov')):
            for atom in stbl[1]:
                if atom[0] == b'stco':
                    body = atom[1]
                    count = struct.unpack_from('>I', body, 4)[0]
                    offsets = struct.unpack_from('>%dI' % count, body, 8)
                    atom[0] = b'co64'
                    atom[1] = body[:8] + struct.pack('>%dQ' % count, *offsets)
        # 'wide' reserves the 8 bytes that a 64-bit media header needs.
        index = [atom[0] for atom in atoms].index(b'mdat')
        if index == 0 or atoms[index - 1][0] != b'wide' or atoms[index - 1][1] != b'':
            raise ValueError(path + ': no empty wide atom before the media data')
        atoms[index - 1:index + 1] = [[b'mdat', atoms[index][1], True]]
    _rewrite(path, change)


def standard_palette(path):
    def change(atoms):
        stbl = video_stbl(find(atoms, b'moov'))
        stsd = find(stbl[1], b'stsd')
        body = stsd[1]
        entry_size = struct.unpack_from('>I', body, 8)[0]
        entry = body[8:8 + entry_size]
        depth, table_id = struct.unpack_from('>Hh', entry, 82)
        if depth != 8 or table_id != 0:
            raise ValueError(path + ': the sample description has no colour table of depth 8')
        last = struct.unpack_from('>H', entry, 86 + 6)[0]
        table_end = 86 + 8 + 8 * (last + 1)
        # Each entry: a 16-bit value, then 16-bit red, green and blue.
        remap = list(range(256))
        for i in range(last + 1):
            at = 86 + 8 + 8 * i
            colour = tuple(entry[at + 2:at + 8:2])
            if colour not in STANDARD_COLOURS:
                raise ValueError(path + ': colour %d of the table is not a standard one' % i)
            remap[i] = STANDARD_COLOURS.index(colour)
        entry = entry[:84] + struct.pack('>h', -1) + entry[table_end:]
        entry = struct.pack('>I', len(entry)) + entry[4:]
        stsd[1] = body[:8] + entry + body[8 + entry_size:]
        # The media data holds only the frames, pad bytes included.
        media = find(atoms, b'mdat')
        media[1] = bytes(remap[index] for index in media[1])
    _rewrite(path, change)


def _first_video_description(atoms):
    """The stsd atom of the video track, its body, and its first entry's size."""
    stbl = video_stbl(find(atoms, b'moov'))
    stsd = find(stbl[1], b'stsd')
    return stsd, stsd[1], struct.unpack_from('>I', stsd[1], 8)[0]


def standard_palette_id(path):
    def change(atoms):
        stsd, body, entry_size = _first_video_description(atoms)
        entry = body[8:8 + entry_size]
        depth, table_id = struct.unpack_from('>Hh', entry, 82)
        if depth != 8 or table_id != 0:
            raise ValueError(path + ': the sample description has no colour table of depth 8')
        last = struct.unpack_from('>H', entry, 86 + 6)[0]
        entry = entry[:84] + struct.pack('>h', -1) + entry[86 + 8 + 8 * (last + 1):]
        entry = struct.pack('>I', len(entry)) + entry[4:]
        stsd[1] = body[:8] + entry + body[8 + entry_size:]
    _rewrite(path, change)


def set_depth(path, depth):
    def change(atoms):
        stsd, body, _entry_size = _first_video_description(atoms)
        stsd[1] = body[:8 + 82] + struct.pack('>H', depth) + body[8 + 84:]
    _rewrite(path, change)


def rename_sound_format(path, old, new):
    def change(atoms):
        stsd = find(sound_stbl(find(atoms, b'moov'))[1], b'stsd')
        if stsd[1][12:16] != old:
            raise ValueError(path + ': the sound format is not ' + old.decode('latin1'))
        stsd[1] = stsd[1][:12] + new + stsd[1][16:]
    _rewrite(path, change)


def _table(stbl, kind):
    return next((atom for atom in stbl[1] if atom[0] == kind), None)


def count_sound_frames(path, frames_per_packet, version0=False):
    def change(atoms):
        stbl = sound_stbl(find(atoms, b'moov'))
        stsz = _table(stbl, b'stsz')
        size, count = struct.unpack_from('>II', stsz[1], 4)
        if size == 0:
            raise ValueError(path + ': the sound track has a table of sample sizes')
        stsz[1] = stsz[1][:4] + struct.pack('>II', 1, count * frames_per_packet)
        stsc = _table(stbl, b'stsc')
        runs = struct.unpack_from('>I', stsc[1], 4)[0]
        entries = [list(struct.unpack_from('>III', stsc[1], 8 + 12 * i)) for i in range(runs)]
        stsc[1] = stsc[1][:8] + b''.join(struct.pack('>III', first, samples * frames_per_packet, description)
                                         for first, samples, description in entries)
        stts = _table(stbl, b'stts')
        runs = struct.unpack_from('>I', stts[1], 4)[0]
        timing = [struct.unpack_from('>II', stts[1], 8 + 8 * i) for i in range(runs)]
        if any(duration % frames_per_packet for _, duration in timing):
            raise ValueError(path + ': a sample lasts a part of a frame')
        stts[1] = stts[1][:8] + b''.join(struct.pack('>II', samples * frames_per_packet, duration // frames_per_packet)
                                         for samples, duration in timing)
        if version0:
            stsd = _table(stbl, b'stsd')
            entry_size = struct.unpack_from('>I', stsd[1], 8)[0]
            entry = stsd[1][8:8 + entry_size]
            if struct.unpack_from('>H', entry, 16)[0] != 1:
                raise ValueError(path + ': the sound description is not version 1')
            # Version 1's four fields at 36-51 go.
            entry = entry[:16] + struct.pack('>H', 0) + entry[18:36] + entry[52:]
            stsd[1] = stsd[1][:8] + struct.pack('>I', len(entry)) + entry[4:] + stsd[1][8 + entry_size:]
    _rewrite(path, change)


def _samples(stbl, data):
    """Each sample's bytes, in order."""
    size, count = struct.unpack_from('>II', _table(stbl, b'stsz')[1], 4)
    sizes = [size] * count if size else list(struct.unpack_from('>%dI' % count, _table(stbl, b'stsz')[1], 12))
    stco = _table(stbl, b'stco')
    chunks = struct.unpack_from('>%dI' % struct.unpack_from('>I', stco[1], 4)[0], stco[1], 8)
    stsc = _table(stbl, b'stsc')
    runs = [struct.unpack_from('>III', stsc[1], 8 + 12 * i) for i in range(struct.unpack_from('>I', stsc[1], 4)[0])]
    samples = []
    for number, offset in enumerate(chunks, 1):
        per_chunk = [run[1] for run in runs if run[0] <= number][-1]
        for _ in range(per_chunk):
            if len(samples) == count:
                break
            samples.append(data[offset:offset + sizes[len(samples)]])
            offset += sizes[len(samples) - 1]
    return samples


def _set_chunks(stbl, chunks):
    """stsc and stco for chunks of (offset, samples)."""
    runs = []
    for number, (_, samples) in enumerate(chunks, 1):
        if not runs or runs[-1][1] != samples:
            runs.append((number, samples))
    stsc = _table(stbl, b'stsc')
    stsc[1] = stsc[1][:4] + struct.pack('>I', len(runs)) + b''.join(struct.pack('>III', n, k, 1) for n, k in runs)
    stco = _table(stbl, b'stco')
    stco[1] = stco[1][:4] + struct.pack('>I', len(chunks)) + b''.join(struct.pack('>I', o) for o, _ in chunks)


def interleave_irregularly(path):
    data = open(path, 'rb').read()
    atoms = parse(data)
    moov = find(atoms, b'moov')
    stbls = {b'vide': video_stbl(moov), b'soun': sound_stbl(moov)}
    left = {kind: _samples(stbl, data) for kind, stbl in stbls.items()}
    # Chunk lengths in samples (sample frames of the sound), and the order
    # of the tracks' chunks, each taken round and round.
    lengths = {b'soun': [300, 1, 2048, 57, 900, 13], b'vide': [1, 3, 2]}
    order = [b'soun', b'soun', b'vide', b'soun', b'vide', b'vide', b'vide', b'soun', b'soun', b'soun', b'vide']
    head = [atom for atom in atoms if atom[0] in (b'ftyp', b'wide')]
    media_at = len(serialize(head)) + 8
    media = b''
    chunks = {b'vide': [], b'soun': []}
    turn = 0
    while left[b'vide'] or left[b'soun']:
        kind = order[turn % len(order)]
        turn += 1
        if not left[kind]:
            continue
        length = lengths[kind][len(chunks[kind]) % len(lengths[kind])]
        taken, left[kind] = left[kind][:length], left[kind][length:]
        chunks[kind].append((media_at + len(media), len(taken)))
        media += b''.join(taken)
    for kind, stbl in stbls.items():
        _set_chunks(stbl, chunks[kind])
    with open(path, 'wb') as out:
        out.write(serialize(head + [[b'mdat', media], moov]))
