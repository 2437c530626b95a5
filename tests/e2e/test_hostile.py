"""What an odd terminal or an odd environment sends the program: signals whose default
ends a process, crashes, mouse reports from a terminal where an earlier program left
mouse tracking on, an Esc delay far too long. The terminal always comes back as it was,
and nothing that is not a key acts as one."""

import os
import signal
import time
import unittest

import screens
from harness import Program
from screens import NO_MARKS
from test_journeys import TERM, Journey, diskette, entry_names

# The sanitizers the binary was built with, as its build says (empty: none).
SANITIZED = os.environ.get("LANGUIDE_SANITIZE", "") != ""


def assert_terminal_back(test: unittest.TestCase, program: Program):
    test.assertEqual(program.stty_after(), program.stty_before())
    test.assertEqual(program.state("alternate_on"), "0")
    test.assertEqual(program.state("cursor_flag"), "1")


class HostileEnvironment(unittest.TestCase):
    def test_a_terminal_type_with_controls_is_written_escaped(self):
        term = "evil\x1b]52;c;ZXZpbA==\x07\x1b[2J"
        with Program(term=term) as program:
            self.assertEqual(program.wait_for_exit(), 1)
            errors = program.stderr()
            self.assertIn(r"'evil\x1B]52;c;ZXZpbA==\x07\x1B[2J'", errors)
            self.assertFalse([c for c in errors if c < " " and c != "\n" or c >= "\x7f"], errors)


class TerminatingSignals(unittest.TestCase):
    def test_each_ends_with_128_plus_its_number_and_the_terminal_back(self):
        for number in (signal.SIGPIPE, signal.SIGUSR1, signal.SIGALRM):
            with self.subTest(signal=number.name), Program() as program:
                program.wait_for_screen(screens.startup())
                program.signal(number)
                self.assertEqual(program.wait_for_exit(), 128 + number)
                assert_terminal_back(self, program)


class Crashes(unittest.TestCase):
    def test_a_crash_gives_the_terminal_back_and_dies_by_its_signal(self):
        for number in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=number.name), Program() as program:
                program.wait_for_screen(screens.startup())
                program.signal(number)
                status = program.wait_for_exit()
                # A sanitizer reports the crash its own way before the process dies.
                if SANITIZED:
                    self.assertNotEqual(status, 0)
                else:
                    self.assertEqual(status, 128 + number)
                assert_terminal_back(self, program)


# A button pressed and released in every encoding: X10 (three raw bytes, here ones
# that are also keys: Space, CR), SGR, urxvt, and "Esc [ 1 M".
MOUSE_REPORTS = [b"\x1b[M !!", b"\x1b[M#!!", b"\x1b[M \r\r", b"\x1b[1M",
                 b"\x1b[<0;10;10M", b"\x1b[<0;10;10m", b"\x1b[32;10;10M"]


class MouseReports(Journey):
    def test_in_the_menu_and_the_exit_question_nothing_happens(self):
        entries = entry_names(3)
        shown = screens.pieces(screens.dos_text(entries))
        program = self.start(diskette(self, entries, filepath=["NONE.TXT"] * 3))
        program.wait_for_screen(screens.main_menu(shown, 0, 0, NO_MARKS))
        # Each report, then a key whose screen shows that the report did nothing:
        # as Enter it would have opened the viewer (and its notice).
        bar = 0
        for report in MOUSE_REPORTS:
            with self.subTest(where="menu", report=report):
                program.send_bytes(report)
                program.keys("Down" if bar == 0 else "Up")
                bar = 1 - bar
                program.wait_for_screen(screens.main_menu(shown, 0, bar, NO_MARKS))
        menu = screens.main_menu(shown, 0, bar, NO_MARKS)
        program.keys("Escape")
        program.wait_for_screen(screens.exit_question(menu, True))
        yes = True
        for report in MOUSE_REPORTS:
            with self.subTest(where="exit question", report=report):
                # As Enter, a report would answer Yes and end the program.
                program.send_bytes(report)
                program.keys("Right" if yes else "Left")
                yes = not yes
                program.wait_for_screen(screens.exit_question(menu, yes))
        self.assertTrue(program.running())
        program.keys("Escape")
        program.wait_for_screen(menu)


class LongEscDelay(unittest.TestCase):
    def test_esc_comes_within_the_longest_delay_without_spinning(self):
        with Program(env={"ESCDELAY": "1000000"}, term=TERM) as program:
            program.wait_for_screen(screens.startup())
            before = program.cpu_ticks()
            start = time.monotonic()
            program.keys("Escape")
            time.sleep(3)
            self.assertLessEqual(program.cpu_ticks() - before, 1, "processor time while waiting")
            self.assertEqual(program.wait_for_exit(timeout=15), 0)
            # The delay is cut to 10 s; the status file comes a little after the end.
            self.assertLess(time.monotonic() - start, 13)
            assert_terminal_back(self, program)


if __name__ == "__main__":
    unittest.main()
