"""Benchmark: the processor time the program uses while it waits 10 s for a key.

    LANGUIDE_BINARY=build/dev/src/languide python3 tests/e2e/idle_cpu.py [seconds]

Not a CTest test: it prints the figure (user + system time, from /proc/<pid>/stat).
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import screens  # noqa: E402
from harness import Program  # noqa: E402


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    tick = os.sysconf("SC_CLK_TCK")
    with Program() as program:
        program.wait_for_screen(screens.startup())
        before = program.cpu_ticks()
        time.sleep(seconds)
        used = program.cpu_ticks() - before
        program.keys("Escape")
        program.wait_for_exit()
    print(f"idle {seconds:.0f} s: {used} ticks = {1000 * used / tick:.0f} ms of processor time "
          f"({100 * used / tick / seconds:.2f} %)")


if __name__ == "__main__":
    main()
