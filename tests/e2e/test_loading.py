"""Loading long help files on the real binary: the first page on the terminal while the
rest is read, keys typed meanwhile honoured after it, the finished screen exact; the budget
of held text memory on a file of empty lines and on an endless file; and Ctrl-C, SIGTERM
and a lost terminal in the middle of a load, acted on at once.

A load is held open for as long as a test needs by a help file that ends in a terabyte
hole: no load reads it to its end, so the first page is seen while the load runs, however
busy the machine. Cutting the file then ends the load there. What the screen holds at each
block of a load, and what becomes of the keys typed at any block, the in-memory tests
check exactly (tests/text/stopped_load_test.cpp); these check the terminal's side of it."""

import os
import signal
import sys
import time
import unittest

import screens
from harness import MARKER, Program, row_text
from test_journeys import TERM, Journey, diskette, entry_names

NO_MEMORY = " Not enough memory to hold the text !"
# Only the first rows of a long help file show; these make its first page.
FIRST_LINES = 40
# Far above what the loads of these tests take before they are cut short or ended by a
# signal: an optimised build takes more than a second of loading zeros to reach it.
LOAD_BUDGET = {"LANGUIDE_MAX_MEMORY": "1G"}
# How soon a signal or a lost terminal must end a load that would run for seconds more.
AT_ONCE = 1.0


def numbered(count: int) -> bytes:
    return b"".join(b"Notes: line %d\r\n" % n for n in range(count))


def loading_screen(lines) -> "screens.PcScreen":
    """The viewer while its file loads: its window, rows and key bar, no title line yet."""
    return screens.viewer_key_bar(screens.viewer_window(
        screens.title_bar(screens.backdrop()), lines))


def endless(folder: str, name: str, head: bytes = b""):
    """A file that never ends as far as any load can read: `head`, then a terabyte of
    zeros, all of it a hole that takes no room on the disk (too long to be mapped, so
    read in blocks)."""
    with open(os.path.join(folder, name), "wb") as f:
        f.write(head)
        f.truncate(1 << 40)


def cut(folder: str, name: str, size: int):
    """Another program cuts the file short: a load ends at the new end, keeping what it
    had read (rows of zeros, past the rows these tests look at)."""
    os.truncate(os.path.join(folder, name), size)


