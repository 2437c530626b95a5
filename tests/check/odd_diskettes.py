"""languide-check on diskettes that push it, each made here at test time:

- hostile names: file and folder names that carry terminal controls (an OSC 52
  clipboard write, a C1 CSI that clears the screen, colour changes, bytes that are not
  UTF-8), awkward to keep in a repository. Nothing the check writes, to standard output
  or to standard error, may hold a control byte or any byte outside printable ASCII;
- big files: a help file far larger than the memory the check may take (sparse, so it
  costs no disk) and a long FILEPATH.LST, found right under a memory limit: the check
  reads every file as a stream;
- a read error, and memory that runs out (a folder too large to list under a limit
  just above what the check needs without it): a message and status 2;
- a system without /proc, through which every file is opened: a message that says so
  and status 2, not a diskette whose files all seem missing;
- with --unlistable only, a folder that may be entered but not listed (run as an
  ordinary user: root lists every folder).

    python3 odd_diskettes.py LANGUIDE_CHECK [--sanitized] [--unlistable]

--sanitized: the check runs under a sanitizer, which reserves vast address space, so
no memory limit is set and the files are smaller.
"""
import os
import re
import resource
import shutil
import stat
import subprocess
import sys
import tempfile

MIB = 1024 * 1024
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")

# A help file the list names in other case, so that it is found only through
# case folding; a directory the list names, which the viewer cannot open.
FOLDED = b"\x1b]52;c;ZXZpbA==\x07\x9b2J\x1b[31mE.TXT"
NOT_A_FILE = b"\x1b[2J\x85\xff.TXT"
FOLDER = b"disk\x1b[5m\x9b"


class Failures(list):
    def expect(self, what, condition, detail=""):
        if not condition:
            self.append(f"{what}: {detail}")


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(check, folder, limit=None):
    """Status, standard output and standard error, under an address space `limit`."""
    def limited():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    result = subprocess.run([check, folder], capture_output=True, preexec_fn=limited)
    return (result.returncode, result.stdout.decode("ascii", "replace"),
            result.stderr.decode("ascii", "replace"))


def unsafe(output: bytes) -> list:
    return [f"byte {b:#04x} at {i}" for i, b in enumerate(output)
            if (b < 0x20 and b != 0x0A) or b >= 0x7F]


def hostile_names(check, top, failures):
    top = top.encode()
    folder = os.path.join(top, FOLDER)
    os.mkdir(folder)
    os.mkdir(os.path.join(folder, NOT_A_FILE))
    write(folder, b"mainmenu.txt", b"One\r\nTwo\r\n")
    write(folder, b"FILEPATH.LST", FOLDED.lower() + b"\r\n" + NOT_A_FILE + b"\r\n")
    # A tab: a finding whose FILE column is the hostile name.
    write(folder, FOLDED, b"Title\r\nA\ttab\r\n")
    runs = [([check], folder), ([check, FOLDER + b"/"], top),
            ([check, FOLDER + b"-missing"], top)]
    for args, where in runs:
        result = subprocess.run(args, cwd=where, capture_output=True)
        for stream, output in (("standard output", result.stdout),
                               ("standard error", result.stderr)):
            bad = unsafe(output)
            failures.expect(f"{args[1:]}: {stream}", not bad, f"holds {bad[:5]}:\n{output!r}")
        if args[1:] and args[1].endswith(b"-missing"):
            failures.expect("a missing folder", result.returncode == 2 and result.stderr,
                            f"status {result.returncode}, {result.stderr!r}")
            continue
        text = result.stdout.decode("ascii", "replace")
        for wanted in (r"finds .*\\x1B\]52;c;ZXZpbA==\\x07\\x9B2J\\x1B\[31mE\.TXT only "
                       r"through case folding",
                       r"finds \\x1B\[2J\\x85\\xFF\.TXT, which the viewer cannot open",
                       r"^(disk\\x1B\[5m\\x9B/)?\\x1B\]52;c;ZXZpbA==\\x07\\x9B2J\\x1B\[31mE\.TXT"
                       r":2: tab at column 2"):
            failures.expect(f"{args[1:]}: no line matches {wanted}",
                            re.search(wanted, text, re.M), text)
        failures.expect(f"{args[1:]}: status", result.returncode == 1, result.returncode)


def big_files(check, top, sanitized, failures):
    folder = os.path.join(top, "big")
    os.mkdir(folder)
    lines = 20000 if sanitized else 200000
    write(folder, "MAINMENU.TXT", b"Entry\r\n" * lines)
    write(folder, "FILEPATH.LST", b"HELP.TXT\r\n" * lines)
    size = 8 * MIB if sanitized else 64 * MIB
    with open(os.path.join(folder, "HELP.TXT"), "wb") as f:
        f.truncate(size)
    # Reading the whole file into memory, as once, takes several times its size.
    status, out, err = run(check, folder, None if sanitized else 160 * MIB)
    pieces = (size + 76) // 77
    failures.expect("big files: status", status == 1, f"{status}, {err}")
    failures.expect("big files: the long line", f"HELP.TXT:1: line is {size} characters long: "
                    f"the viewer splits it into {pieces} lines" in out, out[:2000])
    failures.expect("big files: the NUL", "HELP.TXT:1: NUL byte at column 1 shows as a blank"
                    in out, out[:2000])
    failures.expect("big files: nothing else", len(out.splitlines()) == 3, out[:2000])


