#!/usr/bin/env python3
"""Runs the same journeys through LANGUIDE.EXE in DOSBox and through the
in-memory backend, and compares every screen byte for byte, the exit status
and standard output.

DOSBox runs with no display (SDL_VIDEODRIVER=dummy) on a mounted folder; its
autoexec calls RUN.BAT, which runs each journey in its own folder under the
key feeder (FEEDER.COM) with standard output redirected to OUT.TXT, and reads
the exit status back into STATUS.TXT through a ladder of `if errorlevel N`
lines. The in-memory side is memory_journey, which writes the same files.
FEEDER.COM also writes FREE.BIN, the largest free block of DOS memory before
and after the program: every journey must give back all it took. Standard
output is compared after every LF of the in-memory side is made CR LF, as a
DOS program writes its lines; where a journey names its output, the bytes
on DOS must be exactly those.

  run_journeys.py --mode colour|mono --exe LANGUIDE.EXE --feeder FEEDER.COM
                  --memory-journey memory_journey --diskette DIR --work DIR
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

# The key codes, as src/pc/pc.h states them.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from pc_keys import (CTRL_BREAK, DOWN, ENTER, ESC, F1, LEFT, LOWER_A, LOWER_Y,  # noqa: E402
                     PGDN, PGUP, RIGHT, SPACE, UP)

KEYS_RAN_OUT = 250  # the feeder's status, and the in-memory backend's
OUT_OF_MEMORY = 6
OUT_OF_MEMORY_MESSAGE = b" Not enough memory to hold the text !\n"
BLANK_SCREEN = b"\x20\x07" * 2000

# A help file larger than a PC's conventional memory holds, and one that
# the heap holds with room to spare even within the data segment (the
# near-only build, as under a memory manager), where a help file of
# NEAR_HUGE_HELP_LINES does not fit.
HUGE_HELP_LINES = 20000
LONG_HELP_LINES = 450
NEAR_HUGE_HELP_LINES = 3000
# Help files that need more than the data segment, opened again and again.
LARGE_HELP_LINES = [700, 2000, 5000]
WINDOW_ROWS = 19  # the viewer's rows: a page
REOPENINGS = 20
# The free memory at the start of the journey with little memory: DOSBox's
# `loadfix -N` takes N KB before FEEDER.COM runs.
LITTLE_FREE_KB = 100
LOADFIX_KB = 528
PARAGRAPH = 16


def without(*names: str) -> Callable[[Path], None]:
    def setup(folder: Path) -> None:
        for name in names:
            (folder / name).unlink()
    return setup


def first_help_of(lines: int) -> Callable[[Path], None]:
    def setup(folder: Path) -> None:
        text = [f"A help file of {lines} lines"] + [f"Line {k} of {lines}." for k in range(1, lines)]
        (folder / "README.TXT").write_bytes("".join(l + "\r\n" for l in text).encode("ascii"))
    return setup


def first_help_of_wide(lines: int) -> Callable[[Path], None]:
    """The first help file with `lines` lines of 60 characters."""
    def setup(folder: Path) -> None:
        text = [f"A help file of {lines} lines of 60 characters".ljust(60, ".")]
        text += [f"Line {k:05d} of {lines:05d}: ".ljust(60, "abcdefghij"[k % 10]) for k in range(1, lines)]
        (folder / "README.TXT").write_bytes("".join(l + "\r\n" for l in text).encode("ascii"))
    return setup


def paged_and_reopened(lines: int) -> list[int]:
    """The first entry opened, paged to its end banner and back, closed, and
    opened again REOPENINGS times, the last time paged through again."""
    pages = (lines + 2) // WINDOW_ROWS + 1
    visit = [ENTER] + [PGDN] * pages + [PGUP] * pages + [ESC]
    return [SPACE] + visit + [ENTER, ESC] * (REOPENINGS - 1) + visit + [ESC, ENTER]


def every_entry(diskette: Path) -> list[int]:
    """Opens every entry of a diskette's menu in turn, pages once, and exits."""
    entries = (diskette / "MAINMENU.TXT").read_bytes().count(b"\n")
    return [SPACE] + [ENTER, PGDN, ESC, DOWN] * entries + [ESC, ENTER]


