"""Journeys through the whole program on the real binary: the main menu with its bar and
scroll marks, the help viewer with its banners and title, the notice for a missing help
file, the fatal errors of missing data files, and the exit question answered every way.
After every step the whole screen is compared cell by cell, colours included, with the
screen built from the window texts (screens.py).

The terminal is tmux-256color: it has no back-colour erase, so every cell is checked.
Palettes walks one journey that shows every attribute the program writes under each way
the PC's colours reach a terminal."""

import os
import shutil
import tempfile
import unittest

import screens
from harness import MARKER, Look, Program, row_text, searched_note
from screens import AT_BOTTOM, AT_TOP, IN_BETWEEN, NO_MARKS

TERM = "tmux-256color"
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "examples")


def entry_names(count: int) -> list:
    """Menu entries; the fourth is longer than the 59 characters the menu shows."""
    names = [f"  Entry {n:02d}: installing driver number {n}" for n in range(count)]
    if count > 3:
        names[3] = ("  A long entry: " + "tcp/ip driver notes " * 4)[:70]
    return names


def help_text(name: str, count: int) -> bytes:
    """A help file of `count` lines, its first line the title."""
    return screens.dos_text([f"{name}: line {n:02d} of {count}" for n in range(count)])


def diskette(test: unittest.TestCase, entries=None, files=None, filepath=None) -> str:
    """A folder holding MAINMENU.TXT (unless `entries` is None), FILEPATH.LST (unless
    `filepath` is None) and the help files `files` (None: not there), lines ended by CR LF."""
    folder = tempfile.mkdtemp(prefix="languide-diskette-")
    test.addCleanup(shutil.rmtree, folder, True)
    contents = dict(files or {})
    if entries is not None:
        contents["MAINMENU.TXT"] = screens.dos_text(entries)
    if filepath is not None:
        contents["FILEPATH.LST"] = screens.dos_text(filepath)
    for name, data in contents.items():
        if data is None:
            continue
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return folder


class Journey(unittest.TestCase):
    """Starts the program on a diskette and walks it through steps of (keys, screen)."""

    def start(self, folder: str, env=None, size=(80, 25), term=TERM) -> Program:
        program = Program(diskette=folder, env=env, size=size, term=term)
        self.addCleanup(program.close)
        program.wait_for_screen(screens.startup())
        program.keys("Space")
        return program

    def walk(self, program: Program, steps):
        for number, (keys, expected) in enumerate(steps):
            with self.subTest(step=number, keys=keys):
                if keys:
                    program.keys(*keys)
                program.wait_for_screen(expected)

    def assert_left_cleanly(self, program: Program, status: int, stderr: str = ""):
        self.assertEqual(program.wait_for_exit(), status)
        self.assertEqual(program.stty_after(), program.stty_before())
        self.assertEqual(program.state("alternate_on"), "0")
        self.assertEqual(program.state("cursor_flag"), "1")
        self.assertEqual(program.stderr(), stderr)


class MainMenu(Journey):
    def menu(self, count: int):
        entries = entry_names(count)
        shown = screens.pieces(screens.dos_text(entries))
        program = self.start(diskette(self, entries, filepath=["NONE.TXT"] * count))

        def screen(top, bar, marks=NO_MARKS):
            return screens.main_menu(shown, top, bar, marks)
        return program, screen

    def test_ten_entries_move_the_bar_and_never_show_marks(self):
        program, menu = self.menu(10)
        self.walk(program, [
            ((), menu(0, 0)),
            # Keys the menu ignores; only the Down at the end moves the bar.
            (("F1", "PageUp", "PageDown", "Left", "Right", "Home", "a", "Space", "Tab", "Down"),
             menu(0, 1)),
            *[(("Down",), menu(0, bar)) for bar in range(2, 10)],
            # Down on the last entry changes nothing: the Up after it lands on row 8.
            (("Down", "Down", "Up"), menu(0, 8)),
            (("Up",) * 8, menu(0, 0)),
            # Up on the first entry changes nothing either.
            (("Up", "Up", "Down"), menu(0, 1)),
        ])

    def test_eleven_entries_scroll_on_the_tenth_down_and_back(self):
        program, menu = self.menu(11)
        self.walk(program, [
            ((), menu(0, 0, AT_TOP)),
            *[(("Down",), menu(0, bar, AT_TOP)) for bar in range(1, 10)],
            # The tenth Down scrolls by one line; the bar stays on the last row.
            (("Down",), menu(1, 9, AT_BOTTOM)),
            # Down on the last entry changes nothing; moving up without scrolling keeps
            # the bottom mark.
            (("Down", "Down", "Up"), menu(1, 8, AT_BOTTOM)),
            *[(("Up",), menu(1, bar, AT_BOTTOM)) for bar in range(7, -1, -1)],
            (("Up",), menu(0, 0, AT_TOP)),
            (("Up", "Up", "Down"), menu(0, 1, AT_TOP)),
        ])

    def test_a_long_list_shows_both_move_marks_between_its_ends(self):
        # Every row of the marks table that a list longer than the window reaches. The
        # frame is drawn again on every Up and Down, so the move-down mark that follows
        # the bottom mark leaves nothing of the longer text behind.
        program, menu = self.menu(13)
        self.walk(program, [
            (("Down",) * 10, menu(1, 9, IN_BETWEEN)),
            (("Down",), menu(2, 9, IN_BETWEEN)),
            (("Down",), menu(3, 9, AT_BOTTOM)),
            (("Up",) * 9, menu(3, 0, AT_BOTTOM)),
            (("Up",), menu(2, 0, IN_BETWEEN)),
            (("Up",), menu(1, 0, IN_BETWEEN)),
            (("Up",), menu(0, 0, AT_TOP)),
        ])

    def test_the_example_diskette(self):
        with open(os.path.join(EXAMPLES, "MAINMENU.TXT"), "rb") as f:
            shown = screens.pieces(f.read())
        program = self.start(EXAMPLES)
        self.walk(program, [
            ((), screens.main_menu(shown, 0, 0, AT_TOP)),
            (("Down",) * 12, screens.main_menu(shown, 3, 9, IN_BETWEEN)),
            (("Down",) * 3, screens.main_menu(shown, 6, 9, AT_BOTTOM)),
        ])


