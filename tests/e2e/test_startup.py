"""The start-up: the first screen cell for cell, leaving with Esc, and the refusals."""

import unittest

import screens
from harness import MARKER, Look, Program, row_text

REFUSAL = b"\a\a\a incorrect video mode  !"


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

    def test_too_small_terminals(self):
        for columns, rows in ((80, 24), (79, 25)):
            with self.subTest(size=(columns, rows)), Program(size=(columns, rows)) as program:
                self.assert_refused(program, f"the terminal is {columns} x {rows}; 80 x 25 is needed")
                # Everything the terminal got after the shell's marker: the message alone.
                self.assertEqual(program.program_output(REFUSAL), REFUSAL)

    def test_standard_output_not_a_terminal(self):
        with Program(stdout_to_file=True) as program:
            self.assert_refused(program, "standard output is not a terminal")
            self.assertEqual(program.stdout(), REFUSAL)

    def test_unknown_terminal_type(self):
        with Program(term="no-such-terminal") as program:
            self.assert_refused(program, "the terminal type 'no-such-terminal' is unknown")
            self.assertEqual(program.program_output(REFUSAL), REFUSAL)

    def test_terminal_that_cannot_place_the_cursor(self):
        with Program(term="dumb") as program:
            self.assert_refused(program, "'dumb'")


if __name__ == "__main__":
    unittest.main()
