"""The screens the program must show, built the way the program builds them: the
backdrop, then windows (text block, double frame with a centred header, shadow)
opened one over the other, from the texts and places of the predefined windows.

    screen = screens.backdrop()
    screens.title_bar(screen)
    screens.window(screen, top, left, bottom, right, attrib, shadow, rows={row: (column, text)},
                   border=True, border_attrib=0x3F, header=" Exit Warning ")
    screens.main_menu(entries, top, bar, screens.IN_BETWEEN)   # entries[top:] shown, bar row
    screens.exit_question(menu_screen, yes=False)               # the dialog over a screen
    screens.help_viewer(file_bytes, top)                        # banners, lines, title, keys
    screens.missing_file_notice()

The data files are read into lines as the program reads them (`pieces`).
"""

from harness import PcScreen, cp437_text

BACKDROP = (0xB1, 0x7E)


def backdrop() -> PcScreen:
    return PcScreen(*BACKDROP)


def window(screen: PcScreen, top: int, left: int, bottom: int, right: int, attrib: int,
           shadow: int, rows=None, border: bool = False, border_attrib: int = 0,
           header: str = ""):
    """Draws a window as opening it does; `rows` maps a row to (column, text), all other
    cells of the text block blank (a NUL shows blank too)."""
    for row in range(top, bottom + 1):
        for column in range(left, right + 1):
            screen.put(row, column, 0x20, attrib)
    for row, (column, text) in (rows or {}).items():
        screen.text(row, column, text, attrib)
    if border:
        for row in range(top + 1, bottom):
            screen.put(row, left, 0xBA, border_attrib)
            screen.put(row, right, 0xBA, border_attrib)
        for column in range(left + 1, right):
            screen.put(top, column, 0xCD, border_attrib)
            screen.put(bottom, column, 0xCD, border_attrib)
        for row, column, code in ((top, left, 0xC9), (top, right, 0xBB),
                                  (bottom, left, 0xC8), (bottom, right, 0xBC)):
            screen.put(row, column, code, border_attrib)
        if header:
            width = right - left + 1
            start = left + (width - len(header)) // 2 - 1
            screen.put(top, start, 0xB5, border_attrib)
            screen.text(top, start + 1, header, border_attrib)
            screen.put(top, start + len(header) + 1, 0x00, border_attrib)
            screen.put(top, start + len(header) + 2, 0xC6, border_attrib)
    for column in range(left + 1, right + 2):
        screen.paint(bottom + 1, column, shadow)
    for row in range(top + 1, bottom + 1):
        screen.paint(row, right + 1, shadow)
    return screen


def title_bar(screen: PcScreen) -> PcScreen:
    return window(screen, 0, 0, 0, 79, 0x1E, 0x7E,
                  rows={0: (31, "MERIDON   LanGuide" + " " * 20 + "Ver 1.00")})


# The maker and web-address lines of the start-up box are the program's own choice.
MAKER_LINE = "Copyright (C) MERIDON. All rights reserved."
WEB_LINE = "www.meridon.example"


def startup_box(screen: PcScreen) -> PcScreen:
    window(screen, 7, 10, 16, 70, 0x3F, 0x07, border=True, border_attrib=0x3F, rows={
        9: (15, "This Help offers some information about installing"),
        10: (15, "a driver in a different  network  operation system"),
        11: (15, "on a PCI LAN adapter."),
        13: (15, MAKER_LINE),
        14: (39, WEB_LINE),
    })
    return window(screen, 24, 0, 24, 79, 0x70, 0x07,
                  rows={24: (8, "Space Bar = Continue" + " " * 16 + "Esc = Exit to DOS")})


def startup() -> PcScreen:
    """The screen of the start-up box: backdrop, title bar, box, key bar."""
    return startup_box(title_bar(backdrop()))


# Where a locale is not UTF-8, single-line frames stand for the double ones.
SINGLE_LINES = {0xC9: 0xDA, 0xBB: 0xBF, 0xC8: 0xC0, 0xBC: 0xD9, 0xCD: 0xC4, 0xBA: 0xB3}


