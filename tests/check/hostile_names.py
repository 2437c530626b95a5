"""languide-check on a diskette whose file names and folder name carry terminal
controls: an OSC 52 clipboard write, a C1 CSI that clears the screen, colour
changes, bytes that are not UTF-8. Made here, at test time, as such names are
awkward in a repository. Nothing the check writes, to standard output or to
standard error, may hold a control byte or any byte outside printable ASCII.

    python3 hostile_names.py LANGUIDE_CHECK
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# A help file the list names in other case, so that it is found only through
# case folding; a directory the list names, which the viewer cannot open.
FOLDED = b"\x1b]52;c;ZXZpbA==\x07\x9b2J\x1b[31mE.TXT"
NOT_A_FILE = b"\x1b[2J\x85\xff.TXT"
FOLDER = b"disk\x1b[5m\x9b"


def make_diskette(top: bytes) -> bytes:
    folder = os.path.join(top, FOLDER)
    os.mkdir(folder)
    os.mkdir(os.path.join(folder, NOT_A_FILE))
    files = {
        b"mainmenu.txt": b"One\r\nTwo\r\n",
        b"FILEPATH.LST": FOLDED.lower() + b"\r\n" + NOT_A_FILE + b"\r\n",
        # A tab: a finding whose FILE column is the hostile name.
        FOLDED: b"Title\r\nA\ttab\r\n",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder


def unsafe(output: bytes) -> list:
    return [f"byte {b:#04x} at {i}" for i, b in enumerate(output)
            if (b < 0x20 and b != 0x0A) or b >= 0x7F]


def main():
    check = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="languide-hostile-").encode()
    failures = []
    try:
        folder = make_diskette(top)
        runs = [([check], folder), ([check, FOLDER + b"/"], top),
                ([check, FOLDER + b"-missing"], top)]
        for args, where in runs:
            result = subprocess.run(args, cwd=where, capture_output=True)
            for stream, output in (("standard output", result.stdout),
                                   ("standard error", result.stderr)):
                bad = unsafe(output)
                if bad:
                    failures.append(f"{args[1:]}: {stream} holds {bad[:5]}:\n{output!r}")
            if args[1:] and args[1].endswith(b"-missing"):
                if result.returncode != 2 or not result.stderr:
                    failures.append(f"a missing folder: status {result.returncode}, "
                                    f"{result.stderr!r}")
                continue
            text = result.stdout.decode("ascii", "replace")
            for wanted in (r"finds .*\\x1B\]52;c;ZXZpbA==\\x07\\x9B2J\\x1B\[31mE\.TXT only "
                           r"through case folding",
                           r"finds \\x1B\[2J\\x85\\xFF\.TXT, which the viewer cannot open",
                           r"^(disk\\x1B\[5m\\x9B/)?\\x1B\]52;c;ZXZpbA==\\x07\\x9B2J\\x1B\[31mE\.TXT"
                           r":2: tab at column 2"):
                if not re.search(wanted, text, re.M):
                    failures.append(f"{args[1:]}: no line matches {wanted}:\n{text}")
            if result.returncode != 1:
                failures.append(f"{args[1:]}: status {result.returncode}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
