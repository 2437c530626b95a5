"""The screens the program must show, built the way the program builds them: the
backdrop, then windows (text block, double frame with a centred header, shadow)
opened one over the other, from the texts and places of the predefined windows.

    screen = screens.backdrop()
    screens.title_bar(screen)
    screens.window(screen, top, left, bottom, right, attrib, shadow, rows={row: (column, text)},
                   border=True, border_attrib=0x3F, header=" Exit Warning ")
"""

from harness import PcScreen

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