def with_codes(screen: PcScreen, mapping: dict) -> PcScreen:
    other = screen.copy()
    other.cells = [[(mapping.get(code, code), attrib) for code, attrib in row]
                   for row in other.cells]
    return other


# --- reading the data files ------------------------------------------------------------

def pieces(data: bytes) -> list:
    """The lines a data file gives, read as the program reads it: every CR dropped, a 1Ah
    ends the file, pieces of at most 77 characters that stop after LF (a last piece without
    LF counts like any other), each shown with its LF as a blank; but an LF after a NUL in
    the piece, beyond the text's end, stays as it is."""
    data = data.split(b"\x1a")[0].replace(b"\r", b"")
    lines, start = [], 0
    while start < len(data):
        lf = data.find(b"\n", start, start + 77)
        end = lf + 1 if lf >= 0 else min(start + 77, len(data))
        text, nul, rest = data[start:end].partition(b"\x00")
        lines.append(text.replace(b"\n", b" ") + nul + rest)
        start = end
    return lines


def dos_text(lines) -> bytes:
    """Lines as a DOS diskette holds them: CP437, each ended by CR LF."""
    return b"".join((cp437_text(line) if isinstance(line, str) else line) + b"\r\n"
                    for line in lines)


# --- bars on row 24 --------------------------------------------------------------------

MENU_KEYS = (b" " * 10 + b"Exit = Esc" + b" " * 11 + b"Select = \x18\x19" + b" " * 11 +
             b"Accept" + b" " * 3 + b"= \x11\xc4\xd9" + b" " * 12)
VIEWER_KEYS = (b" " * 10 + b"Previous = Esc" + b" " * 16 + b"Scroll =" + b"  \x18   \x19   " +
               b"PgUp   PgDn" + b" " * 10)
NOTICE_KEYS = b" " * 27 + b"< Press Space To Continue >" + b" " * 25
NOTICE_TEXT = b"  .TXT file not found, check <file path> in FILEPATH.LST" + b" " * 23


def key_bar(screen: PcScreen, text: bytes, attrib: int = 0x70) -> PcScreen:
    return window(screen, 24, 0, 24, 79, attrib, 0x07, rows={24: (0, text)})


def menu_key_bar(screen: PcScreen) -> PcScreen:
    return key_bar(screen, MENU_KEYS)


def viewer_key_bar(screen: PcScreen) -> PcScreen:
    return key_bar(screen, VIEWER_KEYS)


# --- the main menu ---------------------------------------------------------------------

MENU_ROWS = 10          # entries inside the frame, rows 8 to 17
MENU_SPAN = 59          # characters of an entry shown, columns 9 to 67
TOP_MARK = b"== Top Line =="
BOTTOM_MARK = b"== Buttom Line =="
UP_MARK = b"Move \x18"
DOWN_MARK = b"Move \x19"
# Which marks the frame carries: (top frame row, bottom frame row).
NO_MARKS = (None, None)
AT_TOP = (TOP_MARK, DOWN_MARK)
IN_BETWEEN = (UP_MARK, DOWN_MARK)
AT_BOTTOM = (UP_MARK, BOTTOM_MARK)


def menu_window(screen: PcScreen) -> PcScreen:
    return window(screen, 7, 8, 18, 68, 0x3F, 0x07, border=True, border_attrib=0x3B,
                  header=" Main Menu ")


def menu_entries(screen: PcScreen, entries, top: int) -> PcScreen:
    """The entries from index `top` on the rows inside the frame, character bytes only."""
    for row, entry in enumerate(entries[top:top + MENU_ROWS]):
        screen.text(8 + row, 9, entry[:MENU_SPAN])
    return screen


def highlight_bar(screen: PcScreen, item: int, mono: bool = False) -> PcScreen:
    for column in range(9, 68):
        screen.paint(8 + item, column, 0x70 if mono else 0x0F)
    return screen