def namespaces_work() -> bool:
    """Whether an ordinary user may make a namespace of their own here, which the read
    error and the system without /proc need; a build chroot may forbid it."""
    return subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"],
                          capture_output=True).returncode == 0


def read_error(check, top, failures):
    folder = os.path.join(top, "read-error")
    os.mkdir(folder)
    write(folder, "MAINMENU.TXT", b"Entry\r\n")
    write(folder, "FILEPATH.LST", b"HELP.TXT\r\n")
    # A regular file whose first read fails, on the diskette: the process's own
    # memory, seen through a process file system mounted in the diskette's
    # folder (in a namespace of the check's own, as an ordinary user may).
    os.mkdir(os.path.join(folder, "proc"))
    os.symlink("proc/self/mem", os.path.join(folder, "HELP.TXT"))
    result = subprocess.run(
        ["unshare", "--user", "--map-root-user", "--mount", "--pid", "--fork", "sh", "-c",
         'mount -t proc proc "$1/proc" && exec "$2" "$1"', "sh", folder, check],
        capture_output=True)
    status, out, err = (result.returncode, result.stdout.decode("ascii", "replace"),
                        result.stderr.decode("ascii", "replace"))
    failures.expect("read error: status", status == 2, f"{status}, {out}, {err}")
    failures.expect("read error: message", "HELP.TXT: cannot be read to its end" in err, err)


def without_proc(check, top, failures):
    # An empty file system over the process's /proc/PID/fd, in a namespace of the
    # check's own (the rest of /proc stays, which a sanitizer needs).
    result = subprocess.run(
        ["unshare", "--user", "--map-root-user", "--mount", "--fork", "sh", "-c",
         'mount -t tmpfs none /proc/$$/fd && exec "$0" "$1"', check, EXAMPLES],
        capture_output=True)
    failures.expect("without /proc: status", result.returncode == 2, str(result))
    failures.expect("without /proc: message", result.stderr.splitlines() == [
                    b"languide-check: cannot open files safely on this system: a file cannot be "
                    b"opened through /proc/self/fd (No such file or directory): is /proc "
                    b"mounted?"], str(result))
    failures.expect("without /proc: no findings", result.stdout == b"", str(result))


def out_of_memory(check, top, failures):
    """The least address space the check needs on a small diskette, found by halving;
    1 MiB above it, a folder whose listing takes some 5 MiB cannot be checked."""
    small = os.path.join(top, "small")
    large = os.path.join(top, "large")
    for folder in (small, large):
        os.mkdir(folder)
        write(folder, "MAINMENU.TXT", b"Entry\r\n")
        write(folder, "FILEPATH.LST", b"help.txt\r\n")
    for k in range(20000):
        write(large, f"N{k:05d}" + "x" * 200, b"")
    low, high = 1 * MIB, 512 * MIB
    while high - low > 64 * 1024:
        middle = (low + high) // 2
        if run(check, small, middle)[0] == 1:
            high = middle
        else:
            low = middle
    status, out, err = run(check, large, high + MIB)
    failures.expect("out of memory: status", status == 2, f"{status}, {out}, {err}")
    failures.expect("out of memory: message", "languide-check: not enough memory" in err, err)


def unlistable(check, top, failures):
    folder = os.path.join(top, "unlistable")
    os.mkdir(folder)
    write(folder, "MAINMENU.TXT", b"Entry\r\n")
    write(folder, "FILEPATH.LST", b"HELP.TXT\r\n")
    write(folder, "HELP.TXT", b"Title\r\nA\ttab\r\n")
    os.chmod(folder, stat.S_IXUSR | stat.S_IWUSR)
    try:
        status, out, err = run(check, folder)
    finally:
        os.chmod(folder, stat.S_IRWXU)
    failures.expect("unlistable folder: status", status == 1, f"{status}, {out}, {err}")
    failures.expect("unlistable folder: findings", out.endswith(
        "/HELP.TXT:2: tab at column 2 shows as a circle glyph, not as blanks\n"), out)


def main():
    check = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="languide-odd-")
    failures = Failures()
    try:
        if "--unlistable" in sys.argv:
            unlistable(check, top, failures)
        else:
            sanitized = "--sanitized" in sys.argv
            hostile_names(check, top, failures)
            big_files(check, top, sanitized, failures)
            if namespaces_work():
                read_error(check, top, failures)
                without_proc(check, top, failures)
            else:
                print("skipped: the read error and the system without /proc "
                      "(no user namespaces here)")
            if not sanitized:
                out_of_memory(check, top, failures)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