@dataclass
class Journey:
    name: str
    keys: list[int]
    status: int  # what both runs must end with
    setup: Callable[[Path], None] = field(default=lambda folder: None)
    # The DOS program runs out of memory at this key (counted from 0), which
    # the in-memory backend never does: up to it the screens must agree, then
    # DOS must end with the out-of-memory message on a blank screen.
    out_of_memory_at: int | None = None
    diskette: Path | None = None  # another diskette than the fixture
    # The runs it belongs to: "colour" and "mono" on those adapters;
    # "memory", the journeys about memory, on the colour adapter in a DOSBox
    # of its own (the longest run, so that it can go beside the others).
    modes: tuple[str, ...] = ("colour", "mono")
    exe: str = "LANGUIDE.EXE"  # or NEARHEAP.EXE, the build without flat addressing
    loadfix_kb: int | None = None  # memory taken by DOSBox's loadfix before it runs
    output: bytes | None = None  # standard output on DOS, byte for byte


MENU_HELP_EXIT = ([SPACE] + [DOWN] * 12 + [ENTER, PGDN, PGUP, DOWN, DOWN, UP, PGDN, PGDN, PGDN,
                  ESC, UP, ESC, ENTER])

OPENED_FIVE_TIMES = ([SPACE] + ([ENTER] + [PGDN] * 26 + [PGUP, ESC]) * 4 + [DOWN, ENTER, ESC, UP, ENTER]
                     + [PGDN] * 30 + [ESC, ESC, ENTER])

JOURNEYS = [
    Journey("start-up box, Esc", [ESC], 0),
    Journey("menu, scrolling, help file, exit Yes", MENU_HELP_EXIT, 0),
    Journey("exit question, Right, Enter (No), other keys",
            [SPACE, ESC, RIGHT, ENTER, F1, CTRL_BREAK, LOWER_A, DOWN, ESC, LEFT, RIGHT, ESC], KEYS_RAN_OUT),
    Journey("exit question, Right, y, Enter", [SPACE, ESC, RIGHT, LOWER_Y, ENTER], 0),
    Journey("help files in folders, 1Ah, last line, code page",
            [SPACE, DOWN, ENTER, ESC, DOWN, DOWN, DOWN, ENTER, ESC] + [DOWN] * 7 + [ENTER, DOWN, ESC]
            + [DOWN, DOWN, ENTER, PGDN, ESC, DOWN, ENTER, ESC, ESC, ENTER], 0),
    Journey("missing help file: the notice", [SPACE] + [DOWN] * 9 + [ENTER, SPACE, PGDN, ESC, ESC, ENTER], 0),
    # CON.TXT is the console under DOS, which opens as a file does.
    Journey("a device for a help file: the notice", [SPACE] + [DOWN] * 16 + [ENTER, SPACE, ESC, ESC, ENTER], 0),
    Journey("fatal error 2: no MAINMENU.TXT", [SPACE], 2, without("MAINMENU.TXT"),
            output=b" MAINMENU.TXT or FILEPATH.LST not found,\r\n"
                   b" Locate them In the same subdirectory with LANGUIDE.EXE !\r\n"),
    Journey("fatal error 3: no FILEPATH.LST", [SPACE, DOWN, ENTER], 3, without("FILEPATH.LST"),
            output=b" FILEPATH.LST not found,\r\n Create it corresponding to MAINMENU.TXT !\r\n"),
    Journey(f"help file larger than memory ({HUGE_HELP_LINES} lines of 60 characters)",
            [SPACE, ENTER, PGDN, ESC, ESC, ENTER], 0, first_help_of_wide(HUGE_HELP_LINES), out_of_memory_at=1,
            output=b" Not enough memory to hold the text !\r\n"),
    # Memory given back by the viewer is found again: a leak or a heap that
    # does not merge its free blocks would run out on the later visits.
    Journey(f"a help file of {LONG_HELP_LINES} lines, opened five times", OPENED_FIVE_TIMES, 0,
            first_help_of(LONG_HELP_LINES)),
]
# The memory beyond the data segment.
JOURNEYS += [
    Journey(f"a help file of {lines} lines of 60 characters, opened {REOPENINGS + 1} times",
            paged_and_reopened(lines), 0, first_help_of_wide(lines), modes=("memory",))
    for lines in LARGE_HELP_LINES
]
# Without flat addressing the heap is what the data segment leaves.
JOURNEYS += [
    Journey(f"near heap: a help file of {LONG_HELP_LINES} lines, opened five times",
            OPENED_FIVE_TIMES, 0, first_help_of(LONG_HELP_LINES), modes=("memory",),
            exe="NEARHEAP.EXE"),
    Journey(f"near heap: help file larger than memory ({NEAR_HUGE_HELP_LINES} lines)",
            [SPACE, ENTER, PGDN, ESC, ESC, ENTER], 0, first_help_of(NEAR_HUGE_HELP_LINES),
            out_of_memory_at=1, modes=("memory",), exe="NEARHEAP.EXE"),
]
EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
if (EXAMPLES / "MAINMENU.TXT").exists():
    JOURNEYS.append(Journey("the example diskette, every entry", every_entry(EXAMPLES), 0,
                            diskette=EXAMPLES))
    JOURNEYS.append(Journey(f"the example diskette with {LITTLE_FREE_KB} KB free, every entry",
                            every_entry(EXAMPLES), 0, diskette=EXAMPLES, modes=("memory",),
                            loadfix_kb=LOADFIX_KB))

