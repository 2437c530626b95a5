"""The terminal during the journeys: resizing below 80 x 25 and back in the main menu and
in the viewer, and a help file full of escape sequences, which must reach the screen as
the code page 437 glyphs of its bytes and change nothing else in the terminal."""

import unittest

import screens
from harness import Program, row_text
from screens import AT_BOTTOM, AT_TOP, IN_BETWEEN
from test_journeys import Journey, diskette, entry_names, help_text


class ResizingDuringJourneys(Journey):
    LONG = help_text("Long notes", 40)

    def shrink_and_grow(self, program: Program, expected):
        """Below 80 x 25 the note shows; grown back, the screen is whole and exact."""
        for columns, rows in ((80, 24), (70, 20)):
            program.resize(columns, rows)
            note = f"languide needs 80 x 25; the terminal is {columns} x {rows}"
            program.wait_for(lambda g: row_text(g, 0).rstrip() == note, f"the note for {rows} rows")
        program.resize(80, 25)
        program.wait_for_screen(expected)

    def test_in_the_main_menu_and_in_the_viewer(self):
        entries = entry_names(13)
        shown = screens.pieces(screens.dos_text(entries))
        names = [f"H{n:02d}.TXT" for n in range(13)]
        program = self.start(diskette(self, entries, {names[11]: self.LONG}, filepath=names))
        self.walk(program, [(("Down",) * 11, screens.main_menu(shown, 2, 9, IN_BETWEEN))])
        self.shrink_and_grow(program, screens.main_menu(shown, 2, 9, IN_BETWEEN))
        # The state was kept: the next Down selects the last entry.
        self.walk(program, [
            (("Down",), screens.main_menu(shown, 3, 9, AT_BOTTOM)),
            (("Up", "Enter"), screens.help_viewer(self.LONG)),
            (("PageDown", "Down"), screens.help_viewer(self.LONG, 19)),
        ])
        self.shrink_and_grow(program, screens.help_viewer(self.LONG, 19))
        self.walk(program, [
            (("Down",), screens.help_viewer(self.LONG, 20)),
            (("Escape",), screens.main_menu(shown, 3, 8, AT_BOTTOM)),
        ])


def hostile_lines() -> list:
    """Lines of escape sequences and control bytes, then every byte but LF, CR and 1Ah.
    Any of them reaching the terminal as such would clear it, move the cursor, change
    colours, the character set or the window title, leave the alternate screen, or make
    the terminal answer with input of its own."""
    lines = [
        b"\x1b]0;pwned\x07\x1b]2;pwned too\x1b\\Title \x1b[31;1mred\x1b[0m",
        b"\x1b[2J\x1b[H\x1b[3J\x1b[?1049l\x1b[?25h\x1b[?1h\x1b=\x1bc\x1b#8",
        b"\x9b2J\x9b31m\x9b?1049l\x9d0;c1 title\x9c\x90q\x9c\x8d\x8e\x8f\x85\x84\x07\x07",
        b"\x1b(0lqqk\x1b)0\x0e\x0fxx\x1b[6n\x1b[5n\x1b[c\x1bZ\x1b[18t\x1b[21t\x7f\x08\x08",
        b"\x1bP+q544e\x1b\\\x1b_apc\x1b\\\x1b^pm\x1b\\\x1b[8;10;10t\x1b[4i\x1b[5i"
        b"\x0b\x0c\x09\x00end",
    ]
    every = bytes(b for b in range(1, 256) if b not in (0x0A, 0x0D, 0x1A))
    lines += [every[i:i + 64] for i in range(0, len(every), 64)]
    return lines


class EscapeSequencesInAHelpFile(Journey):
    def test_every_byte_shows_as_its_glyph_and_the_terminal_is_untouched(self):
        data = screens.dos_text(hostile_lines())
        entries = entry_names(2)
        program = self.start(diskette(self, entries, {"HOSTILE.TXT": data},
                                      filepath=["HOSTILE.TXT"] * 2))
        menu = screens.main_menu(screens.pieces(screens.dos_text(entries)))
        program.wait_for_screen(menu)
        title = program.state("pane_title")
        self.walk(program, [
            # As loaded, then rewritten row by row by the scrolling.
            (("Enter",), screens.help_viewer(data)),
            (("Down",), screens.help_viewer(data, 1)),
            (("Up",), screens.help_viewer(data)),
            (("Escape",), menu),
        ])
        self.assertEqual(program.state("pane_title"), title)
        # What the terminal got holds none of the file's sequences, no bell, and, read as
        # UTF-8, no C1 control.
        output = program.pane_output()
        for sequence in (b"\x1b]", b"\x1bP", b"\x1b#8", b"\x1bc", b"\x1b[6n", b"\x1b[5n",
                         b"\x1b[c", b"\x1bZ", b"\x1b[8;10;10t", b"\x07"):
            self.assertFalse(sequence in output, f"{sequence!r} reached the terminal")
        self.assertFalse(any(0x80 <= ord(ch) <= 0x9F for ch in output.decode("utf-8")))
        self.assertEqual(program.state("alternate_on"), "1")
        self.assertEqual(program.state("cursor_flag"), "0")
        self.walk(program, [(("Escape",), screens.exit_question(menu))])
        program.keys("Enter")
        self.assert_left_cleanly(program, 0)


class KeysWhileTooSmall(Journey):
    def test_keys_typed_while_too_small_are_dropped(self):
        """While the note shows, the user cannot see what a key would do: the keys are
        dropped, and the screen grown back is the one left."""
        entries = entry_names(13)
        shown = screens.pieces(screens.dos_text(entries))
        program = self.start(diskette(self, entries, filepath=["NONE.TXT"] * 13))
        self.walk(program, [(("Down",) * 3, screens.main_menu(shown, 0, 3, AT_TOP))])
        program.resize(80, 24)
        note = "languide needs 80 x 25; the terminal is 80 x 24"
        program.wait_for(lambda g: row_text(g, 0).rstrip() == note, "the note")
        program.keys("Down", "Down", "Escape")
        program.keys("Enter")
        program.resize(80, 25)
        program.wait_for_screen(screens.main_menu(shown, 0, 3, AT_TOP))
        self.walk(program, [(("Down",), screens.main_menu(shown, 0, 4, AT_TOP))])


class KeysArrivingTogether(Journey):
    def test_esc_and_enter_in_one_read_are_two_keys(self):
        """Typed quickly over a slow link, Esc and Enter come in one read: the exit
        question opens and Enter answers it, instead of one key being lost."""
        entries = entry_names(3)
        program = self.start(diskette(self, entries, filepath=["NONE.TXT"] * 3))
        program.wait_for_screen(screens.main_menu(screens.pieces(screens.dos_text(entries))))
        program.send_bytes(b"\x1b\r")
        self.assert_left_cleanly(program, 0)


if __name__ == "__main__":
    unittest.main()