class Loading(Journey):
    def open_entry(self, folder: str, env=None, entry: int = 0,
                   ignore_hangup: bool = False) -> Program:
        program = Program(diskette=folder, env=env, term=TERM, ignore_hangup=ignore_hangup)
        self.addCleanup(program.close)
        program.wait_for_screen(screens.startup())
        program.keys("Space")
        shown = screens.pieces(screens.dos_text(entry_names(3)))
        program.wait_for_screen(screens.main_menu(shown))
        program.keys(*(["Down"] * entry))
        program.wait_for_screen(screens.main_menu(shown, 0, entry))
        return program

    def long_load(self):
        """The viewer loading a help file whose first page is FIRST_LINES numbered lines,
        which no load reads to its end; the program, the folder and that first page."""
        folder = diskette(self, entry_names(3), {"A.TXT": b"a\r\n"},
                          ["LONG.TXT", "A.TXT", "A.TXT"])
        head = numbered(FIRST_LINES)
        endless(folder, "LONG.TXT", head)
        program = self.open_entry(folder, LOAD_BUDGET)
        program.keys("Enter")
        # The title line comes at the load's end: this is the screen while it runs.
        program.wait_for_screen(loading_screen(screens.help_pane(head)))
        return program, folder, head

    def test_the_first_page_shows_while_the_load_runs_and_the_finished_screen_after(self):
        program, folder, head = self.long_load()
        cut(folder, "LONG.TXT", len(head))
        program.wait_for_screen(screens.help_viewer(head))
        program.keys("PageDown")
        program.wait_for_screen(screens.help_viewer(head, 18))

    def test_keys_typed_during_the_load_count_after_it(self):
        program, folder, head = self.long_load()
        loading = loading_screen(screens.help_pane(head))
        program.keys("PageDown", "Down")
        # Read only once the load is over: the screen stays the loading one, a moment after
        # the keys were sent.
        time.sleep(0.1)
        program.wait_for_screen(loading, timeout=0.1)
        cut(folder, "LONG.TXT", len(head))
        program.wait_for_screen(screens.help_viewer(head, 19))
        self.assertTrue(program.running())

    def assert_out_of_memory(self, program: Program):
        self.assert_left_cleanly(program, 6)
        message = (NO_MEMORY + "\r\n").encode()  # its line ended, LF as CR LF on a terminal
        self.assertTrue(program.program_output(message).endswith(message))
        grid = program.wait_for(lambda g: row_text(g, 1).rstrip() == NO_MEMORY, "the message")
        self.assertEqual(row_text(grid, 0).rstrip(), MARKER)

    def test_the_budget_ends_a_file_of_empty_lines(self):
        files = {"EMPTY.TXT": b"\r\n" * 2_000_000, "A.TXT": b"a\r\n", "B.TXT": b"b\r\n"}
        folder = diskette(self, entry_names(3), files, list(files))
        program = self.open_entry(folder, {"LANGUIDE_MAX_MEMORY": "16M"})
        program.keys("Enter")
        self.assert_out_of_memory(program)

    def test_the_budget_ends_an_endless_file(self):
        folder = diskette(self, entry_names(3), {"A.TXT": b"a\r\n"},
                          ["ENDLESS.TXT", "A.TXT", "A.TXT"])
        endless(folder, "ENDLESS.TXT")
        program = self.open_entry(folder, {"LANGUIDE_MAX_MEMORY": "16M"})
        program.keys("Enter")
        self.assert_out_of_memory(program)

    def interrupted_load(self, ignore_hangup: bool = False) -> Program:
        """The viewer loading an endless file, its first page already shown. The budget
        would end the load (status 6) seconds after the first page; a signal that ends the
        program first was acted on during the load."""
        folder = diskette(self, entry_names(3), {"A.TXT": b"a\r\n"},
                          ["ENDLESS.TXT", "A.TXT", "A.TXT"])
        endless(folder, "ENDLESS.TXT")
        program = self.open_entry(folder, LOAD_BUDGET, ignore_hangup=ignore_hangup)
        program.keys("Enter")
        zeros = [screens.START_BANNER] + [b" " * 78] * 18
        program.wait_for_screen(loading_screen(zeros))
        return program

    def assert_ends_at_once(self, program: Program, end, what: str) -> float:
        """Does `end` and measures how long the program takes to be gone."""
        start = time.monotonic()
        end(program)
        program.wait_until_gone()
        took = time.monotonic() - start
        print(f"\n{what} ended the load after {took * 1000:.0f} ms", file=sys.stderr)
        self.assertLess(took, AT_ONCE, f"s from {what} to the end")
        return took

    def test_signals_end_a_load_at_once(self):
        for name, send, status in (
                ("Ctrl-C", lambda p: p.keys("C-c"), 128 + signal.SIGINT),
                ("SIGTERM", lambda p: p.signal(signal.SIGTERM), 128 + signal.SIGTERM),
                ("SIGHUP", lambda p: p.signal(signal.SIGHUP), 128 + signal.SIGHUP)):
            with self.subTest(name):
                program = self.interrupted_load()
                self.assert_ends_at_once(program, send, name)
                self.assert_left_cleanly(program, status)

    def test_a_lost_terminal_ends_a_load_at_once(self):
        # SIGHUP ignored: the program sees the terminal go away by itself.
        program = self.interrupted_load(ignore_hangup=True)
        self.assert_ends_at_once(program, Program.kill_session, "the lost terminal")
        self.assertEqual(program.wait_for_exit(), 128 + signal.SIGHUP)


if __name__ == "__main__":
    unittest.main()
