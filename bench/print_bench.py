#!/usr/bin/env python3
"""`languide --print` beside iconv and cat: the same conversion, the same file.

Writes a diskette whose one help file holds --lines lines of 75 characters
and CR LF (77 MB for a million): words of printable ASCII with, on average
one character in 30, a byte of 80h to FFh (box drawing, accented letters),
as a driver diskette's notes have them. Then, --runs times each, in turn,
every process pinned to one processor (--cpu), its output a pipe that this
process reads (on another processor) and throws away:

- `languide --print 1 DIR` (code page 437) beside `iconv -f CP437 -t UTF-8`;
- `languide --codepage 866 --print 1 DIR` beside `iconv -f CP866 -t UTF-8`;
- `cat` of the file.

All under LC_ALL=C.UTF-8. Gives each command's processor time (user +
system, wait4) and wall time, median and spread (min-max), and the ratio
of languide's medians to iconv's.

    bench/print_bench.py [--languide build/release/src/languide] [--lines N] [--runs K]
"""

import argparse
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.dont_write_bytecode = True

WORDS = (b"the adapter driver file server load line port interrupt memory install copy enter "
         b"press key menu option frame packet network cable link speed").split()


def write_diskette(folder, lines):
    pick = random.Random(437)
    high = bytes(range(0x80, 0x100))
    with open(os.path.join(folder, "NOTES.TXT"), "wb") as notes:
        block = []
        for k in range(lines):
            line = bytearray()
            while len(line) < 75:
                line += (bytes([pick.choice(high)]) if pick.random() < 0.15
                         else pick.choice(WORDS) + b" ")
            block.append(bytes(line[:75]) + b"\r\n")
            if len(block) == 100_000 or k == lines - 1:
                notes.write(b"".join(block))
                block = []
    for name, text in (("MAINMENU.TXT", b"Notes\r\n"), ("FILEPATH.LST", b"NOTES.TXT\r\n")):
        with open(os.path.join(folder, name), "wb") as data:
            data.write(text)


def timed(argv, cpu, others, env):
    """(processor s, wall s, bytes written) of one run of argv: spawned
    while this process is on `cpu`, so pinned there, its output read from
    the `others`."""
    os.sched_setaffinity(0, {cpu})
    read, write = os.pipe()
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, env, file_actions=[(os.POSIX_SPAWN_DUP2, write, 1)])
    os.close(write)
    os.sched_setaffinity(0, set(others))
    total = 0
    while True:
        chunk = os.read(read, 1 << 20)
        if not chunk:
            break
        total += len(chunk)
    os.close(read)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv}: exit status {status}")
    return usage.ru_utime + usage.ru_stime, wall, total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--languide", default=os.path.join(REPO, "build/release/src/languide"))
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    args = parser.parse_args()
    env = {**os.environ, "LC_ALL": "C.UTF-8"}
    others = sorted(os.sched_getaffinity(0) - {args.cpu}) or [args.cpu]
    folder = tempfile.mkdtemp(prefix="languide-print-")
    try:
        write_diskette(folder, args.lines)
        notes = os.path.join(folder, "NOTES.TXT")
        languide = os.path.abspath(args.languide)
        commands = [
            ("languide --print, 437", [languide, "--print", "1", folder]),
            ("iconv -f CP437", ["iconv", "-f", "CP437", "-t", "UTF-8", notes]),
            ("languide --codepage 866 --print", [languide, "--codepage", "866", "--print", "1",
                                                 folder]),
            ("iconv -f CP866", ["iconv", "-f", "CP866", "-t", "UTF-8", notes]),
            ("cat", ["cat", notes]),
        ]
        results = {label: [] for label, _ in commands}
        sizes = {}
        for label, argv in commands:  # a warm-up each: the file in the page cache
            timed(argv, args.cpu, others, env)
        load = os.getloadavg()
        for _ in range(args.runs):
            for label, argv in commands:
                cpu, wall, sizes[label] = timed(argv, args.cpu, others, env)
                results[label].append((cpu, wall))
        size = os.path.getsize(notes)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    after = os.getloadavg()
    print(f"help file: {args.lines:,} lines, {size / 1e6:.0f} MB; {args.runs} runs each, "
          f"pinned to processor {args.cpu}; load average {load[0]:.2f} before, "
          f"{after[0]:.2f} after")
    print()
    print("| command | output MB | CPU ms median (min-max) | wall ms median (min-max) | "
          "CPU ratio to iconv | wall ratio to iconv |")
    print("| --- | --- | --- | --- | --- | --- |")
    medians = {}
    for label, _ in commands:
        cpu = [c * 1000 for c, _ in results[label]]
        wall = [w * 1000 for _, w in results[label]]
        medians[label] = statistics.median(cpu), statistics.median(wall)
    peer = {"languide --print, 437": "iconv -f CP437",
            "languide --codepage 866 --print": "iconv -f CP866"}
    for label, _ in commands:
        cpu = [c * 1000 for c, _ in results[label]]
        wall = [w * 1000 for _, w in results[label]]
        ratio = ("", "")
        if label in peer:
            theirs = medians[peer[label]]
            ratio = (f"{medians[label][0] / theirs[0]:.2f}", f"{medians[label][1] / theirs[1]:.2f}")
        print(f"| {label} | {sizes[label] / 1e6:.0f} | {statistics.median(cpu):.0f} "
              f"({min(cpu):.0f}-{max(cpu):.0f}) | {statistics.median(wall):.0f} "
              f"({min(wall):.0f}-{max(wall):.0f}) | {ratio[0]} | {ratio[1]} |")


if __name__ == "__main__":
    main()
