"""The PC's key codes for the test scripts, read from the one place that states them:
src/pc/pc.h (the scan and ASCII bytes of the named keys, the scan codes of the US
keyboard, and KeyCode's rule: scan code x 256 + ASCII code), and for the code of a key
the PC has not, src/terminal/keys.h. No code is written here as a number.

    import pc_keys as keys
    keys.ENTER                  # 1C0Dh: kScanEnter, kAsciiEnter
    keys.typed("y")             # 1579h: the key that types it, and the character
    keys.control("a"), keys.alt("x"), keys.function_key(10)
"""
import re
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2] / "src"
# Where the C++ states key codes: the platform interface, and the terminal's decoder.
HEADERS = ("pc/pc.h",)

_CONSTANT = re.compile(r"inline constexpr std::uint(?:8|16)_t (k\w+) = (0x[0-9A-Fa-f]+|\d+);")
_TABLE = re.compile(r"kScanCodes = \{(.*?)\};", re.S)


def _read():
    constants, table = {}, None
    for header in HEADERS:
        path = SOURCE / header
        if not path.exists():
            continue
        text = path.read_text(encoding="utf-8")
        constants.update((name, int(value, 0)) for name, value in _CONSTANT.findall(text))
        found = _TABLE.search(text)
        if found:
            body = re.sub(r"//[^\n]*", "", found.group(1))
            table = [int(value, 16) for value in re.findall(r"0x[0-9A-Fa-f]+", body)]
    if table is None or len(table) != 0x7F - 0x20:
        raise RuntimeError(f"no table of scan codes for 20h to 7Eh in {SOURCE / HEADERS[0]}")
    return constants, table


_CONSTANTS, _SCAN_CODES = _read()


def constant(name: str) -> int:
    """A constant of the headers: constant("kScanEnter")."""
    if name not in _CONSTANTS:
        raise KeyError(f"{name} is not stated in {', '.join(HEADERS)} under src/")
    return _CONSTANTS[name]


def key_code(scan: int, ascii: int = 0) -> int:
    """pc::KeyCode: a key code from its two bytes."""
    return (scan << 8 | ascii) & 0xFFFF


def scan_code_of(character: str) -> int:
    """pc::ScanCodeOf: the scan code of the key that types `character` on a US keyboard,
    shifted or not; 0 for any other character."""
    code = ord(character)
    return _SCAN_CODES[code - 0x20] if 0x20 <= code <= 0x7E else 0


def typed(character: str) -> int:
    """The code of the key that types a printable ASCII character."""
    return key_code(scan_code_of(character), ord(character))


def control(letter: str) -> int:
    """Ctrl with a letter: the letter's key, ASCII 01h to 1Ah."""
    return key_code(scan_code_of(letter), ord(letter.upper()) - ord("A") + 1)


def alt(letter: str) -> int:
    """Alt with a letter: the letter's key, ASCII 0."""
    return key_code(scan_code_of(letter))


def function_key(number: int) -> int:
    """F1 to F12: F2 to F10 follow F1's scan code, F11 and F12 have their own."""
    scan = constant("kScanF1") + number - 1 if number <= 10 else constant(f"kScanF{number}")
    return key_code(scan)


def _named(name: str, ascii: str = "") -> int:
    return key_code(constant("kScan" + name), constant("kAscii" + ascii) if ascii else 0)


UP, DOWN, LEFT, RIGHT = _named("Up"), _named("Down"), _named("Left"), _named("Right")
PGUP, PGDN, HOME, END = _named("PgUp"), _named("PgDn"), _named("Home"), _named("End")
INSERT, DELETE = _named("Insert"), _named("Delete")
F1 = function_key(1)
ENTER, ESC, TAB = _named("Enter", "Enter"), _named("Esc", "Esc"), _named("Tab", "Tab")
BACKSPACE = _named("Backspace", "Backspace")
SHIFT_TAB = _named("Tab")  # the Tab key's scan code, ASCII 0
SPACE = typed(" ")
# Ctrl-Break comes as no key at all: both bytes 0.
CTRL_BREAK = key_code(0, 0)
LOWER_A, LOWER_Y = typed("a"), typed("y")
# What the terminal and the page give for a key the PC has not.
UNKNOWN = key_code(constant("kScanUnknown"))