def scroll_marks(screen: PcScreen, marks) -> PcScreen:
    """Each mark from the frame's corner column, its terminating NUL cell included, 4Fh."""
    for row, mark in zip((7, 18), marks):
        if mark:
            screen.text(row, 8, mark + b"\x00", 0x4F)
    return screen


def main_menu(entries, top: int = 0, bar: int = 0, marks=NO_MARKS,
              mono: bool = False) -> PcScreen:
    """The main menu showing entries[top:] with the bar on row `bar` inside the frame."""
    screen = menu_window(title_bar(backdrop()))
    menu_entries(screen, entries, top)
    highlight_bar(screen, bar, mono)
    scroll_marks(screen, marks)
    return menu_key_bar(screen)


# --- the exit question -----------------------------------------------------------------

def exit_question(screen: PcScreen, yes: bool = True, mono: bool = False) -> PcScreen:
    """The dialog over `screen`, the Yes button (row 13, columns 28 to 32) or the No button
    (columns 43 to 46) selected: 07h with its letter in 0Fh, or 70h on monochrome."""
    screen = screen.copy()
    window(screen, 8, 20, 16, 60, 0x4F, 0x07, border=True, border_attrib=0x4F,
           header=" Exit Warning ",
           rows={10: (24, "Are you sure you want to exit ?"), 13: (29, "Yes")})
    screen.text(13, 44, "No")
    first, width = (28, 5) if yes else (43, 4)
    for column in range(first, first + width):
        screen.paint(13, column, 0x70 if mono else 0x07)
    if not mono:
        screen.paint(13, first + 1, 0x0F)
    return screen


# --- the help viewer -------------------------------------------------------------------

VIEWER_ROWS = 19        # rows 2 to 20
START_BANNER = b" " * 15 + b"=" * 10 + b"     Start of File     " + b"=" * 10 + b" " * 15
END_BANNER = b" " * 15 + b"=" * 10 + b"      End of File      " + b"=" * 10 + b" " * 15


def help_pane(data: bytes) -> list:
    """The viewer's lines for a help file: the start banner, its lines, the end banner."""
    return [START_BANNER] + pieces(data) + [END_BANNER]


def viewer_window(screen: PcScreen, lines=(), top: int = 0) -> PcScreen:
    """The viewer (rows 2 to 20, columns 0 to 77, 3Fh, no frame) showing lines[top:]."""
    window(screen, 2, 0, 20, 77, 0x3F, 0x07)
    for row, line in enumerate(lines[top:top + VIEWER_ROWS]):
        screen.text(2 + row, 0, line[:78])
    return screen


def title_line(screen: PcScreen, first_line: bytes = None) -> PcScreen:
    """Row 22 in 2Fh: " Title : " and the help file's first line, or 80 blanks when the
    file gave no first line."""
    text = b"" if first_line is None else (b" Title : " + first_line)[:80]
    return window(screen, 22, 0, 22, 79, 0x2F, 0x7E, rows={22: (0, text)})


def viewer(lines, top: int = 0, title: bytes = None) -> PcScreen:
    """The whole screen of the help viewer; it covers the main menu entirely. The title
    line opens after the key bar, and its shadow's last cell (row 23, column 80) is the
    key bar's first."""
    screen = viewer_key_bar(viewer_window(title_bar(backdrop()), lines, top))
    return title_line(screen, title)


def help_viewer(data: bytes, top: int = 0) -> PcScreen:
    """The viewer of a help file, its first line as the title."""
    lines = pieces(data)
    return viewer(help_pane(data), top, lines[0].split(b"\x00")[0] if lines else None)


def missing_file_notice() -> PcScreen:
    """The notice for a help file that cannot be opened, over the cleared viewer and its
    key bar (the title line is not open yet)."""
    screen = viewer_key_bar(viewer_window(title_bar(backdrop())))
    window(screen, 22, 0, 22, 77, 0x4F, 0x07, rows={22: (0, NOTICE_TEXT[:78])})
    return key_bar(screen, NOTICE_KEYS, 0x4F)
