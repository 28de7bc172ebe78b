"""Minimal PNG writing and reading (8/16-bit grey, RGB, RGBA, non-interlaced), so that the
sample pictures and their reference decodes need nothing beyond Python and Debian's encoders."""
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, channels, depth, rows):
    """rows: a list of rows, each a flat list of samples (channels per pixel)."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for v in row:
            raw += struct.pack(">H", v) if depth == 16 else bytes([v])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)))
        f.write(_chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(_chunk(b"IEND", b""))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Returns (width, height, channels, depth, rows of samples)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert interlace == 0 and depth in (8, 16) and colour_type in (0, 2, 4, 6), path
        elif kind == b"IDAT":
            idat += body
    channels = {0: 1, 4: 2, 2: 3, 6: 4}[colour_type]
    bpp = channels * depth // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, _paeth(a, b, c)][ftype]) & 0xFF
        prev = line
        if depth == 16:
            rows.append([line[i] << 8 | line[i + 1] for i in range(0, stride, 2)])
        else:
            rows.append(list(line))
    return width, height, channels, depth, rows


def read_pam(path):
    """A PAM (P7) as dwebp writes it: returns (width, height, channels, 8, rows)."""
    data = open(path, "rb").read()
    header_end = data.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in data[:header_end].split(b"\n")[1:-2])
    width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
    channels = int(fields[b"DEPTH"])
    assert int(fields[b"MAXVAL"]) == 255
    body = data[header_end:]
    stride = width * channels
    return width, height, channels, 8, [list(body[y * stride:(y + 1) * stride]) for y in range(height)]


def to_rgba8(width, height, channels, depth, rows):
    """The corpus's reference form: 8-bit RGBA, grey copied into R, G and B, 16-bit samples
    reduced to their high byte, A = 255 where the picture has no alpha."""
    out = []
    for row in rows:
        samples = [v >> 8 for v in row] if depth == 16 else row
        line = []
        for x in range(width):
            px = samples[x * channels:(x + 1) * channels]
            if channels == 1:
                px = [px[0]] * 3 + [255]
            elif channels == 2:
                px = [px[0]] * 3 + [px[1]]
            elif channels == 3:
                px = px + [255]
            line += px
        out.append(line)
    return out
