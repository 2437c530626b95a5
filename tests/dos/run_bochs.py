#!/usr/bin/env python3
"""Boots FLAT.IMG in Bochs, which, unlike DOSBox, enforces segment limits in
real mode, and checks what the program (bochs/flat_test.cpp) reports through
port E9: every step ok, then "done".

  run_bochs.py --program FLAT.BIN --work DIR
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

DISKETTE_BYTES = 1474560
STEPS = 10  # the steps flat_test.cpp reports

BOCHSRC = """\
megs: 4
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
floppya: 1_44="{image}", status=inserted
com1: enabled=1, mode=null
boot: floppy
display_library: sdl2
port_e9_hack: enabled=1
speaker: enabled=0
sound: driver=dummy
log: -
panic: action=fatal
error: action=report
info: action=ignore
debug: action=ignore
"""


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    args.work.mkdir(parents=True)
    program = args.program.read_bytes()
    image = args.work / "FLAT.IMG"
    image.write_bytes(program + bytes(DISKETTE_BYTES - len(program)))
    rc = args.work / "bochsrc"
    rc.write_text(BOCHSRC.format(image=image))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    started = time.monotonic()
    # Debian's Bochs starts in its debugger: "c" lets it run. The program
    # ends through the emulator's shutdown port.
    try:
        done = subprocess.run(["bochs", "-q", "-f", str(rc)], input=b"c\n", env=env, cwd=args.work,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        out = done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        out = (expired.stdout or b"").decode(errors="replace")
    print(f"Bochs: {time.monotonic() - started:.1f} s")
    reports = [line for line in out.splitlines() if line.startswith(("ok ", "FAILED ", "done"))]
    for line in reports:
        print(line)
    passed = sum(line.startswith("ok ") for line in reports)
    if passed != STEPS or reports[-1:] != ["done"]:
        print(out[-3000:])
        print(f"{passed} of {STEPS} steps ok")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
