#!/usr/bin/env python3
"""The table of names (names_table.py) in the terminal program: each row's
entry printed by `languide --print N SOURCE` on a folder, an image and a zip
must be the file the row names for that kind, or, where it names none, one
line on standard error and a non-zero status.

  test_names_table.py LANGUIDE
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.dont_write_bytecode = True
import names_table  # noqa: E402

LANGUIDE = None


class NamesTable(unittest.TestCase):
    def test_every_row_on_every_kind(self):
        with tempfile.TemporaryDirectory(prefix="languide-names-") as scratch:
            sources = names_table.sources(pathlib.Path(scratch))
            for kind, source in sources.items():
                for k, (line, finds) in enumerate(names_table.ROWS):
                    with self.subTest(kind=kind, line=line):
                        printed = subprocess.run([LANGUIDE, "--print", str(k + 1), str(source)],
                                                 capture_output=True, timeout=30,
                                                 env={**os.environ, "LC_ALL": "C.UTF-8"})
                        if finds[kind] is None:
                            self.assertNotEqual(printed.returncode, 0)
                            self.assertEqual(printed.stdout, b"")
                            self.assertEqual(printed.stderr.count(b"\n"), 1, printed.stderr)
                        else:
                            self.assertEqual(printed.returncode, 0, printed.stderr)
                            self.assertEqual(printed.stdout.split(b"\n")[0], finds[kind].encode())


if __name__ == "__main__":
    LANGUIDE = sys.argv.pop(1)
    unittest.main()