class ExitQuestion(Journey):
    # Each answer: steps of (key, what follows): the dialog with Yes or No selected, the
    # menu as it was, or the end of the program.
    ANSWERS = {
        "Enter at once": [("Escape", "yes"), ("Enter", "ends")],
        "Esc": [("Escape", "yes"), ("Escape", "menu")],
        "Right then Enter": [("Escape", "yes"), ("Right", "no"), ("Enter", "menu")],
        "N then Y then Enter": [("Escape", "yes"), ("N", "no"), ("Y", "yes"), ("Enter", "ends")],
        "Right, Left, Space, y": [("Escape", "yes"), ("Right", "no"), ("Left", "yes"),
                                  ("Space", "no"), ("y", "yes"), ("Escape", "menu")],
    }

    def answer(self, steps, mono: bool = False):
        # The menu scrolled, with the bar on row 17 under the dialog's shadow.
        entries = screens.pieces(screens.dos_text(entry_names(13)))
        program = self.start(diskette(self, entry_names(13), filepath=[]),
                             env={"NO_COLOR": "1"} if mono else None)
        self.assertIs(program.look, Look.MONO if mono else Look.COLOUR256)
        menu = screens.main_menu(entries, 1, 9, IN_BETWEEN, mono=mono)
        self.walk(program, [(("Down",) * 10, menu)])
        for key, then in steps:
            with self.subTest(key=key, then=then):
                program.keys(key)
                if then == "ends":
                    self.assert_left_cleanly(program, 0)
                    grid = program.wait_for(lambda g: row_text(g, 1).strip() == "",
                                            "the shell's screen")
                    self.assertEqual(row_text(grid, 0).rstrip(), MARKER)
                    return
                if then == "menu":
                    program.wait_for_screen(menu)
                else:
                    program.wait_for_screen(screens.exit_question(menu, then == "yes", mono))
        # Back in the menu, which goes on from the same entry.
        self.walk(program, [(("Down",), screens.main_menu(entries, 2, 9, IN_BETWEEN, mono=mono))])

    def test_every_answer(self):
        for name, steps in self.ANSWERS.items():
            with self.subTest(answer=name):
                self.answer(steps)

    def test_monochrome_buttons_are_reverse_video(self):
        self.answer(self.ANSWERS["Right then Enter"], mono=True)
        self.answer(self.ANSWERS["Enter at once"], mono=True)


