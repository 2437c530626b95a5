"""languide-check where files and folders push it: a help file far larger than memory
allows the check (sparse, so it costs no disk), a long FILEPATH.LST, a file that fails
to read, a folder that may be entered but not listed. It reads every file as a stream,
so it finds what it must under a memory limit; a failure is a message and status 2.

    python3 limits.py LANGUIDE_CHECK [--sanitized] [--unlistable]

--sanitized: the check runs under a sanitizer, which reserves vast address space, so
no memory limit is set and the files are smaller. --unlistable: only the folder that
cannot be listed (run as an ordinary user: root lists every folder).
"""
import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile

MIB = 1024 * 1024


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


class Failures(list):
    def expect(self, what, condition, detail=""):
        if not condition:
            self.append(f"{what}: {detail}")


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


def read_error(check, top, failures):
    folder = os.path.join(top, "read-error")
    os.mkdir(folder)
    write(folder, "MAINMENU.TXT", b"Entry\r\n")
    write(folder, "FILEPATH.LST", b"HELP.TXT\r\n")
    # A regular file whose first read fails.
    os.symlink("/proc/self/mem", os.path.join(folder, "HELP.TXT"))
    status, out, err = run(check, folder)
    failures.expect("read error: status", status == 2, f"{status}, {out}, {err}")
    failures.expect("read error: message", "HELP.TXT: cannot be read to its end" in err, err)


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
    top = tempfile.mkdtemp(prefix="languide-limits-")
    failures = Failures()
    try:
        if "--unlistable" in sys.argv:
            unlistable(check, top, failures)
        else:
            big_files(check, top, "--sanitized" in sys.argv, failures)
            read_error(check, top, failures)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
