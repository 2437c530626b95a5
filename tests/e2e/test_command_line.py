"""The command line: `languide [SOURCE]`, --help, --version, and the usage errors, which end
with status 2 before the terminal is touched."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

import screens
from harness import (EXAMPLE_DISKETTE, REPO, Program, binary, example_command, manual_command,
                     searched_note)
from screens import AT_TOP

EXAMPLES = os.path.join(REPO, "examples")
TERM = "tmux-256color"

USAGE_START = ("usage: languide [--codepage N] [--] [SOURCE]\n"
               "   or: languide [--codepage N] --list [SOURCE]\n"
               "   or: languide [--codepage N] --print ENTRY [SOURCE]\n"
               "   or: languide --help | --version\n"
               "Shows the help files of the driver diskette in SOURCE on a terminal of 80 x 25\n"
               "or larger. SOURCE is a folder (the current folder when none is given), a\n"
               "diskette image (languide DISK1.IMG) or an archive (languide DRIVER.ZIP).\n"
               "  --codepage N   show the diskette's text in DOS code page N, one of 437 (the\n"
               "                 default), 737, 775, 850, 852, 855, 857, 860, 861, 862, 863,\n"
               "                 865, 866, 869; or set LANGUIDE_CODEPAGE=N\n"
               "  --list         print the main menu's entries, numbered from 1, and end\n"
               "  --print ENTRY  print the help file of entry number ENTRY and end\n"
               "  --help         show this text and end\n"
               "  --version      show the name and version and end\n")
# Run from the build tree, the program names the example diskette and the manual of the
# source tree it was built from; installed, the installed ones.
USAGE = (USAGE_START + f"The example diskette: {example_command()}\n"
         f"The manual: {manual_command()}\n")
INSTALLED_USAGE = (USAGE_START + f"The example diskette: languide {EXAMPLE_DISKETTE}\n"
                   "The manual: man languide\n")


def project_version() -> str:
    """The version of the top entry of the package's changelog, which the build takes."""
    with open(os.path.join(REPO, "debian", "changelog")) as f:
        return re.match(r"languide \(([0-9.]+)\) ", f.readline()).group(1)


