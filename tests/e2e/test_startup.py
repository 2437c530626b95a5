"""The start-up: the first screen cell for cell, leaving with Esc, a terminal too small
at start, and the refusals."""

import os
import signal
import unittest

import screens
from harness import MARKER, Look, Program, row_text
from screens import AT_TOP

# Fatal error 1's message, its line ended; on a terminal the LF arrives as CR LF.
REFUSAL = b"\a\a\a incorrect video mode  !\n"
REFUSAL_ON_TERMINAL = b"\a\a\a incorrect video mode  !\r\n"
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "examples")


class StartUpScreen(unittest.TestCase):
    def test_backdrop_title_bar_start_up_box_and_key_bar(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            self.assertEqual(program.state("cursor_flag"), "0", "the cursor is hidden")
            self.assertEqual(program.state("alternate_on"), "1")

    def test_esc_leaves_the_terminal_as_it_was(self):
        with Program() as program:
            program.wait_for_screen(screens.startup())
            program.keys("Escape")
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.stty_after(), program.stty_before())
            self.assertEqual(program.state("alternate_on"), "0")
            self.assertEqual(program.state("cursor_flag"), "1")
            self.assertEqual(row_text(program.screen(), 0).rstrip(), MARKER)
            self.assertEqual(program.stderr(), "")

    def test_no_color_gives_the_monochrome_adapter(self):
        # The key bar (70h) alone in reverse video; bit 3 bold.
        with Program(env={"NO_COLOR": "1"}) as program:
            self.assertIs(program.look, Look.MONO)
            program.wait_for_screen(screens.startup())
            program.keys("Escape")
            self.assertEqual(program.wait_for_exit(), 0)

    def test_an_empty_no_color_keeps_the_colours(self):
        with Program(env={"NO_COLOR": ""}, look=Look.COLOUR256) as program:
            program.wait_for_screen(screens.startup())


class Refusals(unittest.TestCase):
    """Fatal error 1: nothing drawn, the message after the terminal is given back."""

    def assert_refused(self, program, reason):
        self.assertEqual(program.wait_for_exit(), 1)
        self.assertIn(reason, program.stderr())
        self.assertEqual(program.stderr().count("\n"), 1, "one line on standard error")
        self.assertEqual(program.stty_after(), program.stty_before())

    def test_standard_output_not_a_terminal(self):
        with Program(stdout_to_file=True) as program:
            self.assert_refused(program, "standard output is not a terminal")
            self.assertEqual(program.stdout(), REFUSAL)
            self.assertTrue(program.stderr().endswith("\n"))

    def test_unknown_terminal_type(self):
        with Program(term="no-such-terminal") as program:
            self.assert_refused(program, "the terminal type 'no-such-terminal' is unknown")
            # Everything the terminal got after the shell's marker: the message alone.
            self.assertEqual(program.program_output(REFUSAL_ON_TERMINAL), REFUSAL_ON_TERMINAL)

    def test_the_message_and_the_reason_are_two_lines_on_one_terminal(self):
        with Program(term="no-such-terminal", stderr_to_terminal=True) as program:
            reason = b"languide: the terminal type 'no-such-terminal' is unknown\r\n"
            self.assertEqual(program.program_output(reason), REFUSAL_ON_TERMINAL + reason)
            self.assertEqual(program.wait_for_exit(), 1)

    def test_terminal_that_cannot_place_the_cursor(self):
        with Program(term="dumb") as program:
            self.assert_refused(program, "'dumb'")


class TooSmallAtStart(unittest.TestCase):
    """Most terminals open at 80 x 24: the program shows its note and waits until the
    terminal is large enough, then the start-up box appears whole."""

    TERM = "tmux-256color"  # no back-colour erase: every cell of the screens counts

    def wait_for_note(self, program, columns, rows):
        note = f"languide needs 80 x 25; the terminal is {columns} x {rows}"
        program.wait_for(lambda g: row_text(g, 0).rstrip() == note[:columns]
                         and all(row_text(g, r).strip() == "" for r in range(1, rows)),
                         f"the note for {columns} x {rows}")

    def test_the_note_waits_and_the_journey_goes_on_once_large_enough(self):
        with open(os.path.join(EXAMPLES, "MAINMENU.TXT"), "rb") as f:
            entries = screens.pieces(f.read())
        for columns, rows in ((80, 24), (79, 25)):
            with self.subTest(size=(columns, rows)), \
                    Program(diskette=EXAMPLES, size=(columns, rows), term=self.TERM) as program:
                self.wait_for_note(program, columns, rows)
                # A key read while the note shows (the positive sign) is dropped, and
                # the program waits on.
                program.keys_read("Space")
                self.wait_for_note(program, columns, rows)
                self.assertTrue(program.running(), "the program waits")
                self.assertEqual(program.state("alternate_on"), "1")
                program.resize(80, 25)
                program.wait_for_screen(screens.startup())
                program.keys("Space")
                menu = screens.main_menu(entries, 0, 0, AT_TOP)
                program.wait_for_screen(menu)
                program.keys("Escape")
                program.wait_for_screen(screens.exit_question(menu))
                program.keys("Enter")
                self.assertEqual(program.wait_for_exit(), 0)
                self.assertEqual(program.stty_after(), program.stty_before())
                self.assertEqual(program.stderr(), "")

    def test_ctrl_c_sigterm_and_hang_up_at_the_note_end_it(self):
        ends = (("Ctrl-C", lambda p: p.keys("C-c"), 128 + signal.SIGINT),
                ("SIGTERM", lambda p: p.signal(signal.SIGTERM), 128 + signal.SIGTERM))
        for name, end, status in ends:
            with self.subTest(end=name), Program(size=(80, 24), term=self.TERM) as program:
                self.wait_for_note(program, 80, 24)
                end(program)
                self.assertEqual(program.wait_for_exit(), status)
                self.assertEqual(program.stty_after(), program.stty_before())
                self.assertEqual(program.state("alternate_on"), "0")
                self.assertEqual(program.state("cursor_flag"), "1")
                self.assertEqual(program.stderr(), "")
        with Program(size=(80, 24), term=self.TERM) as program:
            self.wait_for_note(program, 80, 24)
            program.kill_session()
            program.wait_until_gone()


if __name__ == "__main__":
    unittest.main()
