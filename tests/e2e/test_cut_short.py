"""A help file that another program cuts short while the viewer shows it: the viewer reads
the file where it lies, mapped whole, and goes on, showing blank rows where the file's
bytes went (the text ends there, zeros after); it scrolls, goes back to the menu and
leaves as ever."""

import os
import unittest

import screens
from test_journeys import Journey, diskette, entry_names, help_text

LINES = 3000


class CutShort(Journey):
    def test_a_help_file_cut_to_nothing_while_shown(self):
        data = help_text("Notes", LINES)
        entries = entry_names(2)
        folder = diskette(self, entries, {"NOTES.TXT": data, "A.TXT": b"a\r\n"},
                          ["NOTES.TXT", "A.TXT"])
        program = self.start(folder)
        menu = screens.main_menu(screens.pieces(screens.dos_text(entries)))
        self.walk(program, [((), menu), (("Enter",), screens.help_viewer(data))])

        os.truncate(os.path.join(folder, "NOTES.TXT"), 0)
        # The title was made at the load; every line of the file now shows blank.
        title = screens.pieces(data)[0].split(b"\x00")[0]
        zeros = [screens.START_BANNER] + [b"\x00" * 78] * LINES + [screens.END_BANNER]
        self.walk(program, [
            (("PageDown",) * 3, screens.viewer(zeros, 54, title)),
            (("End", "Home", "PageUp", "PageUp", "PageUp"), screens.viewer(zeros, 0, title)),
            (("Escape",), menu),
            (("Escape",), screens.exit_question(menu)),
        ])
        program.keys("Enter")
        self.assert_left_cleanly(program, 0)


if __name__ == "__main__":
    unittest.main()
