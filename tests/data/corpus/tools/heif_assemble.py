"""Builds HEIF files that heif-enc (libheif 1.15) cannot write itself: a picture stored as a
grid of tiles, as phone cameras store their photos, and a rotation (irot) on the displayed
image. The tiles are coded by heif-enc; this only moves their coded bytes and properties into
a new file, box by box."""
import os
import struct


def _boxes(data, start=0, end=None):
    end = len(data) if end is None else end
    pos = start
    while pos < end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, pos, pos + size
        pos += size


def _child(data, start, end, kind, full=False):
    for k, s, e in _boxes(data, start, end):
        if k == kind:
            return s + 8 + (4 if full else 0), e
    raise KeyError(kind)


def _box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def _full(kind, version, flags, payload):
    return _box(kind, struct.pack(">I", version << 24 | flags) + payload)


def read_single_image(path):
    """The coded data and the properties of the HEVC image of a file with
    one picture, as heif-enc writes it: (bytes, [property boxes]). heif-enc may wrap that
    image in a grid of one tile; the wrapper is left behind."""
    data = open(path, "rb").read()
    ms, me = _child(data, 0, len(data), b"meta", full=True)
    ls, le = _child(data, ms, me, b"iloc", full=True)
    version = data[ls - 4]
    sizes = data[ls] << 8 | data[ls + 1]
    assert version in (0, 1) and sizes & 0xFF0F == 0x4400, "iloc layout not handled"
    base_size = sizes >> 4 & 0xF
    (count,) = struct.unpack(">H", data[ls + 2:ls + 4])
    pos = ls + 4
    extents = {}
    for _ in range(count):
        (item,) = struct.unpack(">H", data[pos:pos + 2])
        pos += 2 + (2 if version == 1 else 0) + 2  # construction method, data reference index
        base = int.from_bytes(data[pos:pos + base_size], "big")
        pos += base_size
        (n,) = struct.unpack(">H", data[pos:pos + 2])
        pos += 2
        extents[item] = []
        for _ in range(n):
            offset, length = struct.unpack(">II", data[pos:pos + 8])
            extents[item].append((base + offset, length))
            pos += 8
    rs, re_ = _child(data, ms, me, b"iprp")
    cs, ce = _child(data, rs, re_, b"ipco")
    props = [data[s:e] for _, s, e in _boxes(data, cs, ce)]
    as_, ae = _child(data, rs, re_, b"ipma", full=True)
    flags = int.from_bytes(data[as_ - 3:as_], "big")
    (entries,) = struct.unpack(">I", data[as_:as_ + 4])
    pos = as_ + 4
    for _ in range(entries):
        (item,) = struct.unpack(">H", data[pos:pos + 2])
        n = data[pos + 2]
        pos += 3
        wide = flags & 1
        indices = []
        for _ in range(n):
            v = int.from_bytes(data[pos:pos + (2 if wide else 1)], "big")
            pos += 2 if wide else 1
            indices.append(v & (0x7FFF if wide else 0x7F))
        chosen = [props[i - 1] for i in indices]
        if any(p[4:8] == b"hvcC" for p in chosen):
            return b"".join(data[o:o + n] for o, n in extents[item]), chosen
    raise KeyError("no HEVC image")


def _ispe(width, height):
    return _full(b"ispe", 0, 0, struct.pack(">II", width, height))


def write_heic(path, tiles, columns, rows, output_size, rotation=0):
    """tiles: (coded bytes, property boxes) per tile, row by row, all of one size; the grid
    crops them to output_size. rotation: quarter turns anticlockwise (irot) of the grid."""
    grid = True
    props = []

    def prop(box):
        if box not in props:
            props.append(box)
        return props.index(box) + 1

    tile_ids = list(range(1, len(tiles) + 1))
    shown = len(tiles) + 1 if grid else 1
    assoc = {}
    for item, (_, boxes) in zip(tile_ids, tiles):
        assoc[item] = [(prop(b), b[4:8] != b"ispe") for b in boxes]
    if grid:
        assoc[shown] = [(prop(_ispe(*output_size)), False)]
    if rotation:
        assoc[shown].append((prop(_box(b"irot", bytes([rotation & 3]))), True))

    payloads = [coded for coded, _ in tiles]
    if grid:
        payloads.append(struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, *output_size))
    items = tile_ids + ([shown] if grid else [])

    def meta_box(mdat_start):
        infe = b"".join(
            _full(b"infe", 2, 1 if grid and i != shown else 0,
                  struct.pack(">HH4s", i, 0, b"grid" if grid and i == shown else b"hvc1") + b"\0")
            for i in items)
        iinf = _full(b"iinf", 0, 0, struct.pack(">H", len(items)) + infe)
        iref = b""
        if grid:
            iref = _full(b"iref", 0, 0, _box(b"dimg", struct.pack(">HH", shown, len(tile_ids)) +
                                             b"".join(struct.pack(">H", t) for t in tile_ids)))
        offset, locs = mdat_start + 8, b""
        for i, payload in zip(items, payloads):
            locs += struct.pack(">HHHII", i, 0, 1, offset, len(payload))
            offset += len(payload)
        iloc = _full(b"iloc", 0, 0, struct.pack(">BBH", 0x44, 0x00, len(items)) + locs)
        ipma = b""
        for i in items:
            ipma += struct.pack(">HB", i, len(assoc[i]))
            ipma += bytes((0x80 if essential else 0) | index for index, essential in assoc[i])
        iprp = _box(b"iprp", _box(b"ipco", b"".join(props)) +
                    _full(b"ipma", 0, 0, struct.pack(">I", len(items)) + ipma))
        hdlr = _full(b"hdlr", 0, 0, struct.pack(">I4s12s", 0, b"pict", b"") + b"\0")
        pitm = _full(b"pitm", 0, 0, struct.pack(">H", shown))
        return _full(b"meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp)

    ftyp = _box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heicmiaf")
    meta = meta_box(0)
    meta = meta_box(len(ftyp) + len(meta))  # the same size, now with the true offsets
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(ftyp + meta + _box(b"mdat", b"".join(payloads)))
