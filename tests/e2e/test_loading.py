"""Loading long help files on the real binary: the first page on the screen at once while
the rest is read, the finished screen exact after; the budget of held text memory on a
file of empty lines and on an endless file; and Ctrl-C, SIGTERM and a lost terminal in
the middle of a load, acted on at once."""

import os
import signal
import time
import unittest

import screens
from harness import MARKER, Program, differences, row_text
from test_journeys import TERM, Journey, diskette, entry_names

NO_MEMORY = " Not enough memory to hold the text !"
# Only the first rows of a long help file show; these make its first page.
FIRST_LINES = 40


def numbered(count: int) -> bytes:
    return b"".join(b"Notes: line %d\r\n" % n for n in range(count))


def loading_screen(lines) -> "screens.PcScreen":
    """The viewer while its file loads: its window, rows and key bar, no title line yet."""
    return screens.viewer_key_bar(screens.viewer_window(
        screens.title_bar(screens.backdrop()), lines))


def endless(folder: str, name: str):
    """A file that never ends as far as any load can read: a terabyte of zeros, all
    of it a hole that takes no room on the disk (too long to be mapped, so read in
    blocks)."""
    with open(os.path.join(folder, name), "wb") as f:
        f.truncate(1 << 40)


class Loading(Journey):
    def open_entry(self, folder: str, env=None, entry: int = 0,
                   ignore_hangup: bool = False, crowded: bool = False) -> Program:
        program = Program(diskette=folder, env=env, term=TERM, ignore_hangup=ignore_hangup,
                          crowded=crowded)
        self.addCleanup(program.close)
        program.wait_for_screen(screens.startup())
        program.keys("Space")
        shown = screens.pieces(screens.dos_text(entry_names(3)))
        program.wait_for_screen(screens.main_menu(shown))
        program.keys(*(["Down"] * entry))
        program.wait_for_screen(screens.main_menu(shown, 0, entry))
        return program

    def see_first_page(self, program: Program, expected, limit: float = 5.0):
        """Enter, then the screen is `expected` at one of the looks that follow, read as
        fast as tmux answers."""
        start = time.monotonic()
        program.keys("Enter")
        while screens_differ(program, expected):
            if time.monotonic() - start > limit:
                program.wait_for_screen(expected, timeout=0.1)  # lists the differences
            time.sleep(0.002)

    def long_file(self, crowded: bool = False) -> Program:
        files = {"LONG.TXT": numbered(2_000_000), "A.TXT": b"a\r\n", "B.TXT": b"b\r\n"}
        return self.open_entry(diskette(self, entry_names(3), files, list(files)),
                               crowded=crowded)

    def test_the_first_page_shows_at_once_and_the_finished_screen_after(self):
        # An optimised build reads the whole file within one look of tmux at the screen
        # on a busy machine, so the program is slowed down until the page is seen; the
        # first page needs one block of the file, the end of the load all of them.
        program = self.long_file(crowded=True)
        head = numbered(FIRST_LINES)
        program.slow_down()
        # Seen while the load still runs: before the title line, which comes at its end.
        self.see_first_page(program, loading_screen(screens.help_pane(head)))
        program.speed_up()
        program.wait_for_screen(screens.help_viewer(head), timeout=60)
        program.keys("PageDown")
        program.wait_for_screen(screens.help_viewer(head, 18), timeout=10)

    def test_keys_typed_during_the_load_count_after_it(self):
        program = self.long_file(crowded=True)
        head = numbered(FIRST_LINES)
        loading = loading_screen(screens.help_pane(head))
        program.slow_down()
        self.see_first_page(program, loading)
        program.keys("PageDown", "Down")
        # Slowed down, the load is still running once tmux has sent the keys.
        self.assertFalse(screens_differ(program, loading))
        program.speed_up()
        program.wait_for_screen(screens.help_viewer(head, 19), timeout=60)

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
        would end the load (status 6) long after the first page; a signal that ends the
        program first was acted on during the load."""
        folder = diskette(self, entry_names(3), {"A.TXT": b"a\r\n"},
                          ["ENDLESS.TXT", "A.TXT", "A.TXT"])
        endless(folder, "ENDLESS.TXT")
        program = self.open_entry(folder, {"LANGUIDE_MAX_MEMORY": "1G"},
                                  ignore_hangup=ignore_hangup)
        zeros = [screens.START_BANNER] + [b" " * 78] * 18
        self.see_first_page(program, loading_screen(zeros))
        return program

    def test_signals_end_a_load_at_once(self):
        for name, send, status in (
                ("Ctrl-C", lambda p: p.keys("C-c"), 128 + signal.SIGINT),
                ("SIGTERM", lambda p: p.signal(signal.SIGTERM), 128 + signal.SIGTERM),
                ("SIGHUP", lambda p: p.signal(signal.SIGHUP), 128 + signal.SIGHUP)):
            with self.subTest(name):
                program = self.interrupted_load()
                send(program)
                self.assert_left_cleanly(program, status)

    def test_a_lost_terminal_ends_a_load_at_once(self):
        # SIGHUP ignored: the program sees the terminal go away by itself.
        program = self.interrupted_load(ignore_hangup=True)
        program.kill_session()
        self.assertEqual(program.wait_for_exit(), 128 + signal.SIGHUP)


def screens_differ(program: Program, expected) -> bool:
    return bool(differences(program.screen(), expected, program.look))


if __name__ == "__main__":
    unittest.main()
