#!/usr/bin/env python3
"""The fewest bytes a program could send for languide's screens on xterm-256color:
a whole screen on a blank terminal, and each change of screen that a key of the
terminal benchmark (pty_bench.py) makes.

    bench/lower_bound.py            # the table
    bench/lower_bound.py --check    # and plays every encoding into tmux to compare
    bench/lower_bound.py --term linux   # the colours and attributes of another type

Under another terminal type (--term, and the terminal benchmark's --terms) the
colours are those the type gets (the PC's as direct colour, the 8 ANSI colours
with bold for the bright ones, or only bold and reverse) and the means are the
same; a change from bold or reverse to neither resets all (SGR 0) and sets
the colours again.

The screens come from the end-to-end tests' model (tests/e2e/screens.py), so
they are the cells the program must show, not a capture of what it sent.

A whole screen is counted as the cheapest encoding by these means, each at its
exact length in bytes:

- set-up: enter the alternate screen and hide the cursor (`\\e[?1049h\\e[?25l`),
  then home the cursor (`\\e[H`): the alternate screen keeps the cursor where
  it was;
- rows top to bottom, cells left to right; a full row wraps to the next for
  free, a row ended early costs CR LF;
- the PC's colours as the nearest fixed 256-colour entries, as languide sends
  them there; an attribute change sends only the half that changed:
  `\\e[38;5;231m`, `\\e[48;5;37m`, or both in one sequence,
  `\\e[38;5;231;48;5;37m`; the first cell sets both (the terminal's own
  colours are not the PC's);
- every character at its UTF-8 length (CP437 through the standard table);
- a run of blanks in one attribute as blanks, or ECH and a cursor move
  (`\\e[NX\\e[NC`), or EL (`\\e[K`) where it reaches the end of the row;
- with REP (`\\e[Nb`, which xterm-256color lists): a run of one cell value as
  the cell once and a repeat of the rest, where that is shorter; counted twice,
  for ASCII characters only and for every character. tmux repeats only ASCII:
  after ▒ its REP does nothing, and the screen comes out wrong.

A change of screen is counted from the cursor and colours the previous bytes
left, with the same means (REP of ASCII only) for the cells that differ, the
shortest cursor motion between them (CUP, CR, LF with the tty's CR LF
translation off, BS, CUU/CUD/CUF/CUB, VPA, HPA; none relative from the pending
wrap after the last column, where terminals differ) or writing over a short gap
of equal cells instead; and, where the rows at both ends of a region moved, a
scroll of that region first (DECSTBM, LF at its bottom or RI at its top, the
region reset), the new row blank in a background chosen for it. The
benchmark's keys give the changes: the bar down 9 rows and back, the menu
scrolled 6 rows each way, the viewer opened, scrolled 10 lines down and 5 up,
paged 6 times down and 3 up, the exit question's two buttons.

`--check` plays every encoding into tmux (through tests/e2e/harness.py, with
a script that writes it standing in for the binary) under xterm-256color and
tmux-256color and compares the screen with the model cell by cell; for a
change, the whole screen before it, then the change. All come out exactly but
those with REP of every character, where rows go missing.

Not counted, so the true bound may lie lower still: erasing the whole screen
in a colour before drawing, reordering the cells, left and right margins
(DECSLRM, which terminfo does not describe and tmux lacks). Standard library
only.
"""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import CP437, Look, render  # noqa: E402
import screens  # noqa: E402

SET_UP = b"\x1b[?1049h\x1b[?25l\x1b[H"


def _sgr(attrib: int, look: Look):
    """(foreground, background, bold, reverse) of an attribute as SGR parameters: the
    colours as the tests expect them to show under `look`."""
    style = render(attrib, look)
    if look is Look.COLOUR256:
        return f"38;5;{style.fg}", f"48;5;{style.bg}", False, False
    if look is Look.DIRECT:
        return ("38:2::{}:{}:{}".format(*style.fg), "48:2::{}:{}:{}".format(*style.bg),
                False, False)
    if look is Look.COLOUR8:
        return f"3{style.fg}", f"4{style.bg}", style.bold, False
    return None, None, style.bold, style.reverse


# The look of the terminal type measured (use_look); xterm-256color's by default.
LOOK = Look.COLOUR256
_SGR = [_sgr(attrib, LOOK) for attrib in range(256)]


