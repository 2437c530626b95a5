"""Code pages and the text on standard output, on the real binary.

- A diskette in code page 866 with --codepage 866 (or LANGUIDE_CODEPAGE=866) shows in
  Cyrillic: its menu and help viewer, cell for cell, read back through code page 866;
  without the option the same bytes show as code page 437, as always.
- `languide --list` and `languide --print N` write exactly the menu's entries and a help
  file's lines (long lines whole, tabs kept, control bytes as the PC's glyphs, CR LF as
  LF, nothing after a 1Ah) in the locale's character set: UTF-8, ASCII (C) and Latin-1.
  The terminal is never touched, wherever standard output goes.
- Their errors: the fatal errors' messages and statuses, a help file that cannot be
  opened, an entry the menu does not hold, a code page not known, a full disk.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

import screens
from harness import Program, binary, code_page_text
from test_command_line import usage

TERM = "tmux-256color"

# The menu of the text diskette: blanks at both ends, tabs, a byte above 7Fh, a control
# byte, a line too long for one entry (two entries: 77 characters and the rest), NUL and
# FFh (both show blank), an empty line and a last line without its line end.
MENU = (b"  Read Me First  \r\n"
        b"\tTabbed\tentry\t\r\n"
        b"Caf\x82 \x01 smile\r\n"
        + b"L" * 100 + b"\r\n"
        b"\x00 NUL first, FFh last\xff\r\n"
        b"\r\n"
        b"last without line end")
LISTED = ("1 Read Me First\n"
          "2 Tabbed\tentry\n"
          "3 Caf\u00e9 \u263a smile\n"
          "4 " + "L" * 77 + "\n"
          "5 " + "L" * 23 + "\n"
          "6 NUL first, FFh last\n"
          "7 \n"
          "8 last without line end\n")
# The help file of entry 1: CR LF and LF line ends, a stray CR, a tab, control bytes
# (the PC's glyphs), letters and frames of code page 437, a NUL, a line longer than the
# viewer's 77 characters, and a 1Ah that ends the file in the middle of a line.
HELP = (b"Title line\r\n"
        b"\tindented by a tab\r\n"
        b"control \x01\x02\x1b\x7f bytes\r\n"
        b"DOS \x82\x85 \xc9\xcd\xbb frames\r\n"
        b"long " + b"x" * 100 + b"\r\n"
        b"bare CR\rinside\r\n"
        b"NUL\x00byte\n"
        b"the end\x1a never shown\r\n")
PRINTED = ("Title line\n"
           "\tindented by a tab\n"
           "control \u263a\u263b\u2190\u2302 bytes\n"
           "DOS \u00e9\u00e0 \u2554\u2550\u2557 frames\n"
           "long " + "x" * 100 + "\n"
           "bare CRinside\n"
           "NUL byte\n"
           "the end\n")
# The same in a locale of ASCII alone, and in Latin-1: the characters the locale has as
# themselves, the others as the viewer's close stand-ins.
PRINTED_ASCII = PRINTED.translate(str.maketrans("\u263a\u263b\u2190\u2302\u00e9\u00e0\u2554\u2550\u2557",
                                                "oo<^ea+=+"))
PRINTED_LATIN1 = PRINTED.translate(str.maketrans("\u263a\u263b\u2190\u2302\u2554\u2550\u2557",
                                                 "oo<^+=+"))
# A help file in code page 866, and what it reads in UTF-8 and in ASCII.
RUSSIAN = "Привет, мир: ╔═╗ Ёё №".encode("cp866") + b"\r\n"
RUSSIAN_UTF8 = "Привет, мир: ╔═╗ Ёё №\n"
RUSSIAN_ASCII = "Privet, mir: +=+ Ee N\n"

MISSING_MENU = (" MAINMENU.TXT or FILEPATH.LST not found,\n"
                " Locate them In the same subdirectory with LANGUIDE.EXE !\n")
MISSING_LIST = " FILEPATH.LST not found,\n Create it corresponding to MAINMENU.TXT !\n"


def make_diskette(test: unittest.TestCase, files: dict) -> str:
    folder = tempfile.mkdtemp(prefix="languide-text-")
    test.addCleanup(shutil.rmtree, folder, True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder


def text_diskette(test: unittest.TestCase) -> str:
    return make_diskette(test, {
        "MAINMENU.TXT": MENU, "HELP.TXT": HELP, "RUSSIAN.TXT": RUSSIAN,
        "FILEPATH.LST": b"HELP.TXT\r\nRUSSIAN.TXT\r\nNOSUCH.TXT\r\n\x1b]0;owned\x07.TXT\r\n"})


def latin1_locale(test: unittest.TestCase) -> dict:
    """The environment of a Latin-1 locale, compiled into a scratch folder from the
    locale sources (Debian's locales, which scripts/setup-test installs): no root
    needed, and none of the system's locales, which a fresh system lacks."""
    folder = tempfile.mkdtemp(prefix="languide-locale-")
    test.addCleanup(shutil.rmtree, folder, True)
    done = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                           os.path.join(folder, "en_US.ISO-8859-1")], capture_output=True)
    test.assertTrue(os.path.isdir(os.path.join(folder, "en_US.ISO-8859-1")),
                    f"no Latin-1 locale (is locales installed?): "
                    f"{done.stderr.decode(errors='replace').strip()}")
    return {"LOCPATH": folder, "LC_ALL": "en_US.ISO-8859-1"}


