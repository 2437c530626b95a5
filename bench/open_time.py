#!/usr/bin/env python3
"""Opening a long help file in the real program: Enter to the first page and
to the finished screen, beside `wc -l` reading the file twice.

Each run is a fresh languide in a pseudo-terminal (80 x 25,
TERM=xterm-256color) on a folder holding one help file; it gets Space (the
start-up box to the menu) and Enter (the file opened), and from Enter the
benchmark records:

- first page: the last byte before the terminal is first quiet for 3 ms:
  the pane's rows as a user first sees them, while the rest is read;
- finished: the last byte before it is quiet for --quiet seconds: the
  screen after the load (its title and status line are drawn when the last
  line has been read), what a user waits for before the whole file is there.

Then `wc -l` runs twice on the same file, the yardstick for reading it.
Three help files, as they are met (--lines lines each, 4,000,000 by default):

- short lines: 58 to 61 bytes with CR LF (`Line N of the notes: ...`),
  243 MB: one line of the file is one line of the viewer;
- long lines: 81 bytes with CR LF, 324 MB: each line holds 79 characters,
  more than a row's 77, so that it is two lines of the viewer, the second of
  2 characters: twice the lines, a third more bytes;
- a zip: a 10 MB help file deflated in a zip (zip -9), as the diskette; the
  program reads the archive's directory at its start and unpacks the
  members ahead, on a thread of their own, while the start-up box and the
  menu show: its start (spawn to the start-up box) is given too, beside
  `bsdtar -xOf ZIP FILE | less`, spawn to less's first screen;
- the example diskette (examples/) deflated in a zip: its start, and Enter
  on the first entry of its menu.

Prints every run and the medians. --zips-only leaves out the two long
files.

With --cpus (a list such as 10-13), the benchmark and every program it
starts run on those processors only; the table names them and the load.

Usage: bench/open_time.py [--languide PATH] [--lines N] [--runs K] [--quiet S]
                          [--zips-only] [--cpus LIST]
"""

import argparse
import os
import select
import shutil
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

FIRST_PAUSE = 0.003


def write_lines(path, lines, line):
    with open(path, "wb") as help_file:
        for start in range(0, lines, 100_000):
            help_file.write(b"".join(line(k) for k in range(start, min(lines, start + 100_000))))


def short_line(k):
    return b"Line %d of the notes: install the driver, then restart\r\n" % k


def long_line(k):
    text = b"Line %d of the notes: install the driver, then restart the server, " % k
    return text + b"." * (79 - len(text)) + b"\r\n"


def write_diskette(folder, help_name):
    for name, text in (("MAINMENU.TXT", b"Long file\r\nShort file\r\n"),
                       ("FILEPATH.LST", help_name.encode() + b"\r\nSHORT.TXT\r\n"),
                       ("SHORT.TXT", b"short\r\n")):
        with open(os.path.join(folder, name), "wb") as data:
            data.write(text)


