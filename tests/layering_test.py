#!/usr/bin/env python3
"""The rooms of src/ and what each may include: the guard of the house.

Every include is read, quoted and angled. A quoted include names a room
(its folder) and may point only into the rooms that its own room stands on;
a bare file name is a file of its own room. Angled includes are held too:
the system's own rooms (screen, menu, text, app) take only the header-only
part of the standard library, curses only the terminal room, libarchive only
the diskette room. No file of the system's rooms tests which platform it is
built for. The page's script holds no reader of archives or images and no
rule for names: those live in the diskette room, in C++, for every platform.
"""
import pathlib
import re
import sys

# The platform interface, the tables of the PC's character sets, the
# diskette subsystem and what the POSIX platforms share lie below the
# system; the system's rooms form a stack; each platform is a room at the
# top, and the checker is a program beside the terminal's.
SYSTEM = ("screen", "menu", "text", "app")
MAY_INCLUDE = {
    "pc": set(),
    "charset": set(),
    "diskette": {"pc", "charset", "hosted"},
    "hosted": {"pc", "charset"},
    "screen": {"pc"},
    "menu": {"pc", "screen"},
    "text": {"pc", "screen", "menu"},
    "app": {"pc", "screen", "menu", "text"},
    "check": {"pc", "charset", "diskette", "hosted", "screen", "menu", "text"},
    "memory": {"pc", "hosted", "diskette"},
    "terminal": {"pc", "charset", "diskette", "hosted", "screen", "menu", "text", "app"},
    "dos": {"pc", "app"},
    "web": {"pc", "charset", "diskette", "screen", "app"},
}
# What the interface's header names for each platform's sizes: a platform's
# own platform.h, which pc.h includes through the build's LANGUIDE_PLATFORM.
PLATFORM_HEADER = "platform.h"

# The header-only part of the standard library, which the DOS program and the
# page have as well.
FREESTANDING = {"algorithm", "array", "bit", "cstddef", "cstdint", "iterator", "limits", "new",
                "span", "string_view", "type_traits", "utility"}
# Angled headers that only one room may include.
OWNED = {"curses.h": "terminal", "ncurses.h": "terminal", "term.h": "terminal",
         "ncursesw/curses.h": "terminal", "archive.h": "diskette", "archive_entry.h": "diskette"}
# Tests of the platform that the system's rooms never make.
PLATFORM_TEST = re.compile(r"__STDC_HOSTED__|__wasm|__EMSCRIPTEN__|_WIN32|__linux__|__unix__|"
                           r"__MSDOS__|__i386__|__x86_64__|LANGUIDE_DOS")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.MULTILINE)

# What only a reader of zip archives or FAT images, or a rule for DOS names,
# would write in the page's script: the signatures of a zip's records, the
# fields of a boot sector, the 8.3 cut, folding of case for a lookup.
PAGE_FORBIDDEN = {
    "a zip record's signature": re.compile(r"0x0?[46]0?54b50|0x0?20?14b50|0x0?80?74b50|"
                                           r"PK\\x0[1-8]", re.IGNORECASE),
    "a FAT boot sector's field": re.compile(r"bytesPerSector|sectorsPerCluster|reservedSectors",
                                            re.IGNORECASE),
    "a rule for DOS names": re.compile(r"toLowerCase\(\)\s*===|\.toUpperCase\(\)\s*===|"
                                       r"\.split\(/\[\\\\/\]/\)"),
}


def room_of(include, own):
    """The room a quoted include names: its first folder, or the file's own
    room for a bare file name."""
    parts = include.split("/")
    return parts[0] if len(parts) > 1 else own


def check_file(path, own, text):
    wrong = []
    for include in QUOTED.findall(text):
        other = room_of(include, own)
        if other == own:
            if "/" not in include and not (path.parent / include).exists():
                wrong.append(f"includes \"{include}\", which its room does not hold")
            continue
        if other not in MAY_INCLUDE[own]:
            wrong.append(f"includes \"{include}\": {own} does not stand on {other}")
    for include in ANGLED.findall(text):
        owner = OWNED.get(include)
        if owner is not None and owner != own:
            wrong.append(f"includes <{include}>, which only {owner} may include")
        elif own in SYSTEM and include not in FREESTANDING:
            wrong.append(f"includes <{include}>, which the DOS program and the page do not have")
    if own in SYSTEM or own == "pc":
        for line_number, line in enumerate(text.splitlines(), 1):
            if line.lstrip().startswith("#") and PLATFORM_TEST.search(line):
                wrong.append(f"line {line_number} tests the platform: {line.strip()}")
    if own == "pc":
        for include in QUOTED.findall(text):
            if room_of(include, own) != "pc":
                wrong.append(f"includes \"{include}\": the interface stands on nothing")
    return wrong


def check_page(web):
    wrong = []
    for script in sorted(web.glob("*.js")) + sorted(web.glob("*.html")):
        text = script.read_text(encoding="utf-8")
        for what, pattern in PAGE_FORBIDDEN.items():
            match = pattern.search(text)
            if match:
                wrong.append(f"web/{script.name}: holds {what} ({match.group(0)}); "
                             "the diskette room reads it for every platform")
    return wrong


def check_tree(src):
    wrong = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        own = path.relative_to(src).parts[0]
        name = path.relative_to(src)
        if own not in MAY_INCLUDE:
            wrong.append(f"{name}: room {own} has no place in the house")
            continue
        if path.name == PLATFORM_HEADER and own in SYSTEM:
            wrong.append(f"{name}: a platform's sizes in a room of the system")
        wrong += [f"{name}: {problem}" for problem in
                  check_file(path, own, path.read_text(encoding="utf-8"))]
    return wrong + check_page(src / "web")


def self_test():
    """The guard catches what it is there to catch, on made-up files."""
    fake = pathlib.Path("/nonexistent/src/text/x.cpp")
    cases = [
        ("text", '#include "terminal/terminal.h"\n', True),
        ("text", "#include <curses.h>\n", True),
        ("text", "#include <string>\n", True),
        ("text", "#if __STDC_HOSTED__\n#endif\n", True),
        ("web", "#include <curses.h>\n", True),
        ("app", '#include "diskette/diskette.h"\n', True),
        ("screen", '#include "menu/menu.h"\n', True),
        ("terminal", "#include <curses.h>\n", False),
        ("text", '#include "pc/pc.h"\n#include <array>\n', False),
        ("diskette", "#include <archive.h>\n", False),
    ]
    failed = []
    for own, text, caught in cases:
        if bool(check_file(fake, own, text)) != caught:
            failed.append(f"self-test: {own} with {text.strip()!r} "
                          f"{'passed' if caught else 'was refused'}")
    for source, caught in [("const EOCD = 0x06054b50;", True), ("'PK\\x05\\x06'", True),
                           ("if (a.toLowerCase() === b)", True), ("ctx.drawImage(font)", False)]:
        hit = any(pattern.search(source) for pattern in PAGE_FORBIDDEN.values())
        if hit != caught:
            failed.append(f"self-test: page script {source!r} {'passed' if caught else 'refused'}")
    return failed


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src")
    wrong = self_test() + check_tree(src)
    for line in wrong:
        print(line)
    if wrong:
        print(f"{len(wrong)} include(s) or line(s) against the house")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
