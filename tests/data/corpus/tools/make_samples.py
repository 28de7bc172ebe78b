#!/usr/bin/env python3
"""Makes the HEIF, AVIF, WebP and JPEG XL samples of the corpus and their reference decodes.

The source pictures are drawn here from scratch (gradients and marks that show which way is
up); the samples are written by Debian's encoders (heif-enc from libheif-examples, cwebp,
img2webp and webpmux from webp, cjxl from libjxl-tools) and decoded for reference by Debian's
decoders (heif-convert, dwebp, djxl), never by Tilora. Run from anywhere:

    tests/data/corpus/tools/make_samples.py

It prints the MANIFEST.tsv and ref/REF.tsv lines of the samples it made. Lossy encoders are
deterministic for the same version, but another version may give other bytes: the samples in
the repository are the ones the tests know, not something to regenerate casually."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from pngio import read_pam, read_png, to_rgba8, write_png  # noqa: E402
from heif_assemble import read_single_image, write_heic  # noqa: E402

W, H = 64, 48


def pattern(x, y, frame=0):
    """An RGB colour: gradients, a black mark at the top left and a white bar at the bottom
    right, so that a turned or mirrored decode is plain to see."""
    if x < 8 and y < 8:
        return [0, 0, 0]
    if x >= W - 16 and y >= H - 6:
        return [255, 255, 255]
    r, g, b = min(255, x * 4), min(255, y * 5), 128
    if frame == 1:
        r, g, b = 255 - r, 255 - g, 64
    elif frame == 2:
        r, g, b = g, b, r
    return [r, g, b]


def alpha(x, y):
    if x >= W - 8 and y < 8:
        return 0  # fully transparent corner
    return 255 if x < W // 2 else 255 - (x - W // 2) * 7


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def rotate_cw(width, height, rows):
    """RGBA rows turned a quarter clockwise (EXIF orientation 6)."""
    return height, width, [[v for y in range(height - 1, -1, -1) for v in rows[y][4 * x:4 * x + 4]]
                           for x in range(width)]


def save_reference(sample, width, height, rows):
    path = os.path.join(CORPUS, "ref", sample + ".png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_png(path, width, height, 4, 8, rows)


def main():
    tmp = tempfile.mkdtemp()
    src = lambda name: os.path.join(tmp, name)  # noqa: E731
    write_png(src("pattern.png"), W, H, 3, 8, [sum((pattern(x, y) for x in range(W)), []) for y in range(H)])
    write_png(src("pattern_alpha.png"), W, H, 4, 8,
              [sum((pattern(x, y) + [alpha(x, y)] for x in range(W)), []) for y in range(H)])
    write_png(src("pattern16.png"), W, H, 3, 16,
              [sum(([v * 256 + (x * 37 + y * 11) % 256 for v in pattern(x, y)] for x in range(W)), [])
               for y in range(H)])
    for f in range(3):
        write_png(src("frame%d.png" % f), W, H, 3, 8,
                  [sum((pattern(x, y, f) for x in range(W)), []) for y in range(H)])
    exif6 = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
    open(src("orientation6.exif"), "wb").write(exif6)
    png = open(src("pattern.png"), "rb").read()
    exif_chunk = struct.pack(">I", len(exif6)) + b"eXIf" + exif6
    import zlib
    exif_chunk += struct.pack(">I", zlib.crc32(exif_chunk[4:]) & 0xFFFFFFFF)
    open(src("pattern_exif6.png"), "wb").write(png[:33] + exif_chunk + png[33:])

    heif = "libheif-examples " + version("libheif-examples")
    webp = "webp " + version("webp")
    jxl = "libjxl-tools " + version("libjxl-tools")
    samples = []  # (file, command, variant, tolerance, tools, notes)

    def heif_sample(name, args, source, variant, tolerance, notes=""):
        out = os.path.join(CORPUS, name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        run("heif-enc", *args, src(source), "-o", out)
        samples.append((name, "heif-enc %s %s (%s)" % (" ".join(args), source, heif), variant,
                        tolerance, "heif-convert (libheif)", notes))

    heif_sample("heic/pattern_q60.heic", ["-q", "60"], "pattern.png", "HEVC, 8-bit 4:2:0, opaque", 2,
                "lossy: the YCbCr to RGB conversion is the decoder's choice")
    heif_sample("heic/pattern_alpha_q60.heic", ["-q", "60"], "pattern_alpha.png",
                "HEVC, 8-bit, alpha as an auxiliary image", 2,
                "lossy: the YCbCr to RGB conversion is the decoder's choice")
    heif_sample("heic/pattern16_10bit.heic", ["-q", "80", "-b", "10"], "pattern16.png",
                "HEVC Main 10 (HDR depth) from a 16-bit picture", 2,
                "10-bit samples; heif-convert writes 16 bits, the reference keeps the high byte")
    heif_sample("avif/pattern_q60.avif", ["-A", "-q", "60"], "pattern.png", "AV1, 8-bit, opaque", 2,
                "lossy: the YCbCr to RGB conversion is the decoder's choice")
    heif_sample("avif/pattern_alpha_q60.avif", ["-A", "-q", "60"], "pattern_alpha.png",
                "AV1, 8-bit, alpha as an auxiliary image", 2,
                "lossy: the YCbCr to RGB conversion is the decoder's choice")
    # aom 3.6 stops on an assertion for 10-bit 4:2:0 and 4:4:4 here; 4:2:2 encodes.
    heif_sample("avif/pattern16_10bit.avif", ["-A", "-q", "80", "-b", "10", "-p", "chroma=422"],
                "pattern16.png", "AV1, 10-bit 4:2:2 (HDR depth) from a 16-bit picture", 2,
                "10-bit samples; heif-convert writes 16 bits, the reference keeps the high byte")

    # A phone's photo: tiles in a grid, the picture (128x96, the pattern at twice its size)
    # cropped from the 2 x 2 tiles of 64x64, turned a quarter clockwise for display (irot 3).
    # heif-enc codes each tile.
    tiles = []
    for row in range(2):
        for col in range(2):
            tile = "tile%d%d.png" % (row, col)
            write_png(src(tile), 64, 64, 3, 8,
                      [sum((pattern((col * 64 + x) // 2, (row * 64 + y) // 2) if row * 64 + y < 96
                            else [90, 90, 90] for x in range(64)), []) for y in range(64)])
            run("heif-enc", "-q", "60", src(tile), "-o", src(tile + ".heic"))
            tiles.append(read_single_image(src(tile + ".heic")))
    name = "heic/grid_2x2_irot270_phone.heic"
    write_heic(os.path.join(CORPUS, name), tiles, 2, 2, (128, 96), rotation=3)
    samples.append((name, "heif-enc -q 60 per 64x64 tile of pattern.png at twice its size (%s), tiles "
                    "put in a 2x2 grid with irot by tools/heif_assemble.py" % heif,
                    "grid of 4 HEVC tiles (128x128 cropped to 128x96) turned a quarter clockwise for display",
                    2, "heif-convert (libheif)", "shown upright: 96x128; lossy, as the other HEVC samples"))
    # heif-enc codes a 64x48 picture as one 64x64 tile that a grid crops; irot 1 is added to it.
    run("heif-enc", "-q", "60", src("pattern.png"), "-o", src("single.heic"))
    name = "heif/pattern_irot90.heif"
    write_heic(os.path.join(CORPUS, name), [read_single_image(src("single.heic"))], 1, 1, (W, H),
               rotation=1)
    samples.append((name, "heif-enc -q 60 pattern.png (%s), irot 1 added by tools/heif_assemble.py" % heif,
                    "one HEVC tile cropped to 64x48 and turned a quarter anticlockwise for display (irot 1)", 2,
                    "heif-convert (libheif)", "shown as 48x64; lossy, as the other HEVC samples"))

    def webp_sample(name, tool, args, variant, tolerance, notes=""):
        out = os.path.join(CORPUS, name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        run(tool, *[src(a) if a.endswith((".png", ".exif", ".webp")) and not a.startswith("-") else a
                    for a in args], "-o", out)
        samples.append((name, "%s %s (%s)" % (tool, " ".join(args), webp), variant, tolerance,
                        "dwebp -pam (libwebp)", notes))

    webp_sample("webp/pattern_lossy_q75.webp", "cwebp", ["-q", "75", "pattern.png"], "lossy (VP8), opaque", 0)
    webp_sample("webp/pattern_alpha_lossy_q75.webp", "cwebp", ["-q", "75", "-exact", "pattern_alpha.png"],
                "lossy (VP8) with a lossless alpha plane (VP8X + ALPH)", 0)
    webp_sample("webp/pattern_alpha_lossless.webp", "cwebp", ["-lossless", "-exact", "pattern_alpha.png"],
                "lossless (VP8L) with alpha", 0)
    webp_sample("webp/animated_3_frames.webp", "img2webp", ["-lossless", "-d", "200", "frame0.png",
                                                            "frame1.png", "frame2.png"],
                "animation of 3 lossless frames: the first is the picture", 0,
                "first frame: webpmux -get frame 1, then dwebp -pam")
    run("cwebp", "-lossless", src("pattern.png"), "-o", src("plain.webp"))
    webp_sample("webp/exif_orientation6.webp", "webpmux",
                ["-set", "exif", "orientation6.exif", "plain.webp"],
                "lossless, with an EXIF chunk saying orientation 6 (turn a quarter clockwise)", 0,
                "from cwebp -lossless pattern.png; dwebp ignores EXIF, so the reference is its "
                "decode turned a quarter clockwise")

    def jxl_sample(name, args, source, variant, tolerance, notes=""):
        out = os.path.join(CORPUS, name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        run("cjxl", src(source), out, *args)
        samples.append((name, "cjxl %s %s (%s)" % (source, " ".join(args), jxl), variant, tolerance,
                        "djxl (libjxl)", notes))

    jxl_sample("jxl/pattern_d1.jxl", ["-d", "1"], "pattern.png", "lossy (VarDCT), opaque", 1,
               "lossy: djxl and an 8-bit request may round differently")
    jxl_sample("jxl/pattern_alpha_lossless.jxl", ["-d", "0"], "pattern_alpha.png", "lossless (modular) with alpha", 0)
    jxl_sample("jxl/pattern16_lossless.jxl", ["-d", "0"], "pattern16.png", "lossless, 16 bits a sample", 1,
               "16-bit samples: the reference keeps the high byte, Tilora rounds to 8 bits")
    jxl_sample("jxl/exif_orientation6.jxl", ["-d", "1"], "pattern_exif6.png",
               "lossy, orientation 6 in the codestream header (cjxl takes it from the PNG's eXIf)", 1,
               "shown as 48x64; lossy: djxl and an 8-bit request may round differently")

    manifest, refs = [], []
    for name, command, variant, tolerance, tools, notes in samples:
        path = os.path.join(CORPUS, name)
        ext = name.split(".")[-1]
        if ext in ("heic", "heif", "avif"):
            run("heif-convert", path, src("ref.png"))
            decoded = read_png(src("ref.png"))
        elif ext == "webp":
            source = path
            if "animated" in name:
                run("webpmux", "-get", "frame", "1", path, "-o", src("frame.webp"))
                source = src("frame.webp")
            run("dwebp", source, "-pam", "-o", src("ref.pam"))
            decoded = read_pam(src("ref.pam"))
        else:
            run("djxl", path, src("ref.png"))
            decoded = read_png(src("ref.png"))
        width, height, rows = decoded[0], decoded[1], to_rgba8(*decoded)
        if "exif_orientation6.webp" in name:
            width, height, rows = rotate_cw(width, height, rows)
        save_reference(name, width, height, rows)
        data = open(path, "rb").read()
        magic = {"heic": 'HEIF "ftyp"', "heif": 'HEIF "ftyp"', "avif": 'HEIF "ftyp" avif',
                 "webp": 'WebP "RIFF" "WEBP"', "jxl": "JPEG XL container"}[ext]
        if ext == "jxl" and data[:2] == b"\xff\x0a":
            magic = "JPEG XL codestream FF 0A"
        manifest.append("\t".join([name, "made for Tilora", command, variant, "%dx%d" % (width, height),
                                   str(len(data)), magic, "-",
                                   "made from scratch by tools/make_samples.py (no third-party picture)"]))
        refs.append("\t".join([name, name + ".png", str(tolerance), tools, notes]))
    shutil.rmtree(tmp)
    print("\n".join(manifest))
    print()
    print("\n".join(refs))


if __name__ == "__main__":
    main()
