#!/usr/bin/env python3
"""The fewest bytes that put a whole screen of languide on a blank xterm-256color.

    bench/lower_bound.py            # the start-up box and the benchmark's main menu
    bench/lower_bound.py --check    # and plays each encoding into tmux to compare

The screens come from the end-to-end tests' model (tests/e2e/screens.py), so
they are the cells the program must show, not a capture of what it sent.

The encoding counted is the cheapest one of these means, each at its exact
length in bytes:

- set-up: enter the alternate screen and hide the cursor (`\\e[?1049h\\e[?25l`),
  then home the cursor (`\\e[H`): the alternate screen keeps the cursor where
  it was;
- rows top to bottom, cells left to right; a full row wraps to the next for
  free, a row ended early costs CR LF;
- an attribute change sends only the half that changed: `\\e[97m`, `\\e[44m`,
  or both in one sequence, `\\e[97;44m`; the first cell sets both (the
  terminal's own colours are not the PC's);
- every character at its UTF-8 length (CP437 through the standard table);
- a run of blanks in one attribute as blanks, or ECH and a cursor move
  (`\\e[NX\\e[NC`), or EL (`\\e[K`) where it reaches the end of the row;
- with REP (`\\e[Nb`, which xterm-256color lists): a run of one cell value as
  the cell once and a repeat of the rest, where that is shorter; counted twice,
  for ASCII characters only and for every character. tmux repeats only ASCII:
  after ▒ its REP does nothing, and the screen comes out wrong.

`--check` plays every encoding into tmux (through tests/e2e/harness.py, with
a script that writes it standing in for the binary) under xterm-256color and
tmux-256color and compares the screen with the model cell by cell: those
without REP and with REP of ASCII come out exactly; with REP of all, rows go
missing.

Not counted, so the true bound may lie lower still: erasing the whole screen
in a colour before drawing, and reordering the cells. Standard library only.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import CP437  # noqa: E402
import screens  # noqa: E402

# The PC's colour numbers as ANSI's: 1 blue, 3 cyan, 4 red, 6 brown trade places.
ANSI = (0, 4, 2, 6, 1, 5, 3, 7)
SET_UP = b"\x1b[?1049h\x1b[?25l\x1b[H"


def foreground(attrib: int) -> str:
    colour = attrib & 0x0F
    return str((90 if colour & 8 else 30) + ANSI[colour & 7])


def background(attrib: int) -> str:
    return str(40 + ANSI[(attrib >> 4) & 7])


def colour_change(old, new: int) -> bytes:
    """The SGR from attribute `old` (None: unknown) to `new`."""
    if old == new:
        return b""
    parts = []
    if old is None or foreground(old) != foreground(new):
        parts.append(foreground(new))
    if old is None or background(old) != background(new):
        parts.append(background(new))
    return ("\x1b[" + ";".join(parts) + "m").encode()


def glyph(code: int) -> bytes:
    return CP437[0x20 if code in (0x00, 0xFF) else code].encode("utf-8")


def runs(row):
    """(code, attribute, length) for each run of equal cells of a row."""
    found = []
    for cell in row:
        if found and found[-1][0:2] == cell:
            found[-1] = (cell[0], cell[1], found[-1][2] + 1)
        else:
            found.append((cell[0], cell[1], 1))
    return found


NO_REP, ASCII_REP, ALL_REP = "without REP", "REP of ASCII", "REP of all"


def run_bytes(code: int, length: int, to_row_end: bool, rep: str) -> bytes:
    """The shortest bytes for `length` cells of one value, the colour already set."""
    choices = [glyph(code) * length]
    repeats = rep == ALL_REP or (rep == ASCII_REP and len(glyph(code)) == 1)
    if repeats and length > 1:
        choices.append(glyph(code) + f"\x1b[{length - 1}b".encode())
    if glyph(code) == b" ":
        choices.append(b"\x1b[K" if to_row_end else f"\x1b[{length}X\x1b[{length}C".encode())
    return min(choices, key=len)


def encode(screen, rep: str) -> bytes:
    """The whole screen, from a blank terminal, by the means listed above."""
    out = [SET_UP]
    current = None
    for number, row in enumerate(screen.cells):
        row_runs = runs(row)
        cells = b""
        for index, (code, attrib, length) in enumerate(row_runs):
            out.append(colour_change(current, attrib))
            current = attrib
            cells = run_bytes(code, length, index == len(row_runs) - 1, rep)
            out.append(cells)
        if cells == b"\x1b[K" and number < len(screen.cells) - 1:
            out.append(b"\r\n")
    return b"".join(out)


def check(shown: dict) -> None:
    """Each encoding played into tmux, its screen compared with the model."""
    import tempfile
    import harness
    with tempfile.TemporaryDirectory() as folder:
        for name, screen in shown.items():
            for kind in (NO_REP, ASCII_REP, ALL_REP):
                data = os.path.join(folder, "screen.bin")
                with open(data, "wb") as out:
                    out.write(encode(screen, kind))
                player = os.path.join(folder, "play")
                with open(player, "w") as out:
                    out.write(f"#!/bin/sh\ncat '{data}'\nexec sleep 30\n")
                os.chmod(player, 0o755)
                os.environ["LANGUIDE_BINARY"] = player
                for term in ("xterm-256color", "tmux-256color"):
                    with harness.Program(term=term) as program:
                        try:
                            program.wait_for_screen(screen, timeout=2)
                            verdict = "the same screen"
                        except AssertionError:
                            verdict = "another screen"
                    print(f"{name}, {kind}, {term}: {verdict}")


def main() -> None:
    with open(os.path.join(HERE, "fixtures", "diskette", "MAINMENU.TXT"), "rb") as menu:
        entries = screens.pieces(menu.read())
    marks = (None, screens.DOWN_MARK) if len(entries) > screens.MENU_ROWS else screens.NO_MARKS
    shown = {
        "start-up box (first full frame)": screens.startup(),
        "main menu of the fixtures": screens.main_menu(entries, 0, 0, marks),
    }
    if sys.argv[1:] == ["--check"]:
        check(shown)
        return
    kinds = (NO_REP, ASCII_REP, ALL_REP)
    print(f"{'screen':34}" + "".join(f"{kind:>14}" for kind in kinds))
    for name, screen in shown.items():
        print(f"{name:34}" + "".join(f"{len(encode(screen, kind)):>14,}" for kind in kinds))


if __name__ == "__main__":
    main()
