#!/usr/bin/env python3
"""Processor time per key of a line scroll: languide's viewer beside less, on
the terminal benchmark's 2,000-line help file (pty_bench.py's fixtures and
sessions).

    taskset -c 3 bench/key_cpu.py [--languide build/release/src/languide]
                                  [--keys 200] [--rounds 5] [--term xterm-256color]

A key's own processor time, read from /proc/<pid>/task/*/schedstat, comes
out 0 for about half of the keys (the kernel had not yet added the running
time), so the figure of a round is the time over all of its keys, Down and
Up in tens, divided by their number; the rounds alternate between the
programs and the medians are printed. Pin it to one processor (taskset) so
that the program and the benchmark take turns on it.

Python 3 standard library only.
"""

import argparse
import os
import statistics
import sys
import tempfile
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "pty"))
sys.path.insert(0, os.path.join(HERE, "fixtures"))

import make_help  # noqa: E402
from session import Session, cpu_seconds  # noqa: E402
from pty_bench import child_env  # noqa: E402


def per_key(argv, folder, env, ready_keys, quit_keys, keys):
    """Processor time per line-scroll key of one fresh program, in seconds."""
    session = Session(argv, folder, env=env, quiet=0.08)
    for key in ready_keys:
        session.press(key, "ready")
    before = cpu_seconds(session.pid)
    for number in range(keys):
        session.press("Down" if number // 10 % 2 == 0 else "Up", "line scroll")
    after = cpu_seconds(session.pid)
    session.close(quit_keys)
    return (after - before) / keys


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--languide", default=os.path.join(REPO, "build/release/src/languide"))
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--term", default="xterm-256color")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="languide-key-cpu-")
    try:
        make_help.write_help(folder)
        env = child_env(args.term)
        programs = [("languide", [os.path.abspath(args.languide)], ["Space", "Enter"],
                     ["Esc", "Esc", "Enter"]),
                    ("less", ["less", "HELP2K.TXT"], [], ["q"])]
        figures = {name: [] for name, *_ in programs}
        for _ in range(args.rounds):
            for name, argv, ready, quit_keys in programs:
                figures[name].append(per_key(argv, folder, env, ready, quit_keys, args.keys))
        load = os.getloadavg()
        print(f"line scroll, processor time per key over {args.keys} keys, {args.rounds} rounds, "
              f"TERM={args.term}; load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
        for name, values in figures.items():
            spread = ", ".join(f"{v * 1000:.3f}" for v in values)
            print(f"{name:9} median {statistics.median(values) * 1000:.3f} ms  ({spread})")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
