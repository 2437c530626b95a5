#!/usr/bin/env python3
"""Hostile FAT images on the real programs, each written at test time
(hostile_images.py): the work of opening one grows with its clusters and
entries, whatever its FAT says; what it holds, its damage included, counts
against LANGUIDE_MAX_MEMORY; a damaged file gives one line; two names whose
chains cross read each their own bytes, and the checker names both.

Each run's status, time and peak memory (of the child, from wait4) are
printed. Memory must stay within the budget and kSlack, the program's own:
its code, its libraries and its screen, measured at about 14 MB on an empty
diskette. Times are bounded generously (a loaded machine); a walk of every
chain once per entry grows with entries times clusters (10 s for the 7 MB
image in an optimised build), a claim of every chain with the clusters alone.

  test_hostile_images.py LANGUIDE LANGUIDE-CHECK
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import unittest

import hostile_images

LANGUIDE = None
CHECK = None
OUT_OF_MEMORY = 6
MIB = 1024 * 1024
SLACK = 24 * MIB
SECONDS = 10
# Under a sanitizer the memory is the sanitizer's, and the time its too.
SANITIZED = os.environ.get("LANGUIDE_SANITIZE", "") != ""


# Runs the program given and writes its status and peak memory (ru_maxrss,
# KiB) to standard error: a small process of its own, since a child's peak
# counts what it shared with its parent at the fork, and this one grows.
LAUNCHER = """
import os, sys
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ,
                     file_actions=[(os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
_, status, usage = os.wait4(pid, 0)
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss, file=sys.stderr)
"""


def run(program, *args, budget=None):
    """The status, seconds, peak bytes and standard output of one run."""
    env = dict(os.environ)
    env.pop("LANGUIDE_MAX_MEMORY", None)
    if budget is not None:
        env["LANGUIDE_MAX_MEMORY"] = budget
    started = time.monotonic()
    ran = subprocess.run([sys.executable, "-c", LAUNCHER, program, *args], capture_output=True,
                         env=env, timeout=120, check=True)
    seconds = time.monotonic() - started
    status, peak = map(int, ran.stderr.split())
    return status, seconds, peak * 1024, ran.stdout


class HostileImages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="languide-hostile-")
        cls.folder = pathlib.Path(cls.scratch.name)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def image(self, kind):
        path = self.folder / f"{kind}.img"
        if not path.exists():
            # Written by a child of its own, so that this process stays small:
            # a child's peak counts what it shared with its parent at the fork.
            subprocess.run([sys.executable, hostile_images.__file__, kind, str(path)], check=True)
        return path

    def bounded(self, what, program, *args, budget=None, status=0):
        got, seconds, peak, out = run(program, *args, budget=budget)
        print(f"\n{what}: status {got} in {seconds:.2f} s, peak {peak / MIB:.1f} MiB"
              f"{'' if budget is None else ' under ' + budget}", file=sys.stderr)
        self.assertEqual(got, status, what)
        self.assertLess(seconds, SECONDS * (10 if SANITIZED else 1), what)
        if budget is not None and not SANITIZED:
            limit = int(budget.rstrip("M")) * MIB + SLACK
            self.assertLessEqual(peak, limit, what)
        return out

    def test_folders_that_start_on_one_shared_chain(self):
        """Every folder reads its own clusters only: under 16 MiB the image
        (8.8 MB of it held) and its damage pass the budget, status 6; with room
        enough it opens, and the checker gives at most a line per entry."""
        image = self.image("shared")
        self.bounded("shared chain, --list", LANGUIDE, "--list", str(image), budget="16M",
                     status=OUT_OF_MEMORY)
        self.bounded("shared chain, --list with room", LANGUIDE, "--list", str(image),
                     budget="256M")
        lines = self.bounded("shared chain, checker", CHECK, str(image), budget="256M",
                             status=1).splitlines()
        entries = image.stat().st_size // 32
        self.assertGreater(len(lines), 1000)
        self.assertLessEqual(len(lines), entries)
        self.assertEqual(len(lines), len(set(lines)))

    def test_crossing_chain_loops(self):
        """Folders full of files whose chains all run into one loop: each file
        is one line (the checker's count on the smaller), the loop found once
        for all of them."""
        for kind in ("loops2", "loops7"):
            with self.subTest(kind):
                image = self.image(kind)
                self.assertEqual(self.bounded(f"{kind}, --list", LANGUIDE, "--list", str(image),
                                              budget="64M"), b"1 Entry 1\n")
                if kind != "loops2":
                    continue
                # Every file's slot: its name, its attributes.
                files = len(re.findall(rb"L[0-9]{7}TXT\x20", image.read_bytes()))
                lines = self.bounded(f"{kind}, checker", CHECK, str(image), budget="64M",
                                     status=1).splitlines()
                self.assertEqual(len(lines), files)
                self.assertEqual(len(set(lines)), files)
                self.assertTrue(all(line.endswith(
                    b"the image names this file, but its cluster chain loops: "
                    b"the viewer cannot open it") for line in lines))

    def test_cross_linked_names(self):
        """SECOND.TXT starts on FIRST.TXT's first cluster, THIRD.TXT runs into
        its third: each prints its own size's bytes, as from a folder of them;
        the checker names both names of each cross-link."""
        image = self.image("crossed")
        folder = self.folder / "crossed"
        folder.mkdir(exist_ok=True)
        (folder / "MAINMENU.TXT").write_bytes(b"Entry 1\r\nEntry 2\r\nEntry 3\r\n")
        (folder / "FILEPATH.LST").write_bytes(b"FIRST.TXT\r\nSECOND.TXT\r\nTHIRD.TXT\r\n")
        for name, data in zip(("FIRST.TXT", "SECOND.TXT", "THIRD.TXT"),
                              hostile_images.crossed_expected()):
            (folder / name).write_bytes(data)
        for entry in ("1", "2", "3"):
            with self.subTest(entry=entry):
                self.assertEqual(
                    self.bounded(f"crossed, --print {entry}", LANGUIDE, "--print", entry,
                                 str(image), budget="16M"),
                    run(LANGUIDE, "--print", entry, str(folder))[3])
        lines = self.bounded("crossed, checker", CHECK, str(image), status=1).decode()
        for later in ("SECOND.TXT", "THIRD.TXT"):
            self.assertIn(f"{image}/{later}:1: its clusters are also those of FIRST.TXT "
                          "(cross-linked): the viewer shows what they hold for both", lines)


if __name__ == "__main__":
    LANGUIDE, CHECK = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
