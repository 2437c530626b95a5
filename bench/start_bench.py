#!/usr/bin/env python3
"""Start-up benchmark: what starting languide costs beside starting less.

Three measures, each over --runs fresh processes, languide and less in turn
(A B A B ...), every process pinned to one processor (--cpu), the benchmark's own
process too, whose children inherit it:

- `--version`: processor time (user + system, from wait4) of the whole
  process, standard output a pipe that is read;
- first screen and Esc: the program in a pseudo-terminal of 80 x 25
  (TERM=xterm-256color, C.UTF-8) until its first frame is written and the
  terminal has been quiet for --quiet ms, then the key that leaves it (Esc
  for languide, q for less) and the wait for its end: the processor time of
  the whole process, and its peak resident memory (VmHWM) at the first frame;
- the same for languide with a zip as the diskette: the benchmark's
  diskette zipped twice, stored (zip -0, read by languide's own zip reader
  alone) and deflated (zip -9, its members unpacked through libarchive,
  which is then loaded).

less shows the 2,000-line help file of the diskette, as in pty_bench.py.
The table gives each figure's median, its 10th and 90th percentiles, and
the ratio of the medians to less's.

    bench/start_bench.py [--languide build/release/src/languide] [--runs 200] [--cpu N]

Python 3 standard library only (zip made with the zip command).
"""

import argparse
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "fixtures"))
sys.path.insert(0, os.path.join(HERE, "pty"))

import make_help  # noqa: E402
from session import peak_memory_kib  # noqa: E402


def cpu_ms(usage):
    return (usage.ru_utime + usage.ru_stime) * 1000


def spawn(argv, env, tty=None, out=None):
    """The process of argv, started by posix_spawn (vfork and exec: no copy
    of this interpreter is paid for in the child's figures), on this
    process's processor; in a new session with `tty` as its controlling
    terminal and its standard files, or with standard output `out`."""
    actions = []
    if tty is not None:
        actions = [(os.POSIX_SPAWN_OPEN, k, tty, os.O_RDWR, 0) for k in (0, 1, 2)]
    elif out is not None:
        actions = [(os.POSIX_SPAWN_DUP2, out, 1)]
    return os.posix_spawnp(argv[0], argv, env, file_actions=actions, setsid=tty is not None)


def version_run(argv, env):
    """Processor ms of `argv --version` run to its end."""
    read, write = os.pipe()
    pid = spawn(argv, env, out=write)
    os.close(write)
    while os.read(read, 65536):
        pass
    os.close(read)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv}: exit status {status}")
    return cpu_ms(usage)


def screen_run(argv, env, quiet, leave):
    """(processor ms to the end, VmHWM KiB at the first frame) of one start
    to the first frame and the key `leave`."""
    fd, slave = os.openpty()
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    path = os.ttyname(slave)
    pid = spawn(argv, env, tty=path)
    os.close(slave)
    got = 0
    last = None
    deadline = time.perf_counter() + 5
    while True:
        wait = (last + quiet if last is not None else deadline) - time.perf_counter()
        ready, _, _ = select.select([fd], [], [], max(wait, 0))
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            break
        got += len(chunk)
        last = time.perf_counter()
        if b"\x1b[6n" in chunk:
            os.write(fd, b"\x1b[1;1R")
    memory = peak_memory_kib(pid)
    os.write(fd, leave)
    while True:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    if got == 0 or os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv}: {got} bytes, exit status {status}")
    return cpu_ms(usage), memory


def spread(values):
    ordered = sorted(values)
    def at(q):
        return ordered[min(len(ordered) - 1, int(q * len(ordered)))]
    return statistics.median(ordered), at(0.1), at(0.9)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--languide", default=os.path.join(REPO, "build/release/src/languide"))
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--quiet", type=float, default=30.0, help="ms of quiet that end a frame")
    args = parser.parse_args()
    languide = os.path.abspath(args.languide)
    env = {**os.environ, "TERM": "xterm-256color", "LC_ALL": "C.UTF-8"}
    env.pop("LESS", None)
    env.pop("LESSOPEN", None)
    quiet = args.quiet / 1000
    # The children inherit the processor; this process mostly waits.
    os.sched_setaffinity(0, {args.cpu})

    work = tempfile.mkdtemp(prefix="languide-start-")
    try:
        folder = os.path.join(work, "diskette")
        os.mkdir(folder)
        make_help.write_help(folder)
        names = sorted(os.listdir(folder))
        for name, level in (("stored.zip", "-0"), ("deflated.zip", "-9")):
            subprocess.run(["zip", "-q", level, os.path.join(work, name)] + names, cwd=folder,
                           check=True)
        less = ["less", os.path.join(folder, "HELP2K.TXT")]
        cases = [
            ("--version", "languide", lambda: version_run([languide, "--version"], env),
             "less", lambda: version_run(["less", "--version"], env)),
        ]
        for label, operand in (("first screen and Esc", None),
                               ("first screen and Esc, stored zip", "stored.zip"),
                               ("first screen and Esc, deflated zip", "deflated.zip")):
            argv = [languide, os.path.join(work, operand) if operand else folder]
            cases.append((label, "languide",
                          lambda argv=argv: screen_run(argv, env, quiet, b"\x1b"),
                          "less 2k", lambda: screen_run(less, env, quiet, b"q")))
        load = os.getloadavg()
        print(f"{args.runs} runs each, pinned to processor {args.cpu} of {os.cpu_count()}; "
              f"load average before {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
        print()
        print("| what | program | CPU ms median (p10-p90) | ratio to less | "
              "VmHWM at first frame KiB median (p10-p90) |")
        print("| --- | --- | --- | --- | --- |")
        for label, name, run, peer, peer_run in cases:
            mine, theirs, mine_kib, theirs_kib = [], [], [], []
            for _ in range(args.runs):
                for results, kib, function in ((mine, mine_kib, run), (theirs, theirs_kib, peer_run)):
                    got = function()
                    if isinstance(got, tuple):
                        results.append(got[0])
                        kib.append(got[1])
                    else:
                        results.append(got)
            m, t = spread(mine), spread(theirs)
            for who, figures, kib, ratio in ((name, m, mine_kib, f"{m[0] / t[0]:.2f}"),
                                             (peer, t, theirs_kib, "")):
                memory = "-"
                if kib:
                    k = spread(kib)
                    memory = f"{k[0]:,.0f} ({k[1]:,}-{k[2]:,})"
                print(f"| {label} | {who} | {figures[0]:.2f} ({figures[1]:.2f}-{figures[2]:.2f}) | "
                      f"{ratio} | {memory} |", flush=True)
        load = os.getloadavg()
        print()
        print(f"load average after {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
