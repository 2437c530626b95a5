#!/usr/bin/env python3
"""What an archive costs is bounded by the budget, however it is built: long names, a
folder of hundreds of thousands of entries, a few kilobytes that decompress to 16 GiB,
encrypted members. Each archive is made here by the real tools (xz, gzip, zip; the tar
streams and the zip of many members are written as those tools write them, record by
record, which is quicker than making the files on a disk first), then opened by
`languide --list` (and `languide-check`), its exit status, time and peak memory (of the
child, from wait4) checked.

Memory is checked against the budget plus SLACK (not in a build with sanitizers, whose
shadow memory is not the program's): the program's code, its libraries and
libarchive's own buffers (its decompressors' windows at the presets used here), which the
budget does not count. The times are generous bounds, well under what the readers took
when they walked a folder's listing per entry or decompressed without a cap.

  test_archive_bounds.py LANGUIDE LANGUIDE-CHECK
"""
import io
import lzma
import os
import pathlib
import pty
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
import zlib

LANGUIDE = None
CHECK = None
OUT_OF_MEMORY = 6
MIB = 1 << 20
SLACK = 32 * MIB
MENU = b"Notes\r\n"
LIST = b"NOTES.TXT\r\n"
NOTES = b"The notes\r\n"


def tar_header(name: bytes, size: int = 0) -> bytes:
    """A GNU tar header of a regular file, a ././@LongLink record before it for a long
    name (as GNU tar writes one)."""
    def one(field: bytes, kind: bytes, length: int) -> bytes:
        size_field = b"%011o\0" % length if length < 8 ** 11 else \
            b"\x80" + length.to_bytes(11, "big")
        fields = field[:100].ljust(100, b"\0") + b"0000644\0" + b"0000000\0" * 2 + size_field + \
            b"00000000000\0"
        rest = kind + b"\0" * 100 + b"ustar  \0" + b"\0" * 247
        checksum = sum(fields) + sum(rest) + 8 * 32
        return fields + b"%06o\0 " % checksum + rest
    if len(name) <= 100:
        return one(name, b"0", size)
    long_name = name + b"\0"
    return (one(b"././@LongLink", b"L", len(long_name)) + long_name +
            bytes(-len(long_name) % 512) + one(name, b"0", size))


def tar_file(name: bytes, data: bytes = b"") -> bytes:
    return tar_header(name, len(data)) + data + bytes(-len(data) % 512)


def diskette_tar(folder: bytes = b"") -> bytes:
    return b"".join(tar_file(folder + name, data) for name, data in
                    ((b"MAINMENU.TXT", MENU), (b"FILEPATH.LST", LIST), (b"NOTES.TXT", NOTES)))


def through(tool: list, path: pathlib.Path, pieces) -> None:
    """`pieces` (bytes, one after another) through a compressor into `path`."""
    with open(path, "wb") as out:
        packer = subprocess.Popen(tool, stdin=subprocess.PIPE, stdout=out)
        for piece in pieces:
            packer.stdin.write(piece)
        packer.stdin.close()
        if packer.wait() != 0:
            raise RuntimeError(f"{tool[0]} failed")


def names_tar_xz(path: pathlib.Path, count: int, length: int) -> None:
    """A diskette and `count` empty files whose names are `length` bytes long."""
    def pieces():
        yield diskette_tar()
        for k in range(count):
            name = b"N%07d" % k
            yield tar_file(name + b"x" * (length - len(name)))
        yield bytes(1024)
    through(["xz", "-0", "-T2", "-c"], path, pieces())


def wide_tar_xz(path: pathlib.Path, count: int) -> None:
    """A diskette and `count` empty files beside it, in one folder."""
    def pieces():
        yield diskette_tar()
        for start in range(0, count, 10_000):
            yield b"".join(tar_file(b"E%07d" % k) for k in range(start, min(count, start + 10_000)))
        yield bytes(1024)
    through(["xz", "-0", "-T2", "-c"], path, pieces())


