#!/usr/bin/env python3
"""Every entry of an archive counts against the text budget, not only the bytes
of its files: an archive of millions of empty entries ends with the budget's
status 6, soon, however small it is. A zip of 2,000,000 empty entries (read
by the project's own zip reader) and a tar.gz of 300,000 (read through
libarchive, a few MB), each under LANGUIDE_MAX_MEMORY, through `languide
--list`. The archives are written here, record by record, as the tools write
them (zip64 end records, ustar headers), in a few seconds.

  test_many_entries.py LANGUIDE
"""
import gzip
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time
import unittest

LANGUIDE = None
OUT_OF_MEMORY = 6
MENU = b"MAINMENU.TXT"


def many_zip(path: pathlib.Path, count: int) -> None:
    """`count` empty members in the folder of a MAINMENU.TXT, stored."""
    names = [MENU] + [b"E%07d" % k for k in range(count - 1)]
    local_header = struct.Struct("<IHHHHHIIIHH")
    central_header = struct.Struct("<IHHHHHHIIIHHHHHII")
    local, central, offset = [], [], 0
    for name in names:
        local.append(local_header.pack(0x04034B50, 20, 0, 0, 0, 0, 0, 0, 0, len(name), 0) + name)
        central.append(central_header.pack(0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0, len(name), 0, 0,
                                           0, 0, 0, offset) + name)
        offset += local_header.size + len(name)
    directory = b"".join(central)
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory),
                        offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, offset + len(directory), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                      0xFFFFFFFF, 0)
    path.write_bytes(b"".join(local) + directory + end64 + locator + end)


def many_tar_gz(path: pathlib.Path, count: int) -> None:
    """`count` empty files in ustar headers, gzipped."""
    def header(name: bytes) -> bytes:
        fields = (name.ljust(100, b"\0") + b"0000644\0" + b"0000000\0" * 2 + b"00000000000\0" * 2)
        rest = b"0" + b"\0" * 100 + b"ustar\x0000" + b"\0" * 247
        checksum = sum(fields) + sum(rest) + 8 * 32
        return fields + b"%06o\0 " % checksum + rest
    names = [MENU] + [b"E%07d" % k for k in range(count - 1)]
    path.write_bytes(gzip.compress(b"".join(map(header, names)) + b"\0" * 1024, compresslevel=1))


class ManyEntries(unittest.TestCase):
    def list_under(self, archive: pathlib.Path, budget: str) -> tuple[int, float]:
        started = time.monotonic()
        listed = subprocess.run([LANGUIDE, "--list", str(archive)], capture_output=True, timeout=60,
                                env={**os.environ, "LANGUIDE_MAX_MEMORY": budget})
        return listed.returncode, time.monotonic() - started

    def test_the_budget_ends_an_archive_of_empty_entries(self):
        with tempfile.TemporaryDirectory(prefix="languide-many-") as scratch:
            for make, name, count, budget in ((many_zip, "many.zip", 2_000_000, "64M"),
                                              (many_tar_gz, "many.tar.gz", 300_000, "16M")):
                with self.subTest(name):
                    archive = pathlib.Path(scratch) / name
                    make(archive, count)
                    status, seconds = self.list_under(archive, budget)
                    self.assertEqual(status, OUT_OF_MEMORY)
                    self.assertLess(seconds, 10)
                    print(f"\n{name}: {count} entries, {archive.stat().st_size} bytes: status "
                          f"{status} under {budget} in {seconds:.2f} s", file=sys.stderr)
                    archive.unlink()


if __name__ == "__main__":
    LANGUIDE = sys.argv.pop(1)
    unittest.main()
