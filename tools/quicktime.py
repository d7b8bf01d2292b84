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


def video_stbl(moov):
    for trak in moov[1]:
        if trak[0] != b'trak':
            continue
        mdia = find(trak[1], b'mdia')
        hdlr = find(mdia[1], b'hdlr')
        if hdlr[1][8:12] == b'vide':
            return find(find(mdia[1], b'minf')[1], b'stbl')
    raise ValueError('no video track')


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
        stbl = video_stbl(find(atoms, b'moov'))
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