def use_look(look: Look) -> None:
    """Counts the bound with the colours and attributes of `look`."""
    global LOOK, _SGR
    LOOK = look
    _SGR = [_sgr(attrib, look) for attrib in range(256)]


def foreground(attrib: int) -> str:
    return _SGR[attrib][0]


def background(attrib: int) -> str:
    return _SGR[attrib][1]


def colour_change(old, new: int) -> bytes:
    """The SGR from attribute `old` (None: unknown) to `new`: only what changed, in one
    sequence; an attribute turned off resets all (0) and sets the rest again."""
    if old == new:
        return b""
    fg, bg, bold, reverse = _SGR[new]
    attributes = ["1"] * bold + ["7"] * reverse
    if old is None:
        parts = (["0"] if LOOK in (Look.COLOUR8, Look.MONO) else []) + attributes + [fg, bg]
    else:
        old_fg, old_bg, old_bold, old_reverse = _SGR[old]
        if (old_bold and not bold) or (old_reverse and not reverse):
            parts = ["0"] + attributes + [fg, bg]
        else:
            parts = ["1"] * (bold and not old_bold) + ["7"] * (reverse and not old_reverse)
            parts += [fg] * (fg != old_fg) + [bg] * (bg != old_bg)
    parts = [part for part in parts if part is not None]
    return ("\x1b[" + ";".join(parts) + "m").encode() if parts else b""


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


# --- a change of screen -----------------------------------------------------------------

def looks_same(shown, wanted) -> bool:
    """Two cells look the same: blanks need only the same background."""
    if glyph(shown[0]) == b" " and glyph(wanted[0]) == b" ":
        return _SGR[shown[1]][1::2] == _SGR[wanted[1]][1::2]  # background and reverse
    return shown == wanted


def move(frm, to) -> bytes:
    """The shortest cursor motion from `frm` to `to` (row, column; column 80 is the
    pending wrap after the last column, which the next character resolves)."""
    (r0, c0), (r1, c1) = frm, to
    if (r0, c0) == (r1, c1):
        return b""
    if c0 == 80 and (r1, c1) == (r0 + 1, 0) and r0 < 24:
        return b""  # the next character wraps there
    address = f"\x1b[{r1 + 1};{c1 + 1}H" if c1 else f"\x1b[{r1 + 1}H"
    vertical = [b""] if r1 == r0 else [f"\x1b[{r1 + 1}d".encode(),
                                       (b"\n" if r1 == r0 + 1 else f"\x1b[{r1 - r0}B".encode())
                                       if r1 > r0 else f"\x1b[{r0 - r1}A".encode()]
    horizontal = [f"\x1b[{c1 + 1}G".encode()]
    if c1 == 0:
        horizontal.append(b"\r")
    # From the pending wrap terminals differ on where relative motion starts.
    if c0 < 80:
        if c1 == c0:
            horizontal.append(b"")
        elif c1 > c0:
            horizontal.append(f"\x1b[{c1 - c0}C".encode())
        else:
            horizontal.append(b"\b" if c1 == c0 - 1 else f"\x1b[{c0 - c1}D".encode())
    relative = min((v + h for v in vertical for h in horizontal), key=len)
    return min((address.encode(), relative), key=len)


def scrolled(cells, top: int, bottom: int, up: bool, attrib: int):
    """The terminal's cells after scrolling rows top..bottom by one line."""
    cells = [list(row) for row in cells]
    blank = [(0x20, attrib)] * 80
    if up:
        cells[top:bottom + 1] = cells[top + 1:bottom + 1] + [blank]
    else:
        cells[top:bottom + 1] = [blank] + cells[top:bottom]
    return cells


