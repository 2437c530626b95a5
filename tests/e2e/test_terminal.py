"""The terminal in every situation: resizing, signals, suspending, losing the
terminal, terminal types, locales, and keys that arrive slowly."""

import signal
import time
import unittest

import screens
from harness import ERASED, Look, Program, row_text


def blank_but(grid, keep_rows, keep_columns):
    """Every cell outside the first keep_rows x keep_columns is a blank."""
    return all(cell.code == 0x20 and not cell.style.reverse
               for r, row in enumerate(grid) for c, cell in enumerate(row)
               if r >= keep_rows or c >= keep_columns)


class Resizing(unittest.TestCase):
    def test_below_80_x_25_and_back(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            for columns, rows in ((80, 24), (60, 30), (79, 25)):
                program.resize(columns, rows)
                note = f"languide needs 80 x 25; the terminal is {columns} x {rows}"
                program.wait_for(lambda g: row_text(g, 0).rstrip() == note[:columns]
                                 and blank_but(g, 1, columns), f"the note for {columns} x {rows}")
            program.resize(80, 25)
            program.wait_for_screen(screens.startup())
            program.keys("Escape")
            self.assertEqual(program.wait_for_exit(), 0)

    def test_larger_terminal_keeps_the_screen_in_place(self):
        with Program(size=(100, 30)) as program:
            grid = program.wait_for_screen(screens.startup())
            self.assertTrue(blank_but(grid, 25, 80))
            program.resize(120, 40)
            grid = program.wait_for_screen(screens.startup())
            self.assertTrue(blank_but(grid, 25, 80))


class Signals(unittest.TestCase):
    def assert_ends(self, program, status):
        self.assertEqual(program.wait_for_exit(), status)
        self.assertEqual(program.stty_after(), program.stty_before())
        self.assertEqual(program.state("alternate_on"), "0")
        self.assertEqual(program.state("cursor_flag"), "1")

    def run_signal(self, number):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.signal(number)
            self.assert_ends(program, 128 + number)

    def test_sigint(self):
        self.run_signal(signal.SIGINT)

    def test_sigterm(self):
        self.run_signal(signal.SIGTERM)

    def test_sighup(self):
        self.run_signal(signal.SIGHUP)

    def test_ctrl_c(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.keys("C-c")
            self.assert_ends(program, 130)

    def test_ctrl_s_and_ctrl_q_are_keys_not_flow_control(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.keys("C-s")
            program.keys("Escape")
            self.assert_ends(program, 0)

    def test_ctrl_z_gives_the_terminal_back_and_fg_repaints(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.keys("C-z")
            program.wait_for(lambda g: program.stopped(), "the program to stop")
            self.assertEqual(program.stty_stopped(), program.stty_before())
            self.assertEqual(program.state("alternate_on"), "0")
            self.assertEqual(program.state("cursor_flag"), "1")
            program.resume()
            program.wait_for_screen(screens.startup())
            self.assertEqual(program.state("cursor_flag"), "0")
            program.keys("Escape")
            self.assert_ends(program, 0)


class LosingTheTerminal(unittest.TestCase):
    def test_closing_the_terminal_ends_the_program(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.kill_session()
            program.wait_until_gone()

    def test_lost_input_ends_as_on_sighup_even_with_sighup_ignored(self):
        # No signal comes: the program sees the terminal hang up and must not spin.
        with Program(ignore_hangup=True) as program:
            program.wait_for_screen(screens.startup())
            program.kill_session()
            program.wait_until_gone()
            self.assertEqual(program.wait_for_exit(), 128 + signal.SIGHUP)


class TerminalTypes(unittest.TestCase):
    def test_colour_terminals(self):
        for term, look in (("xterm-256color", Look.COLOUR256), ("screen-256color", Look.COLOUR256),
                           ("tmux-256color", Look.COLOUR256), ("xterm-direct", Look.DIRECT),
                           ("tmux-direct", Look.DIRECT), ("screen", Look.COLOUR8),
                           ("linux", Look.COLOUR8)):
            with self.subTest(term=term), Program(term=term) as program:
                self.assertIs(program.look, look)
                program.wait_for_screen(screens.startup())
                program.keys("Escape")
                self.assertEqual(program.wait_for_exit(), 0)
                self.assertEqual(program.stty_after(), program.stty_before())
                self.assertEqual(program.state("cursor_flag"), "1")

    def test_no_alternate_screen_leaves_the_screen_blank(self):
        with Program(term="linux") as program:
            program.wait_for_screen(screens.startup())
            program.keys("Escape")
            self.assertEqual(program.wait_for_exit(), 0)
            program.wait_for(lambda g: blank_but(g, 0, 0), "a blank screen")

    def test_terminal_without_colours_is_monochrome(self):
        with Program(term="vt100") as program:
            self.assertIs(program.look, Look.MONO)
            program.wait_for_screen(screens.startup())
            program.keys("Escape")
            self.assertEqual(program.wait_for_exit(), 0)


class Locales(unittest.TestCase):
    def test_a_locale_that_is_not_utf8_gets_stand_ins(self):
        # Each cell one column, frames single-line, the backdrop a checkerboard.
        with Program(lang="C", look=Look.COLOUR256) as program:
            program.wait_for_screen(screens.with_codes(screens.startup(), screens.SINGLE_LINES))


class SlowAndUnknownKeys(unittest.TestCase):
    def test_no_sequence_is_taken_for_esc(self):
        # Any of these taken as Esc plus letters would end the start-up box.
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.send_bytes(b"\x1b[")
            time.sleep(0.2)  # a sequence split by a slow line, well past the Esc delay
            # Each read by the program (the positive sign), and the box still there.
            for data in (b"A",
                         b"\x1b[99;7~",  # nothing a key sends
                         b"\x1bx",        # Alt+x
                         b"\x1bOP\x1b[[A\x1b[1;5A"):
                program.bytes_sent_and_read(data)
            self.assertTrue(program.running())
            program.wait_for_screen(screens.startup())
            program.keys("Escape")
            self.assertEqual(program.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()
