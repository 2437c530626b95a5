"""Runs the real `languide` binary in a real terminal emulator (tmux) and reads its screen.

Every test gets its own tmux server (a private socket in a temporary folder), so tests
can run in parallel. The server has escape-time 0, no status line, and keeps the pane
after the program ends so that the screen it leaves behind can be read.

    from harness import Program, Look, PcScreen

    with Program(diskette=EXAMPLES, size=(80, 25), term="xterm-256color") as program:
        program.wait_for_screen(screens.startup())   # PcScreen: 25 x 80 (CP437 code, attribute)
        program.keys("Down", "Down", "Enter")        # tmux key names
        program.send_bytes(b"\\x1b[A")               # raw bytes, as a terminal sends them
        program.wait_for_screen(expected)
        program.keys("Escape")
        self.assertEqual(program.wait_for_exit(), 0)
        self.assertEqual(program.stty_after(), program.stty_before())

- `Program(diskette, env, size, term, lang, look, stdout_to_file, ignore_hangup, args,
  stderr_to_terminal, code_page)` starts the binary with the command-line arguments `args` in
  `diskette` (the current folder it reads its files from), its standard error in a file
  (or, with `stderr_to_terminal`, the terminal, as a user's shell has it) under `env`
  (added to a clean environment holding only PATH, HOME, TERM and LANG), in a terminal of
  `size` (columns, rows). `look` says how the PC attributes must show (the PC's own
  colours in direct colour, the nearest of the 256-colour entries, the 16 or the 8 ANSI
  colours, or monochrome); it is guessed from `term` and `env` when not given.
- `screen()` reads the terminal: rows x columns `Cell`s, each the CP437 code (with
  `code_page`, bytes 80h to FFh by that code page) recovered from the Unicode glyph (the
  line-drawing characters of a non-UTF-8 locale come back as the single-line glyphs),
  and the `Style` it shows in (colours as palette entries or RGB
  triples, bold, reverse). tmux keeps every cell's colours as the program sent them
  (an entry, or RGB), whatever its own terminal can show, and `capture-pane -e` reports
  them so (`38;5;N`, `38;2;R;G;B`); its default-terminal and terminal-features only
  matter for drawing to a client, so the tests need neither.
  tmux does not report cells that an erase cleared at a line's end (terminals with
  back-colour erase, xterm-256color and linux here, get them); they read as ERASED and
  match any blank. tmux-256color and screen* have no back-colour erase: every cell counts.
- `wait_for(predicate)` / `wait_for_screen(expected)`: polls the screen (every 20 ms, up to
  a timeout) until it is as expected; on a timeout the differences are listed cell by cell.
- `PcScreen` is the expected picture: 25 x 80 (code, attribute) cells built from the
  window texts (see screens.py); it renders through `look` into `Style`s to compare.
- `wait_for_exit()` gives the exit status; `stty_before()` / `stty_after()` the terminal
  modes as `stty -g` saw them; `state(name)` tmux pane flags such as cursor_flag and
  alternate_on; `pane_output()` every byte the pane received, `settled_output()` what
  came after the marker line once the program has ended; `stderr()`, `stdout()`.
- `resize(columns, rows)`, `signal(number)`, `kill_session()`, `pid`, `cpu_ticks()`.
"""

import enum
import os
import shlex
import shutil
import signal as signals
import subprocess
import tempfile
import time
from typing import Callable, NamedTuple, Optional, Tuple, Union

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
TMUX = shutil.which("tmux") or "tmux"
UTF8 = "C.UTF-8"

# --- code page 437 --------------------------------------------------------------------

# The graphics of 01h to 1Fh; 80h to FEh come from Python's own cp437 codec.
_LOW = ("\u0020\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
        "\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193"
        "\u2192\u2190\u221F\u2194\u25B2\u25BC")
CP437 = list(_LOW) + [chr(c) for c in range(0x20, 0x7F)] + ["\u2302"] + \
    [bytes([b]).decode("cp437") for b in range(0x80, 0x100)]
CP437[0xFF] = " "
_FROM_UNICODE = {glyph: code for code, glyph in enumerate(CP437) if code not in (0x00, 0xFF)}