def bursts_after(session, quiet):
    """(first page, finished) in seconds after now: the last byte before the
    first pause of FIRST_PAUSE, and before a pause of `quiet`."""
    start = time.perf_counter()
    os.write(session.fd, session.key_bytes("Enter"))
    first = last = None
    while True:
        wait = quiet if last is not None else 10.0
        ready, _, _ = select.select([session.fd], [], [], wait)
        if not ready:
            break
        now = time.perf_counter()
        if first is None and last is not None and now - last >= FIRST_PAUSE:
            first = last
        try:
            chunk = os.read(session.fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        last = time.perf_counter()
    if first is None:
        first = last
    return (first - start) * 1000, (last - start) * 1000


def open_runs(languide, source, cwd, runs, quiet, env):
    starts, firsts, finishes = [], [], []
    for _ in range(runs):
        argv = [languide] + ([source] if source else [])
        session = Session(argv, cwd, env=env, quiet=0.08)
        starts.append(session.startup.last * 1000)
        session.press("Space", "menu")
        first, finished = bursts_after(session, quiet)
        firsts.append(first)
        finishes.append(finished)
        session.close(["Esc", "Esc", "Enter"])
    return starts, firsts, finishes


def wc_twice(path, runs):
    counts = []
    for _ in range(runs):
        start = time.perf_counter()
        for _ in range(2):
            subprocess.run(["wc", "-l", path], stdout=subprocess.DEVNULL, check=True)
        counts.append((time.perf_counter() - start) * 1000)
    return counts


def bsdtar_less(zip_path, member, runs, env):
    """Spawn to the first screen of `bsdtar -xOf ZIP MEMBER | less`, ms."""
    times = []
    for _ in range(runs):
        session = Session(["sh", "-c", 'bsdtar -xOf "$0" "$1" | less', zip_path, member],
                          os.path.dirname(zip_path), env=env, quiet=0.08)
        times.append(session.startup.last * 1000)
        session.close(["q"])
    return times


def row(values):
    return ", ".join(f"{v:.1f}" for v in values)


def spread(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"


def cpu_list(text):
    """The processors of a list such as 10-13 or 2,3,8-9."""
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--languide", default=os.path.join(REPO, "build/release/src/languide"))
    parser.add_argument("--lines", type=int, default=4_000_000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--quiet", type=float, default=1.0,
                        help="seconds without output that end the load")
    parser.add_argument("--zips-only", action="store_true",
                        help="only the zips, not the two long files")
    parser.add_argument("--cpus", help="processors to run on, as 10-13 or 2,3; all by default")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, cpu_list(args.cpus))
    languide = os.path.abspath(args.languide)
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    env.pop("LESSOPEN", None)
    table = []
    load = os.getloadavg()
    work = tempfile.mkdtemp(prefix="languide-open-")
    try:
        for label, line in (() if args.zips_only else
                            (("short lines", short_line), ("long lines", long_line))):
            folder = os.path.join(work, label.replace(" ", "-"))
            os.mkdir(folder)
            write_diskette(folder, "LONG.TXT")
            help_file = os.path.join(folder, "LONG.TXT")
            write_lines(help_file, args.lines, line)
            subprocess.run(["wc", "-l", help_file], stdout=subprocess.DEVNULL, check=True)
            _, firsts, finishes = open_runs(languide, None, folder, args.runs, args.quiet, env)
            counts = wc_twice(help_file, args.runs)
            size = os.path.getsize(help_file)
            print(f"{label}: {args.lines:,} lines, {size / 1e6:.0f} MB")
            print("  Enter to first page, ms:     ", row(firsts))
            print("  Enter to finished screen, ms:", row(finishes))
            print("  wc -l twice, ms:             ", row(counts))
            table.append((f"{label}, {size / 1e6:.0f} MB", firsts, finishes, counts, None))
        folder = os.path.join(work, "zip")
        os.mkdir(folder)
        write_diskette(folder, "TEN.TXT")
        write_lines(os.path.join(folder, "TEN.TXT"), 10_000_000 // 58, short_line)
        zip_path = os.path.join(work, "ten.zip")
        subprocess.run(["zip", "-q9", zip_path, "MAINMENU.TXT", "FILEPATH.LST", "SHORT.TXT",
                        "TEN.TXT"], cwd=folder, check=True)
        starts, firsts, finishes = open_runs(languide, zip_path, work, args.runs, args.quiet, env)
        peers = bsdtar_less(zip_path, "TEN.TXT", args.runs, env)
        size = os.path.getsize(os.path.join(folder, "TEN.TXT"))
        print(f"zip: a {size / 1e6:.0f} MB help file, deflated to "
              f"{os.path.getsize(zip_path) / 1e6:.1f} MB")
        print("  spawn to start-up box, ms:   ", row(starts))
        print("  Enter to first page, ms:     ", row(firsts))
        print("  Enter to finished screen, ms:", row(finishes))
        print("  bsdtar -xOf | less, spawn to first screen, ms:", row(peers))
        table.append((f"10 MB in a zip (start {spread(starts)})", firsts, finishes, None, peers))
        example_zip = os.path.join(work, "example.zip")
        examples = os.path.join(REPO, "examples")
        subprocess.run(["zip", "-q9", example_zip] +
                       sorted(name for name in os.listdir(examples) if name.endswith(
                           (".TXT", ".LST"))), cwd=examples, check=True)
        starts, firsts, finishes = open_runs(languide, example_zip, work, args.runs, args.quiet,
                                             env)
        print(f"the example diskette, deflated to {os.path.getsize(example_zip) / 1e3:.0f} kB")
        print("  spawn to start-up box, ms:   ", row(starts))
        print("  Enter to first page, ms:     ", row(firsts))
        print("  Enter to finished screen, ms:", row(finishes))
        table.append((f"example diskette in a zip (start {spread(starts)})", firsts, finishes,
                      None, None))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    after = os.getloadavg()
    print()
    pinned = ",".join(str(cpu) for cpu in sorted(os.sched_getaffinity(0)))
    print(f"{args.runs} fresh programs each on processors {pinned}; load average "
          f"{load[0]:.2f} before, {after[0]:.2f} after; medians (min-max), ms")
    print()
    print("| help file | Enter to first page | Enter to finished screen | wc -l twice "
          "| finished / wc -l twice | bsdtar -xOf \\| less |")
    print("| --- | --- | --- | --- | --- | --- |")
    for label, firsts, finishes, counts, peers in table:
        ratio = (f"{statistics.median(finishes) / statistics.median(counts):.2f}"
                 if counts else "-")
        print(f"| {label} | {spread(firsts)} | {spread(finishes)} | "
              f"{spread(counts) if counts else '-'} | {ratio} | "
              f"{spread(peers) if peers else '-'} |")


if __name__ == "__main__":
    main()
