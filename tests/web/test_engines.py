#!/usr/bin/python3
"""languide.html in Firefox ESR and WebKitGTK (engines.py), opened from
file://: the journeys of test_page.py, each on the in-memory backend and in
each engine, every screen the same cell for cell. The journeys' diskettes
reach the page through languide.open as a zip archive and as a FAT image;
the example diskette is the one inside the page.

  test_engines.py --page languide.html --memory-journey memory_journey
                  --diskette DIR --examples DIR --work DIR
"""
import argparse
import base64
import re
import shutil
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "dos"), str(HERE.parent / "support"),
                str(HERE.parent / "diskette")]
sys.dont_write_bytecode = True

import engines  # noqa: E402
import run_journeys as dos  # noqa: E402
import test_page  # noqa: E402
from browser import file_url, wait_until  # noqa: E402

ARGS = None


def cases():
    """Each journey with its diskette's bytes (None: the page's own) and
    the in-memory backend's screens and status."""
    out = []
    for source in (test_page.zipped, test_page.imaged):
        for journey in dos.JOURNEYS:
            if "colour" in journey.modes and journey.diskette is None:
                name = re.sub(r"\W+", "-", journey.name)[:40] + "-" + source.__name__
                folder, screens, status = test_page.memory_run(journey, ARGS.diskette, name)
                out.append((f"{journey.name}, {source.__name__}", journey, source(folder).read_bytes(),
                            screens, status))
    journey = dos.Journey("the example diskette, every entry", dos.every_entry(ARGS.examples), 0)
    _, screens, status = test_page.memory_run(journey, ARGS.examples, "engines-example")
    out.append((journey.name, journey, None, screens, status))
    return out


class Engines(unittest.TestCase):
    def run_in(self, make) -> None:
        engine = make()
        try:
            self.run_journeys(engine)
        finally:
            engine.quit()

    def run_journeys(self, engine) -> None:
        for name, journey, data, expected, status in ARGS.cases:
            with self.subTest(engine=engine.name, journey=name):
                engine.get(file_url(ARGS.page))
                wait_until(engine.script, "window.languide && languide.waiting()", more=lambda: engine.name)
                if data is not None:
                    opened = engine.script(
                        "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
                        " return await languide.open('DRIVER', bytes);", base64.b64encode(data).decode("ascii"))
                    self.assertTrue(opened, "the diskette did not open")
                # Each step: the screen as the program waits, then the key.
                for k, code in enumerate(journey.keys + [None]):
                    waiting, cells, ended = engine.script(
                        "return [languide.waiting(), Array.from(languide.cells()), languide.status()]")
                    what = f"{engine.name}, {name}, screen {k}"
                    if code is None:
                        self.assertEqual(ended, status, what)
                    else:
                        self.assertTrue(waiting, f"{what}: not waiting")
                    if bytes(cells) != expected[min(k, len(expected) - 1)]:
                        self.fail(f"{what}: {dos.first_difference(bytes(cells), expected[min(k, len(expected) - 1)])}")
                    if code is not None:
                        engine.script("languide.key(arguments[0])", code)

    def test_firefox_esr(self):
        self.run_in(engines.Firefox)

    def test_webkitgtk(self):
        self.run_in(engines.WebKit)


def main() -> int:
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("page", "memory-journey", "diskette", "examples", "work"):
        parser.add_argument(f"--{option}", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.memory_journey = ARGS.memory_journey.resolve()
    shutil.rmtree(ARGS.work, ignore_errors=True)
    ARGS.work.mkdir(parents=True)
    test_page.ARGS = ARGS
    ARGS.cases = cases()
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