class HelpViewer(Journey):
    LONG = help_text("Long notes", 40)     # 42 lines with the banners

    def viewer_of(self, files: dict, count=None):
        names = list(files)
        count = count or len(names)
        entries = entry_names(count)
        folder = diskette(self, entries, files, filepath=names)
        return self.start(folder), screens.pieces(screens.dos_text(entries))

    def test_line_and_page_scrolling_to_both_ends_and_back(self):
        program, entries = self.viewer_of({"LONG.TXT": self.LONG})

        def view(top):
            return screens.help_viewer(self.LONG, top)
        self.walk(program, [
            ((), screens.main_menu(entries)),
            (("Enter",), view(0)),
            (("Down",), view(1)), (("Down",), view(2)), (("Down",), view(3)),
            (("Up",), view(2)), (("Up",), view(1)), (("Up",), view(0)),
            # Up at the start banner does not move; the Down after it shows line 1.
            (("Up", "PageUp", "Down"), view(1)),
            (("Up",), view(0)),
            # A page is 18 lines; the last page ends with the end banner on row 2.
            (("PageDown",), view(18)), (("PageDown",), view(36)), (("PageDown",), view(41)),
            # Nothing scrolls past the end banner: the Up after lands on line 40.
            (("PageDown", "Down", "Up"), view(40)),
            (("Down",), view(41)),
            (("PageUp",), view(23)), (("PageUp",), view(5)), (("PageUp",), view(0)),
            (("PageUp", "Down"), view(1)),
            # Keys the viewer takes without moving (or ignores) leave it alone.
            (("F1", "Left", "Right", "Home", "End", "Enter", "a", "5", "Down"), view(2)),
            (("Escape",), screens.main_menu(entries)),
        ])

    def test_help_files_shorter_than_the_viewer_and_visits_in_a_row(self):
        # 17 lines: the end banner still on row 20; 18 lines: shown only after scrolling.
        # An empty file: both banners and a blank title.
        files = {"EMPTY.TXT": b"", "FIVE.TXT": help_text("Five", 5),
                 "SEVNTEEN.TXT": help_text("Seventeen", 17),
                 "EIGHTEEN.TXT": help_text("Eighteen", 18)}
        program, entries = self.viewer_of(files)
        steps = []
        for index, data in enumerate(files.values()):
            menu = screens.main_menu(entries, 0, index)
            steps += [(("Enter",), screens.help_viewer(data)), (("Escape",), menu),
                      (("Down",), screens.main_menu(entries, 0, index + 1))]
        steps[-1] = (("Enter", "Down"), screens.help_viewer(files["EIGHTEEN.TXT"], 1))
        self.walk(program, steps)

    def test_a_title_longer_than_the_title_line_is_cut(self):
        first = "Title " + "x" * 66 + "TAIL"
        data = screens.dos_text([first, "second line"])
        program, _ = self.viewer_of({"LONGTTL.TXT": data})
        shown = screens.pieces(data)
        self.walk(program, [(("Enter",), screens.viewer(screens.help_pane(data), 0,
                                                          shown[0][:71]))])

    def test_a_missing_help_file_gives_the_notice(self):
        program, entries = self.viewer_of({"NOSUCH.TXT": None}, count=3)
        both = [screens.START_BANNER, screens.END_BANNER]
        self.walk(program, [
            (("Down", "Enter"), screens.missing_file_notice()),
            # Enter does not dismiss the notice and the Down after it is dropped; Space
            # dismisses it. As loaded, the end banner stands on row 2 and the title is blank.
            (("Enter", "Down", "Space"), screens.viewer(both[1:])),
            # Character keys redraw nothing; the first extended key shows both banners.
            (("a", "Enter", "F1"), screens.viewer(both)),
            (("Escape",), screens.main_menu(entries, 0, 1)),
            # Esc dismisses it too.
            (("Enter",), screens.missing_file_notice()),
            (("Escape",), screens.viewer(both[1:])),
            (("Escape",), screens.main_menu(entries, 0, 1)),
        ])

    def test_after_esc_the_menu_is_as_it_was_marks_included(self):
        names = [f"H{n:02d}.TXT" for n in range(13)]
        files = {name: help_text(name, 3 + n) for n, name in enumerate(names)}
        program, entries = self.viewer_of(files)

        def visit(keys, top, bar, marks):
            data = files[names[top + bar]]
            menu = screens.main_menu(entries, top, bar, marks)
            page = min(18, len(screens.help_pane(data)) - 1)
            return [(keys, menu), (("Enter",), screens.help_viewer(data)),
                    (("PageDown",), screens.help_viewer(data, page)), (("Escape",), menu)]
        self.walk(program, [
            *visit((), 0, 0, AT_TOP),
            *visit(("Down",) * 10, 1, 9, IN_BETWEEN),
            *visit(("Down",) * 2, 3, 9, AT_BOTTOM),
            *visit(("Up",) * 4, 3, 5, AT_BOTTOM),
        ])

    def test_example_help_file_named_by_a_dos_path(self):
        with open(os.path.join(EXAMPLES, "MAINMENU.TXT"), "rb") as f:
            entries = screens.pieces(f.read())
        with open(os.path.join(EXAMPLES, "NETSRV", "NETSRV4.TXT"), "rb") as f:
            data = f.read()
        program = self.start(EXAMPLES)
        self.walk(program, [
            (("Down",) * 7, screens.main_menu(entries, 0, 7, AT_TOP)),
            (("Enter",), screens.help_viewer(data)),
            (("PageDown", "PageDown"), screens.help_viewer(data, 36)),
            (("Escape",), screens.main_menu(entries, 0, 7, AT_TOP)),
        ])


