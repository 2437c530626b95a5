#!/usr/bin/env python3
"""Seeds for the fuzz targets of the archival image readers (imd, td0, cqm), written into
tests/fuzz/corpus/<target>/ once and kept there, so that fuzzing needs no libdsk: a 160 KB
diskette with a few files as libdsk's dsktrans writes it in each format (its empty sectors
compressed), Teledisk's advanced form of it (tests/diskette/teledisk.py), one long enough
that the Huffman tree is built again, and files made by hand that reach what dsktrans never
writes: ImageDisk's cylinder and head maps and every record type, tracks of another
sector size, Teledisk's comment, its sectors without data or ID, its three encodings.

    sector_seeds.py [CORPUS_FOLDER]
"""
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "diskette"))
import teledisk  # noqa: E402


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})


def dsktrans_files(scratch: str) -> dict:
    raw = os.path.join(scratch, "disk.img")
    run("mformat", "-C", "-i", raw, "-f", "160", "::")
    for name, data in {"MAINMENU.TXT": b"Read me\r\nInstall\r\n",
                       "FILEPATH.LST": b"READ.TXT\r\nINSTALL.TXT\r\n",
                       "READ.TXT": b"Read me first.\r\n" * 40,
                       "INSTALL.TXT": bytes(range(256)) * 3}.items():
        path = os.path.join(scratch, name)
        pathlib.Path(path).write_bytes(data)
        run("mcopy", "-i", raw, path, "::")
    made = {}
    for kind in ("imd", "tele", "copyqm"):
        path = os.path.join(scratch, "disk." + kind)
        run("dsktrans", "-itype", "raw", "-otype", kind, raw, path)
        made[kind] = pathlib.Path(path).read_bytes()
    return made


def imd_by_hand() -> bytes:
    """Two tracks: maps of cylinders and heads and every record type; then one of
    256-byte sectors, which the image leaves out."""
    out = bytearray(b"IMD 1.18: by hand\x1a")
    count = 9
    out += bytes([5, 0, 0xC0, count, 2]) + bytes(range(1, count + 1))
    out += bytes([0] * count) + bytes([0] * count)  # cylinder map, head map
    for kind in range(count):
        out.append(kind)
        if kind % 2 == 1:
            out += bytes([kind]) * 512
        elif kind:
            out.append(kind)
    out += bytes([2, 1, 0, 2, 1, 1, 2, 2, 0x11, 2, 0x22])
    return bytes(out)


def td_header(stepping: int = 0) -> bytes:
    header = bytearray(b"TD\x00\x00\x15\x02\x04") + bytes([stepping, 0, 1])
    return bytes(header) + teledisk.crc16(bytes(header)).to_bytes(2, "little")


def td_track(count: int, cylinder: int, head: int) -> bytes:
    three = bytes([count, cylinder, head])
    return three + bytes([teledisk.crc16(three) & 0xFF])


def td_sector(number: int, data: bytes, encoding: int, encoded: bytes, flags: int = 0) -> bytes:
    record = bytes([0, 0, number, 2, flags, teledisk.crc16(data) & 0xFF])
    if flags & 0x30:
        return record
    return record + (len(encoded) + 1).to_bytes(2, "little") + bytes([encoding]) + encoded


def td_by_hand() -> bytes:
    """A comment, then a track of sectors in the three encodings, without data, without
    an ID."""
    comment = b"made by hand\x00"
    block = len(comment).to_bytes(2, "little") + bytes([107, 0, 2, 12, 0, 0]) + comment
    out = bytearray(td_header(0x80))
    out += teledisk.crc16(block).to_bytes(2, "little") + block
    literal = bytes(range(256)) * 2
    out += td_track(5, 0, 0)
    out += td_sector(1, literal, 0, literal)
    out += td_sector(2, b"\x12\x34" * 256, 1, b"\x00\x01\x12\x34")
    out += td_sector(3, b"ab" + b"xyzw" * 127 + b"cd", 2,
                     b"\x00\x02ab" + bytes([2, 127]) + b"xyzw" + b"\x00\x02cd")
    out += td_sector(4, b"", 0, b"", 0x20)
    out += td_sector(9, literal, 0, literal, 0x40)
    out.append(0xFF)
    return bytes(out)


def td_rebuilt() -> bytes:
    """Enough sectors of zeros, as they are, every byte its own symbol, for the Huffman
    tree to be built again (at 8000h symbols)."""
    zeros = bytes(512)
    body = bytearray(td_track(70, 0, 0))
    for number in range(1, 71):
        body += td_sector(number, zeros, 0, zeros)
    body.append(0xFF)
    return teledisk.advanced(td_header() + bytes(body), copies=False)


def main():
    corpus = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE / "corpus"
    with tempfile.TemporaryDirectory() as scratch:
        made = dsktrans_files(scratch)
    seeds = {
        "imd": {"dsktrans": made["imd"][4:], "by_hand": imd_by_hand()[4:]},
        "td0": {"dsktrans": made["tele"], "dsktrans_advanced": teledisk.advanced(made["tele"]),
                "by_hand": td_by_hand(), "by_hand_advanced": teledisk.advanced(td_by_hand()),
                "rebuilt": td_rebuilt()},
        "cqm": {"dsktrans": made["copyqm"]},
    }
    for target, files in seeds.items():
        folder = corpus / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