def wide_zip(path: pathlib.Path, count: int, folders: int) -> None:
    """A diskette and `count` empty members spread over `folders` folders, stored."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in ((b"MAINMENU.TXT", MENU), (b"FILEPATH.LST", LIST),
                           (b"NOTES.TXT", NOTES)):
            archive.writestr(name.decode(), data)
        for k in range(count):
            archive.writestr(f"F{k % folders:04d}/E{k:07d}" if folders > 1 else f"E{k:07d}", b"")


def crc32_combine(crc1: int, crc2: int, length2: int) -> int:
    """zlib's crc32_combine: the CRC of A then B from those of A and B, B `length2` bytes."""
    def times(matrix, vector):
        total, k = 0, 0
        while vector:
            if vector & 1:
                total ^= matrix[k]
            vector >>= 1
            k += 1
        return total

    def square(matrix):
        return [times(matrix, matrix[n]) for n in range(32)]
    odd = [0xEDB88320] + [1 << n for n in range(31)]
    even = square(odd)
    odd = square(even)
    while length2:
        even = square(odd)
        if length2 & 1:
            crc1 = times(even, crc1)
        length2 >>= 1
        if not length2:
            break
        odd = square(even)
        if length2 & 1:
            crc1 = times(odd, crc1)
        length2 >>= 1
    return crc1 ^ crc2


