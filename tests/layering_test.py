#!/usr/bin/env python3
"""The folders of src/ form a stack: a file includes only headers of its own
folder and of folders below it. Fails with every include that points up or
sideways.

Bottom up: pc (the platform interface and its hosted backends), screen,
menu, text, print (the diskette's text on standard output, on pc and text),
app (the viewer, whose hosted entry also runs print); check (the diskette
checker, on pc and text) stands beside app and neither includes the other;
dos (the DOS platform layer and the DOS program's entry) and web (the
browser's platform layer and the page's module) are on top of all, and
neither includes the other.
"""
import pathlib
import re
import sys

LEVELS = {"pc": 0, "screen": 1, "menu": 2, "text": 3, "print": 3.5, "app": 4, "check": 4,
          "dos": 5, "web": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(include, own):
    """The folder a quoted include names: its first part, or the file's own
    folder for a bare file name."""
    parts = include.split("/")
    return parts[0] if len(parts) > 1 else own


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src")
    wrong = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        own = path.relative_to(src).parts[0]
        if own not in LEVELS:
            wrong.append(f"{path.relative_to(src)}: folder {own} has no place in the stack")
            continue
        for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
            other = folder_of(include, own)
            if other == own:
                continue
            if other not in LEVELS or LEVELS[other] >= LEVELS[own]:
                wrong.append(f"{path.relative_to(src)}: includes \"{include}\", "
                             f"which is not below {own}")
    for line in wrong:
        print(line)
    if wrong:
        print(f"{len(wrong)} include(s) against the stack "
              "pc < screen < menu < text < print < app, check < dos, web")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
