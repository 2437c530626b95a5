"""The command line: `languide [SOURCE]`, --help, --version, and the usage errors, which end
with status 2 before the terminal is touched; the usage of languide and languide-check read
for what it names: every option described in the manual, every form accepted."""

import functools
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

import screens
from harness import (EXAMPLE_DISKETTE, REPO, Program, binary, check_binary, example_command,
                     manual_command, searched_note)
from screens import AT_TOP

EXAMPLES = os.path.join(REPO, "examples")
TERM = "tmux-256color"

MANUALS = os.path.join(REPO, "doc")
# Values for the placeholders of the usage's forms.
SAMPLES = {"N": "850", "ENTRY": "1", "SOURCE": EXAMPLES, "PATH": "."}
# An option as the usage and the manual write it, and the placeholder of its value.
OPTION = re.compile(r"(?<![\w-])(--(?:[a-z][a-z-]*)?)(?:[ =]([A-Z]+)\b)?")


@functools.lru_cache(maxsize=None)
def usage(program: str = "") -> str:
    """What `program --help` prints (the viewer when none is named): the usage that
    every usage error repeats."""
    return subprocess.run([program or binary(), "--help"], capture_output=True,
                          check=True).stdout.decode()


def usage_start() -> str:
    """The usage before its last two lines, which name the example diskette and the
    manual of wherever the program runs from."""
    lines = usage().splitlines(keepends=True)
    return "".join(lines[:-2])


def installed_usage() -> str:
    """The usage of the program as installed: the installed example diskette and manual."""
    return (usage_start() + f"The example diskette: languide {EXAMPLE_DISKETTE}\n"
            "The manual: man languide\n")


def options_named(text: str) -> dict:
    """The options a text names, each with the set of placeholders given for its value
    ({None} for an option that takes none)."""
    options = {}
    for name, value in OPTION.findall(text):
        options.setdefault(name, set()).add(value or None)
    return options


def roff_text(line: str) -> str:
    """A line of a manual page as it reads: the font macro and quotes gone, escaped
    hyphens plain; the arguments of a macro of alternating fonts run together."""
    if line.startswith("."):
        macro, _, rest = line.partition(" ")
        words = [quoted or bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', rest)]
        line = ("" if len(macro) == 3 else " ").join(words)
    return line.replace("\\-", "-")


def manual(page: str):
    """The options a manual page describes (the tags of its OPTIONS section) and those of
    its SYNOPSIS, each as options_named gives them."""
    sections, section, tags = {}, None, []
    with open(os.path.join(MANUALS, page), encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines):
        if line.startswith(".SH "):
            section = line[4:].strip('"')
        elif section == "OPTIONS" and line.startswith(".TP") and number + 1 < len(lines):
            tags.append(roff_text(lines[number + 1]))
        elif section:
            sections.setdefault(section, []).append(roff_text(line))
    return options_named("\n".join(tags)), options_named(" ".join(sections.get("SYNOPSIS", [])))


def forms(text: str, program: str):
    """The argument lists the usage's forms give (`usage: PROGRAM ...`, `or: PROGRAM ...`):
    each optional part left out and given, each of `A | B` alone, the placeholders filled
    from SAMPLES."""
    for line in text.splitlines():
        found = re.match(r"\s*(?:usage|or): " + re.escape(program) + r"(?: (.*))?$", line)
        if not found:
            continue
        for alternative in (found.group(1) or "").split(" | "):
            variants = [[]]
            for part in re.findall(r"\[[^\]]*\]|\S+", alternative):
                words = [SAMPLES[w] if w.isupper() else w for w in part.strip("[]").split()]
                optional = part.startswith("[")
                variants = [v + extra for v in variants
                            for extra in (([], words) if optional else (words,))]
            yield from variants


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
        for argument in ("--help", "--version"):
            with self.subTest(argument=argument), \
                    Program(args=[argument], stdout_to_file=True) as program:
                self.assertEqual(program.wait_for_exit(), 0)
                self.assertEqual(program.stderr(), "")
                text = program.stdout().decode()
                if argument == "--version":
                    self.assertEqual(text, f"languide {project_version()}\n")
                    continue
                self.assertEqual(text, usage())
                self.assertTrue(text.startswith("usage: languide "))
                # Each line of the usage fits a terminal of 80 columns with room for the
                # cursor; the two that name paths of this machine are as long as the paths.
                self.assertEqual([line for line in usage_start().splitlines() if len(line) >= 80],
                                 [])
                # Run from the build tree, it names the source tree's example diskette
                # and manual.
                self.assertIn(f"\nThe example diskette: {example_command()}\n", text)
                self.assertTrue(text.endswith(f"\nThe manual: {manual_command()}\n"))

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
        other = usage_start() + (f"The example diskette: {copy} /other/tree/examples\n"
                               "The manual: man /other/tree/doc/languide.1\n")
        installed = installed_usage()
        cases = ((None, "--help", 0, installed, ""),
                 (None, "--bogus", 2, "", "languide: unknown option '--bogus'\n" + installed),
                 ("fifo", "--help", 0, installed, ""),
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
        cases = ((["--bogus"], "languide: unknown option '--bogus'\n" + usage()),
                 (["one", "two"], "languide: one folder at most, not 2\n" + usage()),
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


# Both programs: languide and languide-check, their usage and their manual page.
PROGRAMS = (("languide", binary, "languide.1"), ("languide-check", check_binary, "languide-check.1"))


class Usage(unittest.TestCase):
    """The usage that --help prints, read for what it names; not a copy of its words."""

    def test_every_option_the_usage_names_is_in_the_manual(self):
        for name, path, page in PROGRAMS:
            named = options_named(usage(path()))
            described, synopsis = manual(page)
            with self.subTest(name):
                self.assertIn("--help", named)
                self.assertIn("--version", named)
                for option, values in named.items():
                    self.assertEqual(len(values), 1, f"{option}: a value {values} in the usage")
                    if option == "--":  # the end of the options: the synopsis's
                        self.assertIn(option, synopsis, f"{option} in the SYNOPSIS of {page}")
                        continue
                    self.assertIn(option, described, f"{option} in the OPTIONS of {page}")
                    self.assertEqual(described[option], values, f"the value of {option} in {page}")

    def test_every_form_the_usage_shows_is_accepted(self):
        """Each form run: the viewer shows its start-up screen (and ends on Esc), every other
        form ends by itself; all with status 0 and nothing on standard error."""
        for name, path, _ in PROGRAMS:
            arguments = list(forms(usage(path()), name))
            self.assertGreaterEqual(len(arguments), 4, name)
            options = {word for args in arguments for word in args if word.startswith("--")}
            self.assertEqual(options, set(options_named(usage(path()))), name)
            for args in arguments:
                with self.subTest(program=name, args=args):
                    if name == "languide":
                        self.assert_viewer_accepts(args)
                    else:
                        result = subprocess.run([path(), *args], cwd=EXAMPLES, capture_output=True,
                                                stdin=subprocess.DEVNULL, check=False)
                        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def assert_viewer_accepts(self, args):
        with Program(diskette=EXAMPLES, term=TERM, args=args) as program:
            deadline = time.monotonic() + program.timeout
            while program.running():
                if "Space Bar = Continue" in program.pane_text():
                    program.keys("Escape")
                    break
                self.assertLess(time.monotonic(), deadline, program.pane_text())
                time.sleep(0.02)
            self.assertEqual(program.wait_for_exit(), 0)
            self.assertEqual(program.stderr(), "")


if __name__ == "__main__":
    unittest.main()
