#!/usr/bin/env python3
"""Seeds for the fuzz target of the zip reader: a small diskette zipped by zip
(at the top, in a folder, stored, with a comment, behind a program's bytes as a
self-extracting archive is) and by python's zipfile (zip64 records, a name held
twice, a folder entry, an empty member, an encrypted flag), and a zip holding a
small image (fat_seeds.py's). Writes them into the folder given.

    zip_seeds.py FOLDER
"""
import io
import pathlib
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile
import zlib

from fat_seeds import FILES, make


def run(command, cwd):
    subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL)


def by_zipfile(members, **options) -> bytes:
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, **options) as archive:
        for name, data, kind in members:
            archive.writestr(zipfile.ZipInfo(name), data, compress_type=kind)
    return out.getvalue()


def zip64(members) -> bytes:
    """Stored members whose central records give their sizes and offsets in
    zip64 fields, and the zip64 end records."""
    local, central = b"", b""
    for name, data in members:
        name = name.encode()
        crc = zlib.crc32(data)
        extra = struct.pack("<HHQQQ", 1, 24, len(data), len(data), len(local))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                               0xFFFFFFFF) + name + extra
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0, crc, len(data), len(data),
                             len(name), 0) + name + data
    count, where = len(members), len(local) + len(central)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central),
                        len(local))
    locator = struct.pack("<IIQI", 0x07064B50, 0, where, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                      0xFFFFFFFF, 0)
    return local + central + end64 + locator + end


def main():
    out = pathlib.Path(sys.argv[1]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        files = scratch / "files"
        for name, data in FILES:
            (files / name).parent.mkdir(parents=True, exist_ok=True)
            (files / name).write_bytes(data)
        run(["zip", "-qr", str(out / "top.zip"), "."], files)
        run(["zip", "-qr0", str(out / "stored.zip"), "."], files)
        run(["zip", "-qr", str(out / "folder.zip"), "files"], scratch)
        (out / "commented.zip").write_bytes((out / "top.zip").read_bytes()[:-2] + b"\x05\x00notes")
        (out / "program.zip").write_bytes(b"MZ" + b"\x90" * 510 + (out / "top.zip").read_bytes())
        deflated, stored = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
        members = [(name, data, deflated) for name, data in FILES]
        (out / "zip64.zip").write_bytes(zip64(FILES))
        twice = [("README.TXT", b"first copy\r\n", deflated), *members,
                 ("NETWARE/", b"", stored), ("EMPTY.TXT", b"", stored)]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # the name held twice, on purpose
            (out / "twice.zip").write_bytes(by_zipfile(twice))
        encrypted = bytearray(by_zipfile(members))
        central = encrypted.index(b"PK\x01\x02")
        encrypted[central + 8] |= 1
        (out / "encrypted.zip").write_bytes(bytes(encrypted))
        image = make(["mformat", "-C", "-i", "{}", "-T", "64", "-h", "1", "-s", "16", "-c", "1",
                      "-r", "1", "::"], scratch)
        (out / "image.zip").write_bytes(by_zipfile([("DISK1.IMG", bytes(image), stored)]))


if __name__ == "__main__":
    main()