def zeros_tar_gz(zeros: int) -> bytes:
    """A gzip stream (as gzip writes it, CRC and size at its end) of a tar of BIG/ZEROS.BIN,
    `zeros` zero bytes, then the diskette in DISK/. The zeros are deflated a MiB at a time,
    each MiB after a full flush, so that every MiB's deflated bytes are the same and are
    written once and repeated: 16 GiB in a quarter of a second."""
    chunk = MIB
    assert zeros % chunk == 0 and zeros >= 2 * chunk
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = tar_header(b"BIG/ZEROS.BIN", zeros)
    tail = diskette_tar(b"DISK/") + bytes(1024)
    zero = bytes(chunk)
    out = [b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", packer.compress(head),
           packer.flush(zlib.Z_FULL_FLUSH), packer.compress(zero), packer.flush(zlib.Z_FULL_FLUSH)]
    again = packer.compress(zero) + packer.flush(zlib.Z_FULL_FLUSH)
    out.append(again * (zeros // chunk - 1))
    out += [packer.compress(tail), packer.flush()]
    # The CRC of the zeros, doubled up from one MiB's.
    zeros_crc, run_crc, run, left = None, zlib.crc32(zero), chunk, zeros // chunk
    while left:
        if left & 1:
            zeros_crc = run_crc if zeros_crc is None else crc32_combine(zeros_crc, run_crc, run)
        left >>= 1
        if left:
            run_crc = crc32_combine(run_crc, run_crc, run)
            run *= 2
    crc = crc32_combine(crc32_combine(zlib.crc32(head), zeros_crc, zeros), zlib.crc32(tail),
                        len(tail))
    out.append(struct.pack("<II", crc, (len(head) + zeros + len(tail)) & 0xFFFFFFFF))
    return b"".join(out)


def zeros_tar_gz_gz(path: pathlib.Path, zeros: int) -> None:
    through(["gzip", "-9", "-n", "-c"], path, [zeros_tar_gz(zeros)])


def encrypted_zip(path: pathlib.Path, scratch: pathlib.Path, inside: bool) -> None:
    """The diskette in DISK/ and OTHER/SECRET.TXT encrypted by zip; `inside`: DISK/SECRET.TXT
    as well."""
    tree = scratch / "encrypted"
    for folder in ("DISK", "OTHER"):
        (tree / folder).mkdir(parents=True, exist_ok=True)
    for name, data in ((b"MAINMENU.TXT", MENU), (b"FILEPATH.LST", LIST), (b"NOTES.TXT", NOTES)):
        (tree / "DISK" / name.decode()).write_bytes(data)
    secrets = ["OTHER/SECRET.TXT"] + (["DISK/SECRET.TXT"] if inside else [])
    for secret in secrets:
        (tree / secret).write_bytes(b"secret\r\n")
    plain = sorted(str(p.relative_to(tree)) for p in (tree / "DISK").iterdir()
                   if str(p.relative_to(tree)) not in secrets)
    subprocess.run(["zip", "-q", "-X", str(path)] + plain, cwd=tree, check=True)
    subprocess.run(["zip", "-q", "-X", "-P", "password", str(path)] + secrets, cwd=tree, check=True)


# Runs a command, its output into two files, and says its status and peak memory. Run in
# an interpreter of its own: a child's peak counts the memory of the process it was forked
# from, here a small one rather than the tests' (which hold the archives they made).
MEASURE = """
import os, subprocess, sys
out, err, timeout = sys.argv[1], sys.argv[2], float(sys.argv[3])
with open(out, "wb") as o, open(err, "wb") as e:
    child = subprocess.Popen(sys.argv[4:], stdout=o, stderr=e, stdin=subprocess.DEVNULL)
    try:
        child.wait(timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
import resource
print(child.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def compressed(path, form, dictionary):
    """A tar of one small file, compressed with LZMA in `form` stating `dictionary`."""
    with tempfile.TemporaryDirectory(prefix="languide-tar-") as folder:
        member = os.path.join(folder, "MAINMENU.TXT")
        with open(member, "wb") as f:
            f.write(b"1 Read me\r\n")
        tar = os.path.join(folder, "one.tar")
        subprocess.run(["tar", "-cf", tar, "-C", folder, "MAINMENU.TXT"], check=True)
        with open(tar, "rb") as f:
            data = f.read()
    filters = [{"id": lzma.FILTER_LZMA1 if form == lzma.FORMAT_ALONE else lzma.FILTER_LZMA2,
                "dict_size": dictionary}]
    with open(path, "wb") as f:
        f.write(lzma.compress(data, format=form, filters=filters))


def run(command: list, budget: str, timeout: float = 120):
    """Status, standard output and error, seconds and peak memory in bytes of one run."""
    with tempfile.TemporaryDirectory(prefix="languide-run-") as folder:
        out, err = os.path.join(folder, "out"), os.path.join(folder, "err")
        started = time.monotonic()
        measured = subprocess.run([sys.executable, "-c", MEASURE, out, err, str(timeout)] + command,
                                  capture_output=True, check=True,
                                  env={**os.environ, "LANGUIDE_MAX_MEMORY": budget})
        seconds = time.monotonic() - started
        status, peak_kib = map(int, measured.stdout.split())
        with open(out, "rb") as o, open(err, "rb") as e:
            return (status, o.read().decode(errors="replace"), e.read().decode(errors="replace"),
                    seconds, peak_kib * 1024)


def budget_bytes(budget: str) -> int:
    return int(budget[:-1]) * {"M": MIB, "G": 1 << 30}[budget[-1]]


class ArchiveBounds(unittest.TestCase):
    def setUp(self):
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="languide-bounds-"))

    def tearDown(self):
        for path in sorted(self.scratch.rglob("*"), reverse=True):
            path.rmdir() if path.is_dir() else path.unlink()
        self.scratch.rmdir()

    def check_row(self, name, make, budget, status, seconds, stderr=""):
        archive = self.scratch / name
        make(archive)
        got, _, error, took, peak = run([LANGUIDE, "--list", str(archive)], budget)
        print(f"\n{name} ({archive.stat().st_size} bytes) under {budget}: status {got} in "
              f"{took:.2f} s, peak {peak / MIB:.1f} MiB", file=sys.stderr)
        self.assertEqual(got, status, error)
        self.assertIn(stderr, error)
        self.assertLess(took, seconds)
        if not os.environ.get("LANGUIDE_SANITIZE"):
            self.assertLess(peak, budget_bytes(budget) + SLACK)
        archive.unlink()

    def test_each_archive_is_bounded_by_the_budget(self):
        rows = (
            # 2,000 names of 256 KB: more than a name may take, at the first, before
            # libarchive walks them all.
            ("names.tar.xz", lambda p: names_tar_xz(p, 2_000, 256 * 1024), "64M", OUT_OF_MEMORY,
             10, "names a path longer than 4096 bytes"),
            # Names short enough to be read, but more of them than the budget holds.
            ("long-names.tar.xz", lambda p: names_tar_xz(p, 20_000, 4_000), "64M",
             OUT_OF_MEMORY, 10, ""),
            # One folder of 300,000 entries, each found by sorted order.
            ("wide.tar.xz", lambda p: wide_tar_xz(p, 300_000), "256M", 0, 30, ""),
            ("wide.zip", lambda p: wide_zip(p, 100_000, 1), "256M", 0, 5, ""),
            # A few bytes whose header states a dictionary larger than the tools'
            # strongest setting, which the decoder would take outside the budget.
            ("large-dictionary.lzma", lambda p: compressed(p, lzma.FORMAT_ALONE, 128 * MIB),
             "64M", OUT_OF_MEMORY, 10, "compressed with a dictionary of 128 MiB"),
            ("large-dictionary.tar.xz", lambda p: compressed(p, lzma.FORMAT_XZ, 256 * MIB),
             "64M", OUT_OF_MEMORY, 10, "compressed with a dictionary of 256 MiB"),
            # 16 GiB of zeros in another folder: the reading stops at four budgets.
            ("zeros.tar.gz.gz", lambda p: zeros_tar_gz_gz(p, 16 << 30), "64M", OUT_OF_MEMORY, 30,
             "decompresses past 256 MiB over its two readings"),
        )
        for name, make, budget, status, seconds, stderr in rows:
            with self.subTest(name):
                self.check_row(name, make, budget, status, seconds, stderr)

    def test_a_small_archive_of_zeros_opens_below_the_cap(self):
        self.check_row("zeros.tar.gz.gz", lambda p: zeros_tar_gz_gz(p, 64 * MIB), "64M", 0, 10)

    def test_a_long_reading_shows_its_progress_and_ctrl_c_ends_it(self):
        """On a terminal, standard error says how far the reading has come; Ctrl-C ends it
        at once, as it ends the program before the screen is taken over."""
        archive = self.scratch / "zeros.tar.gz.gz"
        zeros_tar_gz_gz(archive, 16 << 30)
        for ctrl_c in (False, True):
            with self.subTest(ctrl_c=ctrl_c):
                pid, terminal = pty.fork()
                if pid == 0:
                    os.environ["LANGUIDE_MAX_MEMORY"] = "256M"
                    os.execv(LANGUIDE, [LANGUIDE, "--list", str(archive)])
                seen, started, interrupted = b"", time.monotonic(), None
                while True:
                    try:
                        part = os.read(terminal, 4096)
                    except OSError:
                        break
                    if not part:
                        break
                    seen += part
                    if ctrl_c and interrupted is None and b"MiB so far" in seen:
                        os.write(terminal, b"\x03")
                        interrupted = time.monotonic()
                _, status = os.waitpid(pid, 0)
                os.close(terminal)
                self.assertIn(b"languide: reading, ", seen)
                if ctrl_c:
                    self.assertTrue(os.WIFSIGNALED(status), seen)
                    self.assertEqual(os.WTERMSIG(status), signal.SIGINT)
                    self.assertLess(time.monotonic() - interrupted, 1.0)
                else:
                    self.assertEqual(os.waitstatus_to_exitcode(status), OUT_OF_MEMORY)
                    # The line is cleared before the message that ends the reading.
                    self.assertIn(b"\r" + b" " * 40 + b"\rlanguide: the archive ", seen)
                    self.assertLess(time.monotonic() - started, 30)

    def test_encrypted_members_are_left_out_and_named(self):
        for inside, junk in ((False, False), (True, False), (True, True)):
            with self.subTest(inside=inside, junk=junk):
                archive = self.scratch / "encrypted.zip"
                encrypted_zip(archive, self.scratch, inside)
                if junk:
                    # Bytes after the end record: read by libarchive, not the own reader.
                    with open(archive, "ab") as f:
                        f.write(b"junk")
                status, listed, error, _, _ = run([LANGUIDE, "--list", str(archive)], "64M")
                self.assertEqual((status, listed, error), (0, "1 Notes\n", ""))
                status, printed, error, _, _ = run([LANGUIDE, "--print", "1", str(archive)], "64M")
                self.assertEqual((status, printed), (0, "The notes\n"), error)
                status, found, _, _, _ = run([CHECK, str(archive)], "64M")
                named = [line for line in found.splitlines() if "encrypted" in line]
                self.assertEqual(named, [
                    f"{archive}/{secret}:1: encrypted: the viewer cannot open this file, nor "
                    "find it on the diskette"
                    for secret in (["OTHER/SECRET.TXT"] + (["DISK/SECRET.TXT"] if inside else []))])
                archive.unlink()


if __name__ == "__main__":
    LANGUIDE = sys.argv.pop(1)
    CHECK = sys.argv.pop(1)
    unittest.main()
