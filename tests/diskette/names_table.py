"""One table of names and the file each must find, on every kind of source: a
folder, a FAT image (made by mtools) and a zip archive (made by python's
zipfile). The terminal program runs it through `languide --print`
(test_names_table.py), the page through its menu (tests/web/test_page.py): the
same rows, the same diskettes, in both.

Each row is a line of FILEPATH.LST, which the viewer's own rule first cuts (a
name is kept to its first dot and three more characters), and the file it
finds on each kind: its first line, or None where it finds none.
"""
import os
import pathlib
import subprocess
import warnings
import zipfile

KINDS = ("folder", "image", "zip")
# The folder of many entries, and the one of them the table asks for.
MANY = 5000

# (the line of FILEPATH.LST, {kind: the first line of the file it finds})
README, DEEP, R, LONG, LAST, FIFTH = ("names: readme", "names: deep", "names: the file R",
                                      "names: long", "names: last copy",
                                      f"names: the last of {MANY}")
FIRST = "names: first copy"  # the older copy of TWICE.TXT in the zip
# Every first line the table's files start with.
TAGS = (README, DEEP, R, LONG, LAST, FIFTH, FIRST)
ALL = dict.fromkeys(KINDS)
ROWS = [
    ("README.TXT", {"folder": README, "image": README, "zip": README}),
    # Every part without regard to case, an exact match first; either separator.
    ("readme.txt", {"folder": README, "image": README, "zip": README}),
    ("NETWARE\\NW4.TXT", {"folder": DEEP, "image": DEEP, "zip": DEEP}),
    ("netware/Nw4.txt", {"folder": DEEP, "image": DEEP, "zip": DEEP}),
    # Cut by the name rule to X\..\R: ".." within the diskette.
    ("X\\..\\README.TXT", {"folder": R, "image": R, "zip": R}),
    # On an image each part is cut to 8.3 first, as DOS cuts it.
    ("LONGFILENAME.TXT", {"folder": None, "image": LONG, "zip": None}),
    # The zip holds the name twice: its last copy.
    ("TWICE.TXT", {"folder": LAST, "image": LAST, "zip": LAST}),
    # A folder of MANY entries, the last of them.
    (f"MANY\\F{MANY - 1:04d}.TXT", {"folder": FIFTH, "image": FIFTH, "zip": FIFTH}),
    # Names that leave the diskette, or name a folder or nothing.
    ("..\\README.TXT", ALL),
    ("\\README.TXT", ALL),
    ("NETWARE", ALL),
    ("MISSING.TXT", ALL),
]

FILES = {
    "README.TXT": README,
    "NETWARE/NW4.TXT": DEEP,
    "R": R,
    "X/KEEP.TXT": "names: kept",
    "LONGFILE.TXT": LONG,
    "TWICE.TXT": LAST,
}


def lines(*texts: str) -> bytes:
    return b"".join(text.encode("ascii") + b"\r\n" for text in texts)


def folder(where: pathlib.Path) -> pathlib.Path:
    """The diskette as a folder: the table's menu and list, its files, and the
    folder of MANY entries (all empty but the last)."""
    where.mkdir(parents=True, exist_ok=True)
    (where / "MAINMENU.TXT").write_bytes(lines(*(f"Row {k + 1}: {line}" for k, (line, _) in enumerate(ROWS))))
    (where / "FILEPATH.LST").write_bytes(lines(*(line for line, _ in ROWS)))
    for name, first in FILES.items():
        (where / name).parent.mkdir(parents=True, exist_ok=True)
        (where / name).write_bytes(lines(first, "and a second line"))
    many = where / "MANY"
    many.mkdir(exist_ok=True)
    for k in range(MANY - 1):
        (many / f"F{k:04d}.TXT").write_bytes(b"")
    (many / f"F{MANY - 1:04d}.TXT").write_bytes(lines(FIFTH))
    return where


def image(diskette: pathlib.Path, out: pathlib.Path) -> pathlib.Path:
    """A 1.44 MB FAT12 image holding the folder, made by mtools."""
    out.unlink(missing_ok=True)
    env = {**os.environ, "MTOOLS_SKIP_CHECK": "1"}
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", str(out), "::"], check=True, env=env)
    subprocess.run(["mcopy", "-s", "-i", str(out), *map(str, sorted(diskette.iterdir())), "::"],
                   check=True, env=env)
    return out


def zipped(diskette: pathlib.Path, out: pathlib.Path) -> pathlib.Path:
    """The folder as a zip archive, TWICE.TXT held twice: an older copy first."""
    with warnings.catch_warnings(), zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        warnings.simplefilter("ignore")  # the name held twice, on purpose
        archive.writestr("TWICE.TXT", lines(FIRST))
        for path in sorted(diskette.rglob("*")):
            if path.is_file():
                archive.write(path, path.relative_to(diskette).as_posix())
    return out


def sources(scratch: pathlib.Path) -> dict:
    """The diskette of the table as each kind of source, made in `scratch`."""
    diskette = folder(scratch / "names")
    return {"folder": diskette, "image": image(diskette, scratch / "NAMES.IMG"),
            "zip": zipped(diskette, scratch / "NAMES.ZIP")}