def write_differences(cells, wanted, state, rep: str):
    """Bytes that make `cells` look like `wanted`, from `state` (cursor, attribute)."""
    (cursor, current), out = state, []
    for r in range(25):
        c = 0
        while c < 80:
            if looks_same(cells[r][c], wanted[r][c]):
                c += 1
                continue
            # A stretch to write: up to the next cell that differs after a gap too long
            # to write over for less than moving past it.
            end = c + 1
            while end < 80:
                if not looks_same(cells[r][end], wanted[r][end]):
                    end += 1
                    continue
                gap = end
                while gap < 80 and looks_same(cells[r][gap], wanted[r][gap]):
                    gap += 1
                if gap == 80:
                    break
                over = sum(len(glyph(code)) for code, _ in wanted[r][end:gap])
                over += sum(len(colour_change(a[1], b[1])) for a, b in
                            zip(wanted[r][end - 1:gap], wanted[r][end:gap + 1]))
                if over >= len(move((r, end), (r, gap))):
                    break
                end = gap
            out.append(move(cursor, (r, c)))
            cursor = (r, c)
            stretch = runs(wanted[r][c:end])
            for index, (code, attrib, length) in enumerate(stretch):
                out.append(colour_change(current, attrib))
                current = attrib
                to_end = end == 80 and index == len(stretch) - 1
                cells_out = run_bytes(code, length, to_end, rep)
                out.append(cells_out)
                if cells_out != b"\x1b[K":
                    cursor = (r, cursor[1] + length)
            c = end
    return b"".join(out), (cursor, current)


def encode_change(before, after, state, rep: str = ASCII_REP):
    """The shortest change found from screen `before` to `after`: cells rewritten, or a
    scroll of some rows (DECSTBM, then LF at the bottom or RI at the top) and then the
    cells; the state (cursor, attribute) is where the previous bytes left the terminal."""
    best = write_differences(before.cells, after.cells, state, rep)
    current = state[1]

    def alike(a, b):  # cells of row a after that look as row b before
        return sum(looks_same(x, y) for x, y in zip(before.cells[b], after.cells[a]))
    # A scroll can only pay where the rows at the region's ends moved.
    moved_up = [r < 24 and alike(r, r + 1) >= 40 for r in range(25)]
    moved_down = [r > 0 and alike(r, r - 1) >= 40 for r in range(25)]
    for top in range(25):
        for bottom in range(top + 2, 25):
            for up in (True, False):
                if not (moved_up[top] and moved_up[bottom - 1] if up
                        else moved_down[top + 1] and moved_down[bottom]):
                    continue
                new_row = after.cells[bottom if up else top]
                blanks = [attrib for code, attrib in new_row if glyph(code) == b" "]
                for attrib in {current, max(set(blanks), key=blanks.count) if blanks else current}:
                    region = f"\x1b[{top + 1};{bottom + 1}r".encode()
                    edge = move((0, 0), (bottom if up else top, 0)) + (b"\n" if up else b"\x1bM")
                    head = colour_change(current, attrib) + region + edge + b"\x1b[r"
                    if len(head) >= len(best[0]):
                        continue
                    cells = scrolled(before.cells, top, bottom, up, attrib)
                    rest, end = write_differences(cells, after.cells, ((0, 0), attrib), rep)
                    if len(head) + len(rest) < len(best[0]):
                        best = (head + rest, end)
    return best


def encode_screen(screen, rep: str = ASCII_REP):
    """A whole screen from a blank terminal, then the cursor home: the state it leaves."""
    return encode(screen, rep) + b"\x1b[H", ((0, 0), screen.cells[24][79][1])


def play(data: bytes, wanted, terms=("xterm-256color", "tmux-256color")) -> str:
    """`data` played into tmux; whether the screen comes out as `wanted`."""
    import tempfile
    import harness
    verdicts = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "screen.bin")
        with open(path, "wb") as out:
            out.write(data)
        player = os.path.join(folder, "play")
        with open(player, "w") as out:
            # A full-screen program turns off the tty's LF to CR LF, so LF moves down.
            out.write(f"#!/bin/sh\nstty -onlcr\ncat '{path}'\nexec sleep 30\n")
        os.chmod(player, 0o755)
        os.environ["LANGUIDE_BINARY"] = player
        for term in terms:
            with harness.Program(term=term) as program:
                try:
                    program.wait_for_screen(wanted, timeout=2)
                    verdicts.append(f"{term}: the same screen")
                except AssertionError:
                    verdicts.append(f"{term}: ANOTHER SCREEN")
    return ", ".join(verdicts)


def fixtures():
    """The benchmark's menu entries and its 2,000-line help file."""
    sys.path.insert(0, os.path.join(HERE, "fixtures"))
    import make_help
    with open(os.path.join(HERE, "fixtures", "diskette", "MAINMENU.TXT"), "rb") as menu:
        entries = screens.pieces(menu.read())
    title = "Driver installation notes (2,000 lines)"
    help_file = "".join(line + "\n" for line in make_help.lines(2_000, title)).encode()
    return entries, help_file


