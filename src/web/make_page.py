#!/usr/bin/env python3
"""Writes languide.html: the page (page.html) with its script (page.js), the
WebAssembly module, the 8 x 16 font and the example diskette inside it, so
that it is one file that needs no other.

The font is the 256 glyphs of a PSF font (version 1, 8 pixels wide, 16 high)
in code page 437 order, which its Unicode table must confirm for every
printable character. The other code pages' characters that 437 lacks (those
of code_page_tables.h) take their glyphs from the more fonts, the first that
has each (PSF 1 or 2, 8 x 16, with Unicode tables): each as its character's
number (2 bytes, little-endian) and its 16 rows. The example diskette goes
in as a zip archive, which the page opens as it opens any other.

  make_page.py --template page.html --script page.js --module languide.wasm
               --font default8x16.psf.gz --more-fonts PSF... --code-pages H
               --examples DIR --version V --output FILE
"""
import argparse
import base64
import gzip
import io
import re
import struct
import sys
import zipfile
from pathlib import Path

PSF1_MAGIC = b"\x36\x04"
PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF1_512_GLYPHS = 0x01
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


def psf_by_unicode(path: Path) -> dict[int, bytes]:
    """The glyphs of a PSF font of 8 x 16 with a Unicode table, by the
    characters its table gives them (the first glyph of each)."""
    data = gzip.decompress(path.read_bytes()) if path.suffix == ".gz" else path.read_bytes()
    glyphs, found = [], {}
    if data[:2] == PSF1_MAGIC and data[3] == HEIGHT and data[2] & PSF1_UNICODE_TABLE:
        count = 512 if data[2] & PSF1_512_GLYPHS else 256
        glyphs = [data[4 + k * HEIGHT:4 + (k + 1) * HEIGHT] for k in range(count)]
        glyph, table = 0, data[4 + count * HEIGHT:]
        for (value,) in struct.iter_unpack("<H", table[:len(table) // 2 * 2]):
            if value == 0xFFFF:
                glyph += 1
            elif value != 0xFFFE and glyph < count:
                found.setdefault(value, glyphs[glyph])
        return found
    if data[:4] == PSF2_MAGIC:
        _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
        if height == HEIGHT and width == 8 and size == HEIGHT and flags & 1:
            glyphs = [data[header + k * size:header + (k + 1) * size] for k in range(count)]
            table, at, glyph = data[header + count * size:], 0, 0
            while at < len(table) and glyph < count:
                if table[at] == 0xFF:
                    glyph, at = glyph + 1, at + 1
                elif table[at] == 0xFE:  # sequences of characters: none is wanted here
                    while at < len(table) and table[at] != 0xFF:
                        at += 1
                else:
                    length = 1 if table[at] < 0x80 else 2 if table[at] < 0xE0 else 3 if table[at] < 0xF0 else 4
                    found.setdefault(ord(table[at:at + length].decode("utf-8")), glyphs[glyph])
                    at += length
            return found
    sys.exit(f"make_page: {path} is not a PSF font of 8 x 16 with a Unicode table")


def code_page_characters(header: Path) -> set[int]:
    """The characters of the code pages beside 437 (code_page_tables.h: each
    code page's number, then its 128 characters of 80h to FFh)."""
    text = header.read_text(encoding="utf-8")
    pages = re.findall(r"\{(\d{3}),\s*\{\{([^}]*)\}\}", text)
    if not pages:
        sys.exit(f"make_page: no code page in {header}")
    characters = set()
    for number, body in pages:
        values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{4})", body)]
        if len(values) != 128:
            sys.exit(f"make_page: code page {number} of {header} has {len(values)} characters, not 128")
        characters.update(values)
    return characters


def more_glyphs(fonts: list[Path], header: Path) -> bytes:
    """The glyphs of the code pages' characters that 437 lacks, from the
    first font that has each."""
    pc = {ord(bytes([code]).decode("cp437")) for code in range(0x80, 0x100)}
    by_font = [psf_by_unicode(font) for font in fonts]
    out = bytearray()
    for character in sorted(code_page_characters(header) - pc - {0xFFFD}):
        glyph = next((found[character] for found in by_font if character in found), None)
        if glyph is not None:
            out += struct.pack("<H", character) + glyph
    return bytes(out)


def shipped_script(path: Path) -> str:
    """page.js as the page holds it: without its comment lines, blank lines
    and indentation, which only its readers need (no string of it spans
    lines, so every line stands alone)."""
    lines = (line.strip() for line in path.read_text(encoding="utf-8").splitlines())
    return "\n".join(line for line in lines if line and not line.startswith("//"))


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
    for option in ("template", "script", "module", "font", "code-pages", "examples", "version", "output"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--more-fonts", nargs="+", type=Path, required=True)
    args = parser.parse_args()
    b64 = lambda data: base64.b64encode(data).decode("ascii")
    parts = {
        "@VERSION@": args.version,
        "@ROWS@": "<div></div>" * 25,
        "@MODULE@": b64(Path(args.module).read_bytes()),
        "@FONT@": b64(psf_glyphs(Path(args.font))),
        "@MORE_GLYPHS@": b64(more_glyphs(args.more_fonts, Path(args.code_pages))),
        "@EXAMPLE@": b64(example_zip(Path(args.examples))),
        "@SCRIPT@": shipped_script(Path(args.script)),
    }
    page = Path(args.template).read_text(encoding="utf-8")
    for mark, text in parts.items():
        page = page.replace(mark, text)
    Path(args.output).write_text(page, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