# What tmux shows for the VT100 line-drawing letters (shift-out / shift-in).
_LINE_DRAWING = dict(zip("lkmjtuvwqxna`~f", "┌┐└┘├┤┴┬─│┼▒◆·°"))
# Single lines stand for double ones where the locale cannot show them.
_SINGLE = {"┌": 0xDA, "┐": 0xBF, "└": 0xC0, "┘": 0xD9, "├": 0xC3, "┤": 0xB4, "┴": 0xC1,
           "┬": 0xC2, "─": 0xC4, "│": 0xB3, "┼": 0xC5, "◆": 0x04, "·": 0xFA}


def cp437_text(text: str) -> bytes:
    """A test's text in CP437 (the window texts are ASCII)."""
    return text.encode("cp437")


def code_of(glyph: str, code_page: int = 437) -> int:
    """The code that shows as `glyph` (CP437, or bytes 80h to FFh of `code_page`); -1 for
    a glyph that none shows."""
    if code_page != 437:
        upper = _upper_half(code_page)
        if glyph in upper:
            return 0x80 + upper.index(glyph)
        if glyph in _FROM_UNICODE and _FROM_UNICODE[glyph] < 0x80:
            return _FROM_UNICODE[glyph]
        return -1
    if glyph in _FROM_UNICODE:
        return _FROM_UNICODE[glyph]
    return _SINGLE.get(glyph, -1)


def _upper_half(code_page: int) -> str:
    """Bytes 80h to FFh of a DOS code page, by Python's codec (which reads them as glibc's
    iconv does), U+FFFD where the code page has no character."""
    return bytes(range(0x80, 0x100)).decode(f"cp{code_page}", "replace")


def code_page_text(data: bytes, code_page: int) -> str:
    """Bytes as the program shows them under `code_page`: 00h to 7Fh as CP437's glyphs,
    80h to FFh by the code page."""
    upper = _upper_half(code_page) if code_page != 437 else "".join(CP437[0x80:])
    return "".join(CP437[b] if b < 0x80 else upper[b - 0x80] for b in data)


# --- cells and looks -------------------------------------------------------------------

# A colour as the terminal holds it: a palette entry (0..15 the ANSI colours, 16..255 the
# fixed entries of a 256-colour terminal) or an (red, green, blue) triple of direct colour.
Colour = Union[int, Tuple[int, int, int]]

