#!/usr/bin/env python3
"""Opening a long help file in the real program: Enter to the finished viewer.

Starts languide in a pseudo-terminal on a folder holding one help file of
--lines lines (58 to 61 bytes each, CR LF), presses Space and Enter, and
takes the time from Enter to the last byte of the finished screen (the
terminal quiet for --quiet seconds after it); then times `wc -l` run twice on
the same file, the yardstick for loading it. Prints every run and the medians.

Usage: bench/open_time.py [--languide PATH] [--lines N] [--runs K]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "pty"))

from session import Session  # noqa: E402


def write_diskette(folder, lines):
    with open(os.path.join(folder, "LONG.TXT"), "wb") as help_file:
        for start in range(0, lines, 100_000):
            help_file.write(b"".join(
                b"Line %d of the notes: install the driver, then restart\r\n" % k
                for k in range(start, min(lines, start + 100_000))))
    for name, text in (("MAINMENU.TXT", b"Long file\r\nShort file\r\n"),
                       ("FILEPATH.LST", b"LONG.TXT\r\nSHORT.TXT\r\n"),
                       ("SHORT.TXT", b"short\r\n")):
        with open(os.path.join(folder, name), "wb") as data:
            data.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--languide", default=os.path.join(REPO, "build/release/src/languide"))
    parser.add_argument("--lines", type=int, default=4_000_000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--quiet", type=float, default=2.5,
                        help="seconds without output that end the load")
    args = parser.parse_args()
    env = dict(os.environ, TERM="xterm-256color")
    with tempfile.TemporaryDirectory(prefix="languide-open-") as folder:
        write_diskette(folder, args.lines)
        help_file = os.path.join(folder, "LONG.TXT")
        subprocess.run(["wc", "-l", help_file], stdout=subprocess.DEVNULL, check=True)
        opens, counts = [], []
        for _ in range(args.runs):
            session = Session([args.languide], folder, env=env, quiet=args.quiet)
            session.press("Space", "menu")
            session.press("Enter", "open")
            opens.append(session.steps[-1].last * 1000)
            session.close(["Esc", "Esc", "Enter"])
            start = time.perf_counter()
            for _ in range(2):
                subprocess.run(["wc", "-l", help_file], stdout=subprocess.DEVNULL, check=True)
            counts.append((time.perf_counter() - start) * 1000)
        size = os.path.getsize(help_file)
    print(f"help file: {args.lines:,} lines, {size / 1e6:.0f} MB")
    print("Enter to finished screen, ms:", ", ".join(f"{t:.0f}" for t in opens))
    print("wc -l twice, ms:              ", ", ".join(f"{t:.0f}" for t in counts))
    opened, counted = statistics.median(opens), statistics.median(counts)
    print(f"medians: open {opened:.0f} ms, wc -l twice {counted:.0f} ms, "
          f"ratio {opened / counted:.2f} (goal: at most 1.5)")


if __name__ == "__main__":
    main()