class TextOut(unittest.TestCase):
    def run_out(self, folder: str, args, env=None, lang: str = "C.UTF-8"):
        """The program with standard output in a file, in tmux: its status, standard
        output and standard error; and the terminal got nothing, its modes unchanged."""
        with Program(diskette=folder, args=args, env=env, lang=lang, term=TERM,
                     stdout_to_file=True) as program:
            status = program.wait_for_exit()
            self.assertEqual(program.settled_output(), b"", "no byte to the terminal")
            self.assertEqual(program.stty_after(), program.stty_before())
            return status, program.stdout(), program.stderr()

    def assert_out(self, folder: str, args, stdout: bytes, env=None, lang: str = "C.UTF-8"):
        status, out, err = self.run_out(folder, args, env, lang)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, stdout)

    def test_list_gives_the_entries_as_the_menu_holds_them(self):
        folder = text_diskette(self)
        self.assert_out(folder, ["--list"], LISTED.encode())
        self.assert_out(folder, ["--list"], LISTED.replace("\u00e9", "e").replace(
            "\u263a", "o").encode(), lang="C")
        # Named as the operand, after "--" too.
        self.assert_out(make_diskette(self, {}), ["--list", "--", folder], LISTED.encode())

    def test_print_gives_the_lines_of_the_file_as_the_viewer_reads_them(self):
        folder = text_diskette(self)
        self.assert_out(folder, ["--print", "1"], PRINTED.encode())
        self.assert_out(folder, ["--print=1"], PRINTED_ASCII.encode(), lang="C")
        self.assert_out(folder, ["--print", "1"], PRINTED_LATIN1.encode("latin-1"),
                        env=latin1_locale(self))

    def test_code_page_866_prints_in_cyrillic(self):
        folder = text_diskette(self)
        cases = ((["--codepage", "866", "--print", "2"], None, "C.UTF-8", RUSSIAN_UTF8),
                 (["--print", "2"], {"LANGUIDE_CODEPAGE": "866"}, "C.UTF-8", RUSSIAN_UTF8),
                 # The option wins over the variable.
                 (["--codepage=866", "--print", "2"], {"LANGUIDE_CODEPAGE": "437"}, "C.UTF-8",
                  RUSSIAN_UTF8),
                 (["--codepage", "866", "--print", "2"], None, "C", RUSSIAN_ASCII),
                 # Without it, the bytes are code page 437's.
                 (["--print", "2"], None, "C.UTF-8", code_page_text(RUSSIAN[:-2], 437) + "\n"))
        for args, env, lang, text in cases:
            with self.subTest(args=args, env=env, lang=lang):
                self.assert_out(folder, args, text.encode(), env=env, lang=lang)

    def test_print_to_the_terminal_is_text_alone(self):
        """On a terminal the lines come as text: no screen taken over, no sequence, and
        the ESC byte of the file shows as the PC's glyph."""
        folder = text_diskette(self)
        with Program(diskette=folder, args=["--print", "1"], term=TERM) as program:
            self.assertEqual(program.wait_for_exit(), 0)
            expected = PRINTED.replace("\n", "\r\n").encode()
            self.assertEqual(program.program_output(expected), expected)
            self.assertEqual(program.stty_after(), program.stty_before())
            self.assertEqual(program.state("alternate_on"), "0")
            self.assertEqual(program.stderr(), "")

    def test_errors(self):
        folder = text_diskette(self)
        no_menu = make_diskette(self, {"FILEPATH.LST": b"HELP.TXT\r\n", "HELP.TXT": HELP})
        no_list = make_diskette(self, {"MAINMENU.TXT": MENU, "HELP.TXT": HELP})
        unknown = "unknown code page '{}'; known: 437, 737, 775, 850, 852, 855, 857, 860, " \
                  "861, 862, 863, 865, 866, 869"
        cases = (
            (no_menu, ["--list"], None, 2, MISSING_MENU),
            (no_menu, ["--print", "1"], None, 2, MISSING_MENU),
            (no_list, ["--print", "1"], None, 3, MISSING_LIST),
            (folder, ["--print", "3"], None, 1, "languide: cannot open the help file 'NOSUCH.TXT'\n"),
            (folder, ["--print", "4"], None, 1,
             "languide: cannot open the help file '\\x1B]0;owned\\x07.TXT'\n"),
            (folder, ["--print", "9"], None, 2,
             "languide: no entry 9: the main menu has 8 entries\n" + usage()),
            (folder, ["--print", "0"], None, 2,
             "languide: --print takes the number of a main menu entry, from 1, not '0'\n" + usage()),
            (folder, ["--list", "--print", "1"], None, 2,
             "languide: --list and --print cannot be given together\n" + usage()),
            (folder, ["--codepage", "1252", "--list"], None, 2,
             "languide: --codepage: " + unknown.format("1252") + "\n" + usage()),
            (folder, ["--list"], {"LANGUIDE_CODEPAGE": "cp866"}, 2,
             "languide: LANGUIDE_CODEPAGE: " + unknown.format("cp866") + "\n" + usage()),
            # An unknown code page stops the viewer too, before the screen.
            (folder, [], {"LANGUIDE_CODEPAGE": "1"}, 2,
             "languide: LANGUIDE_CODEPAGE: " + unknown.format("1") + "\n" + usage()),
        )
        for where, args, env, status, message in cases:
            with self.subTest(args=args, env=env):
                self.assertEqual(self.run_out(where, args, env), (status, b"", message))

    def test_an_archive_past_the_memory_budget(self):
        """The budget's message goes to standard error: standard output is the text's."""
        bomb = os.path.join(make_diskette(self, {}), "bomb.zip")
        with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            z.writestr("MAINMENU.TXT", "Bomb\r\n")
            z.writestr("FILEPATH.LST", "BIG.TXT\r\n")
            z.writestr("BIG.TXT", b"\n" * (64 << 20))
        for args in (["--list"], ["--print", "1"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_out(make_diskette(self, {}), [*args, bomb],
                                              env={"LANGUIDE_MAX_MEMORY": "16M"}),
                                 (6, b"", " Not enough memory to hold the text !\n"))

    def test_a_full_disk_and_any_standard_input(self):
        folder = text_diskette(self)
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
        for args in (["--list"], ["--print", "1"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = subprocess.run([binary(), *args], cwd=folder, env=env, stdout=full,
                                      stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr,
                                 b"languide: cannot write standard output: No space left on device\n")
        # Standard input at its end, or closed: the text comes all the same.
        for shell in ('exec "$0" "$@" < /dev/null', 'true | "$0" "$@"', 'exec "$0" "$@" <&-'):
            with self.subTest(shell=shell):
                done = subprocess.run(["/bin/sh", "-c", shell, binary(), "--print", "1"],
                                      cwd=folder, env=env, capture_output=True, timeout=10)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, PRINTED.encode(), b""))


class CodePage866(unittest.TestCase):
    """The viewer on a diskette written in code page 866."""

    ENTRIES = ["  Установка драйвера сетевого адаптера", "  Диагностика"]
    HELP = ["Сетевой адаптер PCI-3200: установка", "", "╔══════╗", "║ Ёжик ║", "╚══════╝"]

    def diskette(self) -> str:
        def text(lines):
            return b"".join(line.encode("cp866") + b"\r\n" for line in lines)
        return make_diskette(self, {"MAINMENU.TXT": text(self.ENTRIES),
                                    "FILEPATH.LST": b"RUSSIAN.TXT\r\nRUSSIAN.TXT\r\n",
                                    "RUSSIAN.TXT": text(self.HELP)})

    def journey(self, program: Program, folder: str):
        with open(os.path.join(folder, "MAINMENU.TXT"), "rb") as f:
            entries = screens.pieces(f.read())
        with open(os.path.join(folder, "RUSSIAN.TXT"), "rb") as f:
            data = f.read()
        program.wait_for_screen(screens.startup())
        program.keys("Space")
        program.wait_for_screen(screens.main_menu(entries))
        program.keys("Enter")
        program.wait_for_screen(screens.help_viewer(data))
        shown = program.pane_text()
        program.keys("Escape")
        program.wait_for_screen(screens.main_menu(entries, 0, 0))
        program.keys("Escape", "Enter")
        self.assertEqual(program.wait_for_exit(), 0)
        self.assertEqual(program.stderr(), "")
        return shown

    def test_the_menu_and_the_viewer_show_cyrillic(self):
        for args, env in ((["--codepage", "866"], None), ([], {"LANGUIDE_CODEPAGE": "866"})):
            folder = self.diskette()
            with self.subTest(args=args, env=env), \
                    Program(diskette=folder, args=args, env=env, term=TERM,
                            code_page=866) as program:
                shown = self.journey(program, folder)
                self.assertIn(" Title : " + self.HELP[0], shown)
                for line in self.HELP[2:]:
                    self.assertIn(line, shown)

    def test_a_locale_without_utf8_shows_latin_letters(self):
        def wait_for_text(program: Program, text: str):
            deadline = time.monotonic() + program.timeout
            while text not in program.pane_text():
                self.assertLess(time.monotonic(), deadline, f"no {text!r} in\n{program.pane_text()}")
                time.sleep(0.02)

        folder = self.diskette()
        with Program(diskette=folder, args=["--codepage", "866"], term=TERM, lang="C") as program:
            wait_for_text(program, "Space Bar = Continue")
            program.keys("Space")
            wait_for_text(program, "Ustanovka draivera setevogo adaptera")
            program.keys("Enter")
            wait_for_text(program, " Title : Setevoi adapter PCI-3200: ustanovka")
            wait_for_text(program, "Ezik")
            program.keys("Escape", "Escape", "Enter")
            self.assertEqual(program.wait_for_exit(), 0)

    def test_without_the_option_the_bytes_are_code_page_437(self):
        folder = self.diskette()
        with Program(diskette=folder, term=TERM) as program:
            shown = self.journey(program, folder)
            self.assertIn(code_page_text(self.HELP[0].encode("cp866"), 437), shown)


if __name__ == "__main__":
    unittest.main()
