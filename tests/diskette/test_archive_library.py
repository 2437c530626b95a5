#!/usr/bin/env python3
"""libarchive is loaded when a source needs it, not at start: the program is
not linked with it, a folder and a stored zip open without it (no file of it
is opened), a tar.gz and a deflated zip load it. Without it (a preloaded
dlopen that finds none, as where it is not installed) those two are refused
with the usage status 2 and a message naming the library, nothing on
standard output; the folder and the stored zip open as before. The load is
marked for packagers' tools: an ELF note "FDO" 0x407c0c0a in .note.dlopen
whose JSON names libarchive.so.13, required.

  test_archive_library.py LANGUIDE WITHOUT_LIBARCHIVE_SO
"""
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

LANGUIDE = None
WITHOUT = None
EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
USAGE = 2
SONAME = "libarchive.so.13"


def run(source, preload=False, debug=False, mode=("--list",)):
    env = {**os.environ, "LC_ALL": "C.UTF-8"}
    if preload:
        env["LD_PRELOAD"] = WITHOUT
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    if debug:
        env["LD_DEBUG"] = "files"
    return subprocess.run([LANGUIDE, *mode, str(source)], env=env, capture_output=True,
                          timeout=60)


class ArchiveLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="languide-archive-library-"))
        cls.folder = cls.scratch / "diskette"
        shutil.copytree(EXAMPLES, cls.folder, ignore=shutil.ignore_patterns("*.md", ".*"))
        made = {"stored.zip": ["zip", "-q0r"], "deflated.zip": ["zip", "-q9r"],
                "driver.tgz": ["tar", "czf"]}
        for name, command in made.items():
            subprocess.run([*command, str(cls.scratch / name), "."], cwd=cls.folder, check=True)
        cls.listing = run(cls.folder).stdout

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_loaded_only_for_the_sources_that_need_it(self):
        for name, needs in [("diskette", False), ("stored.zip", False), ("deflated.zip", True),
                            ("driver.tgz", True)]:
            with self.subTest(name):
                done = run(self.scratch / name, debug=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, self.listing)
                self.assertEqual(SONAME.encode() in done.stderr, needs)

    def test_without_the_library(self):
        # The viewer (no option) refuses before it touches the terminal.
        for name, refused in [("diskette", False), ("stored.zip", False),
                              ("deflated.zip", True), ("driver.tgz", True)]:
            for mode in [("--list",), ("--print", "1")] + ([()] if refused else []):
                with self.subTest(name=name, mode=mode):
                    source = self.scratch / name
                    done = run(source, preload=True, mode=mode)
                    if not refused:
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.assertEqual(done.stdout, run(source, mode=mode).stdout)
                        continue
                    self.assertEqual(done.returncode, USAGE)
                    self.assertEqual(done.stdout, b"")
                    self.assertEqual(done.stderr.decode(),
                                     f"languide: cannot open the archive '{source}': "
                                     f"{SONAME} is not installed\n")

    def test_the_load_is_marked_and_not_linked(self):
        sections = elf_sections(pathlib.Path(LANGUIDE).read_bytes())
        note = sections[".note.dlopen"]
        order = "<" if pathlib.Path(LANGUIDE).read_bytes()[5] == 1 else ">"
        owner_size, size, kind = struct.unpack_from(order + "III", note)
        self.assertEqual((owner_size, kind, note[12:16]), (4, 0x407C0C0A, b"FDO\x00"))
        self.assertEqual(note[16 + size - 1:16 + size], b"\x00")
        self.assertEqual(len(note), (16 + size + 3) // 4 * 4)
        marked = json.loads(note[16:16 + size - 1])
        self.assertEqual([(d["soname"], d["feature"], d["priority"]) for d in marked],
                         [([SONAME], "archive", "required")])
        self.assertTrue(marked[0]["description"])
        # No DT_NEEDED names it: the dynamic string table holds no libarchive.
        self.assertNotIn(b"libarchive", sections[".dynstr"])


def elf_sections(data: bytes) -> dict:
    """An ELF file's sections by name: their bytes (32 or 64 bits, either order)."""
    assert data[:4] == b"\x7fELF", "not an ELF file"
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    header = order + ("QIHHHHHH" if wide else "IIHHHHHH")  # e_shoff to e_shstrndx
    offset, _, _, _, _, entry_size, count, names_index = struct.unpack_from(
        header, data, 0x28 if wide else 0x20)
    fields = order + ("IIQQQQ" if wide else "IIIIII")
    headers = [struct.unpack_from(fields, data, offset + k * entry_size) for k in range(count)]
    names = headers[names_index]
    names = data[names[4]:names[4] + names[5]]
    return {names[h[0]:names.index(b"\x00", h[0])].decode(): data[h[4]:h[4] + h[5]]
            for h in headers}


if __name__ == "__main__":
    LANGUIDE, WITHOUT = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