class FatalErrors(Journey):
    def assert_message(self, program: Program, status: int, lines, folder: str):
        # Standard error says where the files were looked for, and where the example is.
        self.assert_left_cleanly(program, status, searched_note(folder))
        # Each line ended, the last one too (the terminal makes LF CR LF).
        message = ("\r\n".join(lines) + "\r\n").encode()
        self.assertTrue(program.program_output(message).endswith(message))
        # The shell's screen is given back, the two lines under its marker.
        grid = program.wait_for(lambda g: row_text(g, 2).rstrip() == lines[1], "the message")
        self.assertEqual([row_text(grid, r).rstrip() for r in range(3)], [MARKER, *lines])
        self.assertTrue(all(row_text(grid, r).strip() == "" for r in range(3, len(grid))))

    def test_missing_filepath_lst_is_fatal_error_3(self):
        entries = entry_names(4)
        folder = diskette(self, entries)
        program = self.start(folder)
        program.wait_for_screen(screens.main_menu(screens.pieces(screens.dos_text(entries))))
        program.keys("Down", "Enter")
        self.assert_message(program, 3, [" FILEPATH.LST not found,",
                                          " Create it corresponding to MAINMENU.TXT !"], folder)

    def test_missing_mainmenu_txt_is_fatal_error_2(self):
        folder = diskette(self, None, {"A.TXT": b"a\r\n"}, filepath=["A.TXT"])
        program = self.start(folder)
        self.assert_message(program, 2, [
            " MAINMENU.TXT or FILEPATH.LST not found,",
            " Locate them In the same subdirectory with LANGUIDE.EXE !"], folder)


if __name__ == "__main__":
    unittest.main()


class Palettes(Journey):
    """Every attribute the program writes (backdrop, title bar, start-up box and its
    shadow, key bars, menu frame, bar, scroll marks, exit question, viewer, title line,
    notice), each in the colours of the palette the terminal gets."""

    HELP = help_text("Palette", 5)

    def walk_every_attribute(self, term: str, env: dict, look: Look):
        mono = look is Look.MONO
        entries = entry_names(13)
        shown = screens.pieces(screens.dos_text(entries))
        folder = diskette(self, entries, files={"HELP.TXT": self.HELP},
                          filepath=["HELP.TXT", "NONE.TXT"] + ["HELP.TXT"] * 11)
        program = self.start(folder, env=env, term=term)
        self.assertIs(program.look, look)

        def menu(top, bar, marks):
            return screens.main_menu(shown, top, bar, marks, mono=mono)
        scrolled = menu(1, 9, IN_BETWEEN)
        self.walk(program, [
            ((), menu(0, 0, AT_TOP)),
            (("Down",) * 10, scrolled),
            (("Escape",), screens.exit_question(scrolled, yes=True, mono=mono)),
            (("Right",), screens.exit_question(scrolled, yes=False, mono=mono)),
            (("Escape",), scrolled),
            (("Up",) * 10, menu(0, 0, AT_TOP)),
            (("Enter",), screens.help_viewer(self.HELP)),
            (("Escape",), menu(0, 0, AT_TOP)),
            (("Down", "Enter"), screens.missing_file_notice()),
        ])

    def walk_each(self, cases):
        for term, env, look in cases:
            with self.subTest(term=term, env=env):
                self.walk_every_attribute(term, env, look)

    def test_direct_colour_gives_the_pcs_own_colours(self):
        # xterm-direct has back-colour erase: cells an erase cleared count as any blank.
        self.walk_each([("tmux-direct", {}, Look.DIRECT), ("xterm-direct", {}, Look.DIRECT)])

    def test_256_colours_give_the_nearest_fixed_entries(self):
        self.walk_each([("tmux-256color", {}, Look.COLOUR256)])

    def test_the_terminals_own_16_colours_when_asked_for(self):
        # A direct-colour description reaches 8 of them (its numbers from 8 on are RGB),
        # so the bright ones come through bold there, as with 8 colours.
        self.walk_each([("tmux-256color", {"LANGUIDE_PALETTE": "terminal"}, Look.COLOUR16),
                        ("xterm-256color", {"LANGUIDE_PALETTE": "terminal"}, Look.COLOUR16),
                        ("tmux-direct", {"LANGUIDE_PALETTE": "terminal"}, Look.COLOUR8)])

    def test_8_colours_brighten_through_bold(self):
        self.walk_each([("screen", {}, Look.COLOUR8),
                        ("screen", {"LANGUIDE_PALETTE": "terminal"}, Look.COLOUR8)])

    def test_no_color_gives_the_monochrome_adapter_whatever_the_palette(self):
        self.walk_each([("tmux-direct", {"NO_COLOR": "1"}, Look.MONO),
                        ("tmux-256color", {"NO_COLOR": "1"}, Look.MONO)])
