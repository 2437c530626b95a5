#!/usr/bin/env python3
"""Writes languide.html: the page (page.html) with its script (page.js), the
WebAssembly module, the 8 x 16 font and the example diskette inside it, so
that it is one file that needs no other.

The font is the 256 glyphs of a PSF font (version 1, 8 pixels wide, 16 high)
in code page 437 order, which its Unicode table must confirm for every
printable character. The example diskette goes in as a zip archive, which
the page opens as it opens any other.

  make_page.py --template page.html --script page.js --module languide.wasm
               --font default8x16.psf.gz --examples DIR --version V --output FILE
"""
import argparse
import base64
import gzip
import io
import struct
import sys
import zipfile
from pathlib import Path

PSF1_MAGIC = b"\x36\x04"
PSF1_UNICODE_TABLE = 0x02
GLYPHS, HEIGHT = 256, 16
# What the example folder holds that is no part of the diskette.
NOT_ON_THE_DISKETTE = {"README.md", ".gitattributes"}


def psf_glyphs(path: Path) -> bytes:
    data = gzip.decompress(path.read_bytes()) if path.suffix == ".gz" else path.read_bytes()
    if data[:2] != PSF1_MAGIC or data[3] != HEIGHT or data[2] & 0x01:
        sys.exit(f"make_page: {path} is not a PSF font of 256 glyphs of 8 x 16")
    glyphs = data[4:4 + GLYPHS * HEIGHT]
    if data[2] & PSF1_UNICODE_TABLE:
        table, entries, current = data[4 + GLYPHS * HEIGHT:], [], []
        for (value,) in struct.iter_unpack("<H", table[:len(table) // 2 * 2]):
            if value == 0xFFFF:
                entries.append(current)
                current = []
            else:
                current.append(value)
        for code in [*range(0x20, 0x7F), *range(0x80, 0x100)]:
            if code >= len(entries) or ord(bytes([code]).decode("cp437")) not in entries[code]:
                sys.exit(f"make_page: glyph {code:02X}h of {path} is not code page 437's")
    return glyphs


def example_zip(folder: Path) -> bytes:
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for path in sorted(folder.rglob("*")):
            if path.is_file() and path.name not in NOT_ON_THE_DISKETTE:
                info = zipfile.ZipInfo(path.relative_to(folder).as_posix(), (1980, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, path.read_bytes(), compresslevel=9)
    return out.getvalue()


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("template", "script", "module", "font", "examples", "version", "output"):
        parser.add_argument(f"--{option}", required=True)
    args = parser.parse_args()
    b64 = lambda data: base64.b64encode(data).decode("ascii")
    parts = {
        "@VERSION@": args.version,
        "@ROWS@": "<div></div>" * 25,
        "@MODULE@": b64(Path(args.module).read_bytes()),
        "@FONT@": b64(psf_glyphs(Path(args.font))),
        "@EXAMPLE@": b64(example_zip(Path(args.examples))),
        "@SCRIPT@": Path(args.script).read_text(encoding="utf-8").rstrip("\n"),
    }
    page = Path(args.template).read_text(encoding="utf-8")
    for mark, text in parts.items():
        page = page.replace(mark, text)
    Path(args.output).write_text(page, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