DOSBOX_CONF = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine={machine}
memsize=4
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "{work}"
c:
call RUN.BAT
exit
"""


def journey_batch(folder: str, journey: Journey) -> str:
    lines = ["@echo off", f"cd \\{folder}"]
    if journey.loadfix_kb is not None:
        lines.append(f"loadfix -{journey.loadfix_kb} > NUL")
    lines.append(f"C:\\FEEDER.COM C:\\{journey.exe} > OUT.TXT")
    # `if errorlevel N` holds for a status of N or more: the first that holds,
    # from the top, is the status.
    lines += [f"if errorlevel {n} goto S{n}" for n in range(255, -1, -1)]
    for n in range(256):
        lines += [f":S{n}", f"echo {n}> STATUS.TXT", "goto DONE"]
    lines += [":DONE", "cd \\"]
    if journey.loadfix_kb is not None:
        lines.append("loadfix -f > NUL")
    return "\r\n".join(lines) + "\r\n"


def key_script(keys: list[int]) -> bytes:
    return b"".join(code.to_bytes(2, "little") for code in keys)


def prepare(diskette: Path, folder: Path, journey: Journey) -> None:
    diskette = journey.diskette or diskette
    shutil.copytree(diskette, folder, ignore=shutil.ignore_patterns(".*", "*.md"))
    journey.setup(folder)
    (folder / "KEYS.BIN").write_bytes(key_script(journey.keys))


def run_dosbox(work: Path, machine: str, runs: list[tuple[str, Journey]]) -> None:
    (work / "RUN.BAT").write_bytes(
        ("@echo off\r\n" + "".join(f"call {f}.BAT\r\n" for f, _ in runs)).encode("ascii"))
    for f, journey in runs:
        (work / f"{f}.BAT").write_bytes(journey_batch(f, journey).encode("ascii"))
    conf = work.parent / "dosbox.conf"
    conf.write_text(DOSBOX_CONF.format(machine=machine, work=work))
    home = work.parent / "home"  # DOSBox writes its own settings there
    home.mkdir(exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=str(home))
    started = time.monotonic()
    try:
        # The journeys take a few seconds; a program that waits on something
        # other than the feeder's keys would wait for ever.
        done = subprocess.run(["dosbox", "-conf", str(conf), "-exit"], env=env, cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    except subprocess.TimeoutExpired:
        raise SystemExit(f"DOSBox ({machine}) still ran after 120 s: a journey hangs")
    print(f"DOSBox ({machine}): {len(runs)} journeys in {time.monotonic() - started:.1f} s")
    if done.returncode != 0:
        print(done.stdout.decode(errors="replace"))
        raise SystemExit(f"DOSBox ended with status {done.returncode}")


def results(folder: Path) -> tuple[list[bytes], str, bytes]:
    screens = [p.read_bytes() for p in sorted(folder.glob("S[0-9][0-9][0-9][0-9].SCR"))]
    status_file = folder / "STATUS.TXT"
    status = status_file.read_text().strip() if status_file.exists() else "(none)"
    out_file = folder / "OUT.TXT"
    return screens, status, out_file.read_bytes() if out_file.exists() else b"(none)"


def first_difference(dos: bytes, memory: bytes) -> str:
    for i, (a, b) in enumerate(zip(dos, memory)):
        if a != b:
            cell, which = divmod(i, 2)
            row, column = divmod(cell, 80)
            part = "attribute" if which else "character"
            return f"row {row}, column {column}: {part} {a:02X}h on DOS, {b:02X}h in memory"
    return f"sizes {len(dos)} and {len(memory)}"


def compare(journey: Journey, dos_folder: Path, memory_folder: Path) -> list[str]:
    dos_screens, dos_status, dos_out = results(dos_folder)
    mem_screens, mem_status, mem_out = results(memory_folder)
    faults = []
    # Every key of a journey is read: one screen each, and the last screen.
    if len(mem_screens) != len(journey.keys) + 1:
        faults.append(f"{len(mem_screens)} screens in memory for {len(journey.keys)} keys")
    if mem_status != str(journey.status):
        faults.append(f"status {mem_status} in memory, the journey expects {journey.status}")
    if journey.out_of_memory_at is not None:
        shown = journey.out_of_memory_at + 1
        mem_screens = mem_screens[:shown] + [BLANK_SCREEN]
        mem_status, mem_out = str(OUT_OF_MEMORY), OUT_OF_MEMORY_MESSAGE
    if len(dos_screens) != len(mem_screens):
        faults.append(f"{len(dos_screens)} screens on DOS, {len(mem_screens)} in memory")
    for k, (a, b) in enumerate(zip(dos_screens, mem_screens)):
        if a != b:
            faults.append(f"screen {k}: {first_difference(a, b)}")
            break
    if dos_status != mem_status:
        faults.append(f"status {dos_status} on DOS, {mem_status} in memory")
    if dos_out != mem_out.replace(b"\n", b"\r\n"):
        faults.append(f"standard output {dos_out!r} on DOS, {mem_out!r} in memory")
    if journey.output is not None and dos_out != journey.output:
        faults.append(f"standard output {dos_out!r} on DOS, the journey expects {journey.output!r}")
    return faults + memory_faults(journey, dos_folder)


def memory_faults(journey: Journey, dos_folder: Path) -> list[str]:
    """What FREE.BIN shows: DOS has all its memory back after the program,
    and the program started with as little free as the journey asks."""
    free = (dos_folder / "FREE.BIN").read_bytes() if (dos_folder / "FREE.BIN").exists() else b""
    if len(free) != 4:
        return ["no FREE.BIN from the feeder"]
    before, after = (int.from_bytes(free[i:i + 2], "little") * PARAGRAPH for i in (0, 2))
    faults = []
    if after != before:
        faults.append(f"{before} bytes free in one block before the program, {after} after")
    if journey.loadfix_kb is not None and not (LITTLE_FREE_KB - 4) * 1024 < before <= LITTLE_FREE_KB * 1024:
        faults.append(f"{before} bytes free at the start, not about {LITTLE_FREE_KB} KB: adjust LOADFIX_KB")
    return faults


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["colour", "mono", "memory"], required=True)
    parser.add_argument("--exe", type=Path, required=True)
    parser.add_argument("--near-exe", type=Path, required=True)
    parser.add_argument("--feeder", type=Path, required=True)
    parser.add_argument("--memory-journey", type=Path, required=True)
    parser.add_argument("--diskette", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()
    machine, video_mode = ("hercules", 7) if args.mode == "mono" else ("svga_s3", 3)

    shutil.rmtree(args.work, ignore_errors=True)
    dos_work, memory_work = args.work / "dos", args.work / "memory"
    dos_work.mkdir(parents=True)
    memory_work.mkdir()
    shutil.copy(args.exe, dos_work / "LANGUIDE.EXE")
    shutil.copy(args.near_exe, dos_work / "NEARHEAP.EXE")
    shutil.copy(args.feeder, dos_work / "FEEDER.COM")

    runs = [(f"J{n:02d}", journey) for n, journey in enumerate(JOURNEYS, 1) if args.mode in journey.modes]
    for folder, journey in runs:
        prepare(args.diskette, dos_work / folder, journey)
        prepare(args.diskette, memory_work / folder, journey)
        out = memory_work / f"{folder}.OUT"
        out.mkdir()
        subprocess.run([str(args.memory_journey.resolve()), str(video_mode), "KEYS.BIN", str(out)],
                       cwd=memory_work / folder, check=True, timeout=60)
    run_dosbox(dos_work, machine, runs)

    failed = 0
    for folder, journey in runs:
        faults = compare(journey, dos_work / folder, memory_work / f"{folder}.OUT")
        screens = len(results(dos_work / folder)[0])
        verdict = "ok" if not faults else "FAILED"
        print(f"{folder} {journey.name} ({args.mode}, {screens} screens): {verdict}")
        for fault in faults:
            print(f"    {fault}")
        failed += bool(faults)
    print(f"{len(runs) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