def menu(entries, top: int, bar: int):
    """The main menu with its marks as the program sets them."""
    if len(entries) <= screens.MENU_ROWS:
        marks = screens.NO_MARKS
    elif top == 0:
        marks = screens.AT_TOP
    elif top + screens.MENU_ROWS >= len(entries):
        marks = screens.AT_BOTTOM
    else:
        marks = screens.IN_BETWEEN
    return screens.main_menu(entries, top, bar, marks)


def actions(entries, help_file):
    """The benchmark's keys as changes of screen: action -> [(before, after)]."""
    def steps(states):
        return list(zip(states, states[1:]))
    bars = list(range(10)) + list(range(8, -1, -1))
    scroll_down = [menu(entries, top, 9) for top in range(7)]
    scroll_up = [menu(entries, top, 0) for top in range(6, -1, -1)]
    lines = list(range(11)) + list(range(9, 4, -1))
    pages = [0, 18, 36, 54, 72, 90, 108, 90, 72, 54]
    menu_screen = menu(entries, 0, 0)
    return {
        "menu move": steps([menu(entries, 0, bar) for bar in bars]),
        "menu move that scrolls": steps(scroll_down) + steps(scroll_up),
        "open help file, 2,000 lines": [(menu_screen, screens.help_viewer(help_file, 0))],
        "viewer line scroll": steps([screens.help_viewer(help_file, top) for top in lines]),
        "viewer page": steps([screens.help_viewer(help_file, top) for top in pages]),
        "exit question Left/Right": steps([screens.exit_question(menu_screen, yes)
                                           for yes in (True, False, True)]),
    }


def check(shown: dict) -> None:
    """Every encoding played into tmux, its screen compared with the model."""
    for name, screen in shown.items():
        for kind in (NO_REP, ASCII_REP, ALL_REP):
            print(f"{name}, {kind}: {play(encode(screen, kind), screen)}")
    for name, changes in actions(*fixtures()).items():
        for number, (before, after) in enumerate(changes):
            start, state = encode_screen(before)
            change, _ = encode_change(before, after, state)
            print(f"{name}, change {number + 1}: {play(start + change, after)}")


# The look each terminal type of the benchmark gets (as the tests expect it).
LOOKS = {"xterm-256color": Look.COLOUR256, "tmux-256color": Look.COLOUR256,
         "screen-256color": Look.COLOUR256, "xterm-direct": Look.DIRECT,
         "linux": Look.COLOUR8, "vt100": Look.MONO}


def bounds(look: Look) -> dict:
    """The median bound of each action's changes of screen under `look`."""
    use_look(look)
    result = {}
    for name, changes in actions(*fixtures()).items():
        sizes = []
        for before, after in changes:
            _, state = encode_screen(before)
            sizes.append(len(encode_change(before, after, state)[0]))
        result[name] = statistics.median(sizes)
    return result


def main() -> None:
    if sys.argv[1:2] == ["--term"]:
        use_look(LOOKS[sys.argv[2]])
        del sys.argv[1:3]
    entries, help_file = fixtures()
    shown = {
        "start-up box (first full frame)": screens.startup(),
        "main menu of the fixtures": menu(entries, 0, 0),
    }
    if sys.argv[1:] == ["--check"]:
        check(shown)
        return
    kinds = (NO_REP, ASCII_REP, ALL_REP)
    print(f"{'screen':34}" + "".join(f"{kind:>14}" for kind in kinds))
    for name, screen in shown.items():
        print(f"{name:34}" + "".join(f"{len(encode(screen, kind)):>14,}" for kind in kinds))
    print()
    print(f"{'change of screen (REP of ASCII)':34}{'median':>14}{'fewest':>10}{'most':>8}")
    for name, changes in actions(entries, help_file).items():
        sizes = []
        for before, after in changes:
            _, state = encode_screen(before)
            sizes.append(len(encode_change(before, after, state)[0]))
        print(f"{name:34}{statistics.median(sizes):>14,.0f}{min(sizes):>10,}{max(sizes):>8,}")


if __name__ == "__main__":
    main()