class CommandLine(unittest.TestCase):
    def elsewhere(self) -> str:
        """An empty folder: the program started there finds no diskette of its own."""
        folder = tempfile.mkdtemp(prefix="languide-elsewhere-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def test_a_folder_given_opens_that_diskette(self):
        with open(os.path.join(EXAMPLES, "MAINMENU.TXT"), "rb") as f:
            entries = screens.pieces(f.read())
        for relative in (False, True):
            start = self.elsewhere()
            folder = os.path.relpath(EXAMPLES, start) if relative else EXAMPLES
            with self.subTest(folder=folder), \
                    Program(diskette=start, term=TERM, args=[folder]) as program:
                program.wait_for_screen(screens.startup())
                program.keys("Space")
                program.wait_for_screen(screens.main_menu(entries, 0, 0, AT_TOP))
                program.keys("Escape", "Enter")
                self.assertEqual(program.wait_for_exit(), 0)
                self.assertEqual(program.stderr(), "")

    def test_an_empty_folder_names_the_folder_and_the_example_diskette(self):
        """Fatal error 2's message stays as it is on standard output; standard error adds
        where the files were looked for and how to open the example diskette."""
        message = (b" MAINMENU.TXT or FILEPATH.LST not found,\r\n"
                   b" Locate them In the same subdirectory with LANGUIDE.EXE !\r\n")
        for given in (False, True):
            start = self.elsewhere()
            empty = self.elsewhere()
            with self.subTest(given=given), Program(diskette=empty if not given else start, term=TERM,
                                                    args=[empty] if given else []) as program:
                program.wait_for_screen(screens.startup())
                program.keys("Space")
                self.assertEqual(program.wait_for_exit(), 2)
                self.assertTrue(program.program_output(message).endswith(message))
                self.assertEqual(program.stderr(), searched_note(empty))
                self.assertEqual(program.stty_after(), program.stty_before())

    def test_help_and_version_on_standard_output(self):
        for argument, text in (("--help", USAGE), ("--version", f"languide {project_version()}\n")):
            with self.subTest(argument=argument), \
                    Program(args=[argument], stdout_to_file=True) as program:
                self.assertEqual(program.wait_for_exit(), 0)
                self.assertEqual(program.stdout(), text.encode())
                self.assertEqual(program.stderr(), "")

    def test_the_help_leads_to_the_source_trees_example_diskette_and_manual(self):
        """Run from the build tree, no dead end: the example diskette that --help names opens,
        from any folder, and the manual it names is the source tree's."""
        result = subprocess.run([binary(), "--help"], capture_output=True, check=True)
        lines = result.stdout.decode().splitlines()
        example = shlex.split(lines[-2].removeprefix("The example diskette: "))
        manual = shlex.split(lines[-1].removeprefix("The manual: "))
        self.assertEqual(len(example), 2)
        listed = subprocess.run([example[0], "--list", example[1]], cwd=self.elsewhere(),
                                capture_output=True, check=False)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertTrue(listed.stdout.startswith(b"1 Read Me First"), listed.stdout)
        self.assertEqual(manual[0], "man")
        self.assertTrue(os.path.samefile(manual[1], os.path.join(REPO, "doc", "languide.1")))

    def test_a_copy_outside_the_build_tree_names_the_installed_ones(self):
        """The file beside the program in the build tree names its source tree; without it,
        as installed, --help and a usage error name the installed example diskette and
        `man languide`. A file there that is no regular file counts as none (a FIFO would
        hold --help up)."""
        folder = self.elsewhere()
        copy = os.path.join(folder, "languide")
        shutil.copy2(binary(), copy)
        beside = copy + ".source-tree"
        other = USAGE_START + (f"The example diskette: {copy} /other/tree/examples\n"
                               "The manual: man /other/tree/doc/languide.1\n")
        cases = ((None, "--help", 0, INSTALLED_USAGE, ""),
                 (None, "--bogus", 2, "", "languide: unknown option '--bogus'\n" + INSTALLED_USAGE),
                 ("fifo", "--help", 0, INSTALLED_USAGE, ""),
                 ("/other/tree\n", "--help", 0, other, ""))
        for content, argument, status, stdout, stderr in cases:
            with self.subTest(beside=content, argument=argument):
                if os.path.lexists(beside):
                    os.remove(beside)
                if content == "fifo":
                    os.mkfifo(beside)
                elif content is not None:
                    with open(beside, "w") as f:
                        f.write(content)
                result = subprocess.run([copy, argument], stdin=subprocess.DEVNULL, timeout=20,
                                        capture_output=True, text=True, check=False)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, stdout, stderr))

    def test_help_and_version_that_cannot_be_written_end_with_2(self):
        for argument in ("--help", "--version"):
            with self.subTest(argument=argument), open("/dev/full", "wb") as full:
                result = subprocess.run([binary(), argument], stdout=full,
                                        stderr=subprocess.PIPE, check=False)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr,
                                 b"languide: cannot write standard output: "
                                 b"No space left on device\n")

    def test_a_system_without_proc_is_named_before_the_screen_is_touched(self):
        # Every file is opened through /proc/self/fd: where that fails, the message says
        # so, where the diskette's files would all seem missing. An empty file system
        # over the process's /proc/PID/fd, in a namespace of the test's own (the rest of
        # /proc stays, which a sanitizer needs).
        if subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"],
                          capture_output=True).returncode != 0:
            self.skipTest("no user namespaces here")
        result = subprocess.run(
            ["unshare", "--user", "--map-root-user", "--mount", "--fork", "sh", "-c",
             'mount -t tmpfs none /proc/$$/fd && exec "$0" "$1"', binary(), EXAMPLES],
            stdin=subprocess.DEVNULL, capture_output=True, check=False)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(result.stderr,
                         b"languide: cannot open files safely on this system: a file cannot be "
                         b"opened through /proc/self/fd (No such file or directory): is /proc "
                         b"mounted?\n")

    def test_usage_errors_end_with_2_and_leave_the_screen_alone(self):
        cases = ((["--bogus"], "languide: unknown option '--bogus'\n" + USAGE),
                 (["one", "two"], "languide: one folder at most, not 2\n" + USAGE),
                 (["/no/such/folder"],
                  "languide: cannot open '/no/such/folder': No such file or directory\n"),
                 # A name that would set the window's title shows as the bytes it is.
                 (["\x1b]0;owned\a"],
                  "languide: cannot open '\\x1B]0;owned\\x07': No such file or directory\n"))
        for args, message in cases:
            with self.subTest(args=args), Program(args=args, term=TERM) as program:
                self.assertEqual(program.wait_for_exit(), 2)
                self.assertEqual(program.stderr(), message)
                self.assertEqual(program.settled_output(), b"", "no byte to the terminal")
                self.assertEqual(program.stty_after(), program.stty_before())


if __name__ == "__main__":
    unittest.main()