# The PC's 16 colours by colour number.
PC_RGB = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
          (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
          (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
          (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
_CUBE = (0, 95, 135, 175, 215, 255)


def fixed_entry_rgb(entry: int) -> Tuple[int, int, int]:
    """The colour of entry 16..255 of a 256-colour terminal: a 6 x 6 x 6 cube, then a
    grey ramp."""
    if entry >= 232:
        return (8 + 10 * (entry - 232),) * 3
    entry -= 16
    return _CUBE[entry // 36], _CUBE[entry // 6 % 6], _CUBE[entry % 6]


def _nearest_fixed(rgb) -> int:
    return min(range(16, 256), key=lambda entry: sum(
        (a - b) ** 2 for a, b in zip(rgb, fixed_entry_rgb(entry))))


# Each PC colour as the nearest fixed entry (squared distance of the components).
PC_FIXED = [_nearest_fixed(rgb) for rgb in PC_RGB]
# Direct colour sends 0..7 as ANSI colours, so black goes out as 010101.
PC_DIRECT = [(1, 1, 1) if rgb == (0, 0, 0) else rgb for rgb in PC_RGB]

class Style(NamedTuple):
    fg: Optional[Colour]  # None for the terminal's default
    bg: Optional[Colour]
    bold: bool = False
    reverse: bool = False


DEFAULT_STYLE = Style(None, None)
# Cells past the last one tmux reports on a line: cleared by an erase (EL, ECH, ED), whose
# background tmux does not report. Such a cell counts as any blank.
ERASED = Style(-1, -1)


class Cell(NamedTuple):
    code: int    # CP437 code (-1: a glyph that no CP437 code shows)
    style: Style


class Look(enum.Enum):
    DIRECT = "direct colour, the PC's own"
    COLOUR256 = "256 colours, the nearest fixed entries"
    COLOUR16 = "16 colours"
    COLOUR8 = "8 colours, bright through bold"
    MONO = "monochrome"


# The PC's colour numbers as ANSI colours.
_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def render(attrib: int, look: Look) -> Style:
    """How a PC attribute must show under `look`."""
    fg, bg = attrib & 0x0F, (attrib >> 4) & 0x07
    if look is Look.MONO:
        return Style(None, None, bold=bool(attrib & 0x08), reverse=attrib == 0x70)
    if look is Look.COLOUR8:
        return Style(_ANSI[fg & 7], _ANSI[bg], bold=bool(fg & 8))
    if look is Look.COLOUR256:
        return Style(PC_FIXED[fg], PC_FIXED[bg])
    if look is Look.DIRECT:
        return Style(PC_DIRECT[fg], PC_DIRECT[bg])
    return Style(_ANSI[fg & 7] + (fg & 8), _ANSI[bg])


def same_look(shown: Style, wanted: Style, blank: bool) -> bool:
    """A blank cell's foreground and boldness cannot be seen."""
    if shown == ERASED:
        return blank
    if blank:
        return shown.bg == wanted.bg and shown.reverse == wanted.reverse
    return shown == wanted


def look_for(term: str, env: dict) -> Look:
    if env.get("NO_COLOR") or term in ("vt100", "vt220", "xterm-mono", "ansi-mono"):
        return Look.MONO
    if term in ("screen", "linux", "xterm", "ansi", "tmux"):
        return Look.COLOUR8
    if term.endswith("-direct"):
        # Its numbers from 8 on are RGB: of the terminal's own colours only 8 are left.
        return Look.COLOUR8 if env.get("LANGUIDE_PALETTE") == "terminal" else Look.DIRECT
    if env.get("LANGUIDE_PALETTE") == "terminal":
        return Look.COLOUR16
    if term.endswith("-256color"):
        return Look.COLOUR256
    return Look.COLOUR16


# --- the expected picture --------------------------------------------------------------

class PcScreen:
    """25 x 80 cells of (CP437 code, attribute), drawn as the program draws them."""

    ROWS, COLUMNS = 25, 80

    def __init__(self, code: int = 0x20, attrib: int = 0x07):
        self.cells = [[(code, attrib)] * self.COLUMNS for _ in range(self.ROWS)]

    def _at(self, row: int, column: int):
        """The cell at (row, column) in the PC's linear order, as the cell memory holds
        it: column 80 of a row is column 0 of the next; None past the screen."""
        index = row * self.COLUMNS + column
        if 0 <= column <= self.COLUMNS and 0 <= index < self.ROWS * self.COLUMNS:
            return divmod(index, self.COLUMNS)
        return None

    def put(self, row: int, column: int, code: int, attrib: Optional[int] = None):
        at = self._at(row, column)
        if at:
            old = self.cells[at[0]][at[1]]
            self.cells[at[0]][at[1]] = (code, old[1] if attrib is None else attrib)

    def paint(self, row: int, column: int, attrib: int):
        """The attribute alone, as a shadow or a highlight lays it."""
        at = self._at(row, column)
        if at:
            self.cells[at[0]][at[1]] = (self.cells[at[0]][at[1]][0], attrib)

    def text(self, row: int, column: int, text, attrib: Optional[int] = None):
        data = cp437_text(text) if isinstance(text, str) else bytes(text)
        for offset, code in enumerate(data):
            self.put(row, column + offset, code, attrib)

    def copy(self) -> "PcScreen":
        other = PcScreen()
        other.cells = [list(row) for row in self.cells]
        return other

    def styles(self, look: Look):
        """rows x columns (code, Style), 00h and FFh shown as the blank they are."""
        return [[(0x20 if code in (0x00, 0xFF) else code, render(attrib, look))
                 for code, attrib in row] for row in self.cells]


def differences(shown, expected: PcScreen, look: Look, limit: int = 12):
    """The cells where the terminal differs from the picture, as readable lines."""
    lines = []
    for row, wanted_row in enumerate(expected.styles(look)):
        for column, (code, style) in enumerate(wanted_row):
            cell = shown[row][column] if row < len(shown) and column < len(shown[row]) \
                else Cell(-2, DEFAULT_STYLE)
            if cell.code != code or not same_look(cell.style, style, code == 0x20):
                lines.append(f"row {row} column {column}: shown {cell.code:#04x} {cell.style},"
                             f" wanted {code:#04x} {style}")
    if len(lines) > limit:
        lines = lines[:limit] + [f"... {len(lines) - limit} more"]
    return lines


# --- reading tmux's screen -------------------------------------------------------------

def _apply_sgr(parameters: str, style: Style) -> Style:
    fg, bg, bold, reverse = style
    numbers = [int(p) if p else 0 for p in parameters.split(";")]
    i = 0
    while i < len(numbers):
        n = numbers[i]
        if n == 0:
            fg, bg, bold, reverse = None, None, False, False
        elif n == 1:
            bold = True
        elif n == 22:
            bold = False
        elif n == 7:
            reverse = True
        elif n == 27:
            reverse = False
        elif 30 <= n <= 37:
            fg = n - 30
        elif 90 <= n <= 97:
            fg = n - 90 + 8
        elif n == 39:
            fg = None
        elif 40 <= n <= 47:
            bg = n - 40
        elif 100 <= n <= 107:
            bg = n - 100 + 8
        elif n == 49:
            bg = None
        elif n in (38, 48) and i + 2 < len(numbers) and numbers[i + 1] == 5:
            if n == 38:
                fg = numbers[i + 2]
            else:
                bg = numbers[i + 2]
            i += 2
        elif n in (38, 48) and i + 4 < len(numbers) and numbers[i + 1] == 2:
            if n == 38:
                fg = tuple(numbers[i + 2:i + 5])
            else:
                bg = tuple(numbers[i + 2:i + 5])
            i += 4
        i += 1
    return Style(fg, bg, bold, reverse)


def parse_capture(text: str, rows: int, columns: int, code_page: int = 437):
    """`capture-pane -p -e -N` output as rows x columns Cells, the codes read back by
    `code_page`. The attributes carry on from cell to cell and from line to line; cells
    missing at a line's end are blank."""
    style = DEFAULT_STYLE
    line_drawing = False
    grid = []
    for line in text.split("\n")[:rows]:
        cells = []
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == "\x1b" and line.startswith("[", i + 1):
                end = i + 2
                while end < len(line) and not ("@" <= line[end] <= "~"):
                    end += 1
                if end < len(line) and line[end] == "m":
                    style = _apply_sgr(line[i + 2:end], style)
                i = end + 1
                continue
            if ch == "\x0e":
                line_drawing = True
            elif ch == "\x0f":
                line_drawing = False
            else:
                glyph = _LINE_DRAWING.get(ch, ch) if line_drawing else ch
                cells.append(Cell(code_of(glyph, code_page), style))
            i += 1
        cells += [Cell(0x20, ERASED)] * (columns - len(cells))
        grid.append(cells[:columns])
    while len(grid) < rows:
        grid.append([Cell(0x20, ERASED)] * columns)
    return grid


def row_text(grid, row: int) -> str:
    return "".join(CP437[c.code] if 0 <= c.code < 256 else "?" for c in grid[row])


# --- the program in tmux ---------------------------------------------------------------

_WRAPPER = r"""
cd "$DISKETTE" || exit 99
"$TMUX_BINARY" -S "$SOCKET" wait-for go
printf '%s\n' "$MARKER"
stty -g > "$RUN/stty.before"
set -m
[ -n "$IGNORE_HUP" ] && trap '' HUP
eval "arguments=($PROGRAM_ARGS)"
errors=$RUN/stderr
[ -n "$STDERR_TO_TERMINAL" ] && errors=/dev/tty
if [ -n "$STDOUT_TO_FILE" ]; then
  env -i "$@" /bin/sh -c 'echo $$ > "$0/pid"; exec "$@"' "$RUN" "$BINARY" "${arguments[@]}" 2> "$errors" > "$RUN/stdout"
else
  env -i "$@" /bin/sh -c 'echo $$ > "$0/pid"; exec "$@"' "$RUN" "$BINARY" "${arguments[@]}" 2> "$errors"
fi
status=$?
while [ "$status" -eq 148 ]; do
  stty -g > "$RUN/stty.stopped"
  : > "$RUN/stopped"
  "$TMUX_BINARY" -S "$SOCKET" wait-for resume
  rm -f "$RUN/stopped"
  fg > /dev/null
  status=$?
done
stty -g > "$RUN/stty.after"
echo "$status" > "$RUN/status"
exec "$TMUX_BINARY" -S "$SOCKET" wait-for never
"""

MARKER = "languide e2e: the shell before the program"


def binary() -> str:
    path = os.environ.get("LANGUIDE_BINARY")
    if not path:
        path = os.path.join(REPO, "build", "dev", "src", "languide")
    return path


def check_binary() -> str:
    return os.environ.get("LANGUIDE_CHECK_BINARY") or \
        os.path.join(REPO, "build", "dev", "src", "check", "languide-check")


def default_diskette() -> str:
    examples = os.path.join(REPO, "examples")
    return examples if os.path.isdir(examples) else tempfile.gettempdir()


class Program:
    def __init__(self, diskette: Optional[str] = None, env: Optional[dict] = None,
                 size=(80, 25), term: str = "xterm-256color", lang: str = UTF8,
                 look: Optional[Look] = None, stdout_to_file: bool = False,
                 ignore_hangup: bool = False, timeout: float = 5.0, args=(),
                 stderr_to_terminal: bool = False, code_page: int = 437):
        self.env = dict(env or {})
        self.code_page = code_page
        self.look = look or look_for(term, self.env)
        self.size = size
        self.timeout = timeout
        self.run = tempfile.mkdtemp(prefix="languide-e2e-")
        self.socket = os.path.join(self.run, "tmux.sock")
        program_env = {"PATH": "/usr/bin:/bin", "HOME": self.run, "TERM": term, "LANG": lang}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                program_env[name] = os.environ[name]
        # LeakSanitizer's check at the end stops the process through ptrace; when the
        # terminal hangs up, the SIGCONT the kernel sends with SIGHUP can cancel that
        # stop and leave the check waiting forever, burning a processor. Leaks are the
        # in-memory tests' business; the real binary runs without that check.
        if "ASAN_OPTIONS" in program_env:
            program_env["ASAN_OPTIONS"] += ":detect_leaks=0"
        program_env.update(self.env)
        config = os.path.join(self.run, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -s escape-time 0\nset -g status off\nset -g remain-on-exit on\n"
                    "set -g default-terminal tmux-256color\nset -g history-limit 0\n")
        wrapper = os.path.join(self.run, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(_WRAPPER)
        variables = {"DISKETTE": os.path.abspath(diskette or default_diskette()),
                     "RUN": self.run, "SOCKET": self.socket, "TMUX_BINARY": TMUX,
                     "BINARY": os.path.abspath(binary()), "MARKER": MARKER,
                     "STDOUT_TO_FILE": "1" if stdout_to_file else "",
                     "IGNORE_HUP": "1" if ignore_hangup else "",
                     "PROGRAM_ARGS": shlex.join(args),
                     "STDERR_TO_TERMINAL": "1" if stderr_to_terminal else ""}
        command = " ".join(
            [f"{k}={shlex.quote(v)}" for k, v in variables.items()] +
            ["exec /bin/bash", shlex.quote(wrapper)] +
            [shlex.quote(f"{k}={v}") for k, v in program_env.items()])
        self._tmux("-f", config, "new-session", "-d", "-s", "e2e", "-x", str(size[0]),
                   "-y", str(size[1]), command)
        self._tmux("pipe-pane", "-o", "-t", "e2e",
                   "cat > " + shlex.quote(os.path.join(self.run, "pane.raw")))
        self._tmux("wait-for", "-S", "go")
        self.pid = int(self._wait_file("pid"))

    # -- life --

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True)
        self._reap()
        shutil.rmtree(self.run, ignore_errors=True)

    def _reap(self):
        """The terminal is gone, so the program must end by itself; if it has not after a
        while (the tests of losing the terminal check that it does), it is killed, so
        that no test leaves a process behind."""
        text = self._read("pid")
        if not text or not text.strip().isdigit():
            return
        pid = int(text)
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.02)
        try:
            os.kill(pid, signals.SIGKILL)
        except ProcessLookupError:
            pass

    def _tmux(self, *args) -> str:
        result = subprocess.run([TMUX, "-S", self.socket, *args], capture_output=True,
                                env={**os.environ, "LANG": UTF8, "LC_ALL": UTF8})
        if result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {result.stderr.decode().strip()}")
        return result.stdout.decode("utf-8")

    def _read(self, name: str) -> Optional[str]:
        try:
            with open(os.path.join(self.run, name), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return None

    def _wait_file(self, name: str, timeout: Optional[float] = None) -> str:
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            text = self._read(name)
            if text is not None and text.endswith("\n"):
                return text.strip()
            if time.monotonic() > deadline:
                raise TimeoutError(f"{name} did not appear\nscreen:\n{self.screen_text()}")
            time.sleep(0.02)

    # -- input --

    def keys(self, *names: str):
        """tmux key names: Escape, Space, Enter, Up, PageDown, F1, C-c, y ..."""
        self._tmux("send-keys", "-t", "e2e", *names)

    def send_bytes(self, data: bytes):
        self._tmux("send-keys", "-t", "e2e", "-H", *[f"{b:02x}" for b in data])

    def resize(self, columns: int, rows: int):
        self._tmux("resize-window", "-t", "e2e", "-x", str(columns), "-y", str(rows))

    def signal(self, number: int):
        os.kill(self.pid, number)

    def resume(self):
        """After Ctrl-Z: the shell brings the program back to the foreground (fg)."""
        self._tmux("wait-for", "-S", "resume")

    def kill_session(self):
        self._tmux("kill-session", "-t", "e2e")

    # -- output --

    def screen(self):
        columns, rows = self.pane_size()
        return parse_capture(self._tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e"),
                             rows, columns, self.code_page)

    def pane_text(self) -> str:
        """The characters the terminal shows, as they are."""
        return self._tmux("capture-pane", "-p", "-t", "e2e")

    def screen_text(self) -> str:
        grid = self.screen()
        return "\n".join(row_text(grid, r) for r in range(len(grid)))

    def pane_size(self):
        columns, rows = self._tmux("display", "-p", "-t", "e2e",
                                   "#{pane_width} #{pane_height}").split()
        return int(columns), int(rows)

    def state(self, name: str) -> str:
        """A tmux pane format variable: cursor_flag, alternate_on, pane_dead ..."""
        return self._tmux("display", "-p", "-t", "e2e", "#{" + name + "}").strip()

    def wait_for(self, predicate: Callable[[list], bool], what: str = "the screen",
                 timeout: Optional[float] = None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            grid = self.screen()
            if predicate(grid):
                return grid
            if time.monotonic() > deadline:
                text = "\n".join(row_text(grid, r) for r in range(len(grid)))
                raise AssertionError(f"timed out waiting for {what}; the screen:\n{text}")
            time.sleep(0.02)

    def wait_for_screen(self, expected: PcScreen, timeout: Optional[float] = None):
        """Until the top-left 80 x 25 cells are `expected` under this program's look."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            grid = self.screen()
            diff = differences(grid, expected, self.look)
            if not diff:
                return grid
            if time.monotonic() > deadline:
                raise AssertionError("the screen differs:\n" + "\n".join(diff) +
                                     "\nshown:\n" + "\n".join(row_text(grid, r)
                                                              for r in range(len(grid))))
            time.sleep(0.02)

    def running(self) -> bool:
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().split(") ")[1].split()[0] not in ("Z", "X")
        # The process may go between the open and the read, which then fails with ESRCH.
        except (FileNotFoundError, ProcessLookupError, IndexError):
            return False

    def stopped(self) -> bool:
        return self._read("stopped") is not None

    def wait_for_exit(self, timeout: Optional[float] = None) -> int:
        return int(self._wait_file("status", timeout))

    def wait_until_gone(self, timeout: Optional[float] = None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while self.running():
            if time.monotonic() > deadline:
                raise AssertionError(f"process {self.pid} still runs")
            time.sleep(0.02)

    def bytes_read(self) -> int:
        """Bytes the program has read so far, from its terminal and its files alike."""
        with open(f"/proc/{self.pid}/io") as f:
            return int(next(line for line in f if line.startswith("rchar:")).split()[1])

    def keys_read(self, *names: str, count: int = 1):
        """Sends keys (tmux names) and waits for the positive sign that the program has
        read them: `count` more bytes read, where nothing else is being read."""
        before = self.bytes_read()
        self.keys(*names)
        self._wait_for_reads(before + count)

    def bytes_sent_and_read(self, data: bytes):
        before = self.bytes_read()
        self.send_bytes(data)
        self._wait_for_reads(before + len(data))

    def _wait_for_reads(self, total: int):
        deadline = time.monotonic() + self.timeout
        while self.bytes_read() < total:
            if time.monotonic() > deadline or not self.running():
                raise AssertionError(f"the program did not read its input ({total} bytes)")
            time.sleep(0.005)

    def cpu_ticks(self) -> int:
        """User plus system time of the program so far, in clock ticks."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(") ", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def stty_before(self) -> str:
        return self._wait_file("stty.before")

    def stty_after(self) -> str:
        return self._wait_file("stty.after")

    def stty_stopped(self) -> str:
        return self._wait_file("stty.stopped")

    def stderr(self) -> str:
        return self._read("stderr") or ""

    def stdout(self) -> bytes:
        with open(os.path.join(self.run, "stdout"), "rb") as f:
            return f.read()

    def pane_output(self) -> bytes:
        """Every byte written to the terminal so far, the shell's marker line first."""
        try:
            with open(os.path.join(self.run, "pane.raw"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def settled_output(self) -> bytes:
        """What the terminal got after the marker line, once the pane's log has it all
        (the program has ended)."""
        time.sleep(0.1)
        output = self.pane_output()
        marker = MARKER.encode() + b"\r\n"
        return output[output.index(marker) + len(marker):]

    def program_output(self, ending: bytes, timeout: Optional[float] = None) -> bytes:
        """What the terminal got after the marker line, once it ends with `ending`."""
        deadline = time.monotonic() + (timeout or self.timeout)
        marker = MARKER.encode() + b"\r\n"
        while True:
            output = self.pane_output()
            if marker in output:
                output = output[output.index(marker) + len(marker):]
                if output.endswith(ending):
                    return output
            if time.monotonic() > deadline:
                raise AssertionError(f"the terminal got {output!r}")
            time.sleep(0.02)


# Where the build says the example diskette is installed: an installed program names it.
EXAMPLE_DISKETTE = os.environ.get("LANGUIDE_EXAMPLES_DIR", "/usr/local/share/doc/languide/examples")
# The source tree the program was built from: run from the build tree, the program names
# its example diskette and its manual.
SOURCE_TREE = os.environ.get("LANGUIDE_SOURCE_DIR", REPO)


def example_command() -> str:
    """How the program run from the build tree says to open the example diskette."""
    return f"{os.path.realpath(binary())} {os.path.join(SOURCE_TREE, 'examples')}"


def manual_command() -> str:
    """How the program run from the build tree says to read its manual."""
    return f"man {os.path.join(SOURCE_TREE, 'doc', 'languide.1')}"


def searched_note(folder: str) -> str:
    """The line on standard error after fatal error 2 or 3: where the files were looked for."""
    return (f"languide: looked in the folder '{os.path.realpath(folder)}'; "
            f"to open the example diskette: {example_command()}\n")


SIGNALS = {"SIGINT": signals.SIGINT, "SIGTERM": signals.SIGTERM, "SIGHUP": signals.SIGHUP}
