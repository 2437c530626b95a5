"""Diskette sources on the real binary: the example diskette as a folder, as FAT12 images
of 360 KB and 1.44 MB, as a zip (its files at the top and in a folder), as an LHA archive
and as a 7z holding an image, each made at test time by the tools people make them with,
as ImageDisk, Teledisk (normal and advanced compression) and CopyQM images made by
libdsk's dsktrans from the 1.44 MB one, as self-extracting zip and LHA files (a DOS
program followed by the archive), as hard disks with an MBR partition table (FAT16 and
FAT32 partitions, primary and logical), and as one of three diskettes in a zip, a 7z, an
image and a folder, named by --diskette and listed by --diskettes, each walked through the
same journey (a help file at the top, one in a folder) and giving the same screens cell for
cell. Then hostile sources: an archive bomb under a 64 MiB budget, images whose clusters
loop, leave the volume, whose folder loops, whose file is larger than the volume or lies
past the image's end, whose boot sector lies, a Teledisk stream that expands without end,
ImageDisk tracks that claim 255 sectors of 8 KiB, and disks whose partitions overlap or
reach past the disk's end."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import screens
from harness import Program, binary, check_binary
from screens import AT_TOP

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "fuzz"))
from fat_seeds import Layout  # noqa: E402  (the seeds' own reading of a boot sector)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "diskette"))
import teledisk  # noqa: E402  (Teledisk's advanced compression, which no packaged tool writes)

TERM = "tmux-256color"
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "examples")
OUT_OF_MEMORY = b" Not enough memory to hold the text !"


def run(*command, cwd=None):
    subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL,
                   env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})


def dos_stub() -> bytes:
    """A DOS program of 2 KiB, as a self-extracting file begins: an MZ header of two
    paragraphs, then code that prints a line and ends."""
    code = bytes([0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C,
                  0xCD, 0x21]) + b"This file unpacks itself.\r\n$"
    body = code.ljust(2048 - 32, b"\0")
    size = 32 + len(body)
    header = struct.pack("<2s13H", b"MZ", size % 512, (size + 511) // 512, 0, 2, 0, 0xFFFF,
                         0, 0x100, 0, 0, 0, 0x1C, 0)
    return header.ljust(32, b"\0") + body


def example(*parts) -> bytes:
    with open(os.path.join(EXAMPLES, *parts), "rb") as f:
        return f.read()


class Sources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="languide-sources-")
        cls.folder = os.path.join(cls.scratch, "diskette")
        shutil.copytree(EXAMPLES, cls.folder, ignore=shutil.ignore_patterns("*.md", ".*"))
        cls.names = sorted(os.listdir(cls.folder))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.scratch, name)

    def image(self, name: str, size: str) -> str:
        image = self.path(name)
        if not os.path.exists(image):
            run("mformat", "-C", "-i", image, "-f", size, "::")
            # The two data files first, so that an image cut short keeps them.
            first = ["MAINMENU.TXT", "FILEPATH.LST"]
            names = first + [n for n in self.names if n not in first]
            run("mcopy", "-s", "-i", image, *[os.path.join(self.folder, n) for n in names], "::")
        return image

    def disk(self, name: str, table: str, volumes) -> str:
        """A hard disk of 1 MiB sectors' alignment, partitioned by sfdisk from `table`; each
        of `volumes` ((first sector, mkfs.fat options, KiB, holds the diskette)) formatted
        in place, the example diskette's files copied to those that hold it."""
        disk = self.path(name)
        if not os.path.exists(disk):
            last = max(first * 512 + kib * 1024 for first, _, kib, _ in volumes)
            with open(disk, "wb") as f:
                f.truncate(last + (1 << 20))
            subprocess.run(["sfdisk", "-q", disk], input=table.encode(), check=True,
                           stdout=subprocess.DEVNULL)
            for first, options, kib, holds in volumes:
                subprocess.run(["mkfs.fat", *options, "--offset", str(first), disk, str(kib)],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if holds:
                    run("mcopy", "-s", "-i", f"{disk}@@{first * 512}",
                        *[os.path.join(self.folder, n) for n in self.names], "::")
        return disk

    def fat16_disk(self) -> str:
        # A first partition without the diskette, the second with it.
        return self.disk("FAT16.HDD", "label: dos\nstart=2048, size=16384, type=6\n"
                         "start=18432, size=61440, type=e\n",
                         [(2048, ["-F", "16", "-s", "1"], 8192, False),
                          (18432, ["-F", "16"], 30720, True)])

    def start(self, source: str, env=None, args=()) -> Program:
        program = Program(diskette=self.scratch, env=env, term=TERM, args=[*args, source])
        self.addCleanup(program.close)
        return program

    def journey(self, source: str, args=()):
        entries = screens.pieces(example("MAINMENU.TXT"))
        top = example("READ1ST.TXT")
        deep = example("NETSRV", "NETSRV4.TXT")
        program = self.start(source, args=args)
        steps = [
            ((), screens.startup()),
            (("Space",), screens.main_menu(entries, 0, 0, AT_TOP)),
            (("Enter",), screens.help_viewer(top)),
            (("Escape",), screens.main_menu(entries, 0, 0, AT_TOP)),
            (("Down",) * 7, screens.main_menu(entries, 0, 7, AT_TOP)),
            (("Enter",), screens.help_viewer(deep)),
            (("PageDown", "PageDown"), screens.help_viewer(deep, 36)),
            (("Escape",), screens.main_menu(entries, 0, 7, AT_TOP)),
        ]
        for number, (keys, expected) in enumerate(steps):
            with self.subTest(source=os.path.basename(source), step=number, keys=keys):
                if keys:
                    program.keys(*keys)
                program.wait_for_screen(expected)
        program.keys("Escape", "Enter")
        self.assertEqual(program.wait_for_exit(), 0)
        self.assertEqual(program.stty_after(), program.stty_before())
        self.assertEqual(program.stderr(), "")
        # The text on standard output is the folder's too.
        for extra in (["--list"], ["--print", "8"]):
            with self.subTest(source=os.path.basename(source), args=extra):
                self.assertEqual(self.text_out([*args, *extra], source),
                                 self.text_out(extra, self.folder))

    def text_out(self, args, source: str) -> bytes:
        with Program(diskette=self.scratch, args=[*args, source], stdout_to_file=True) as program:
            self.assertEqual(program.wait_for_exit(), 0)
            return program.stdout()

    def test_a_folder(self):
        self.journey(self.folder)

    def test_images_of_360_kb_and_1_44_mb(self):
        for size in ("360", "1440"):
            self.journey(self.image(f"DISK{size}.IMG", size))

    def test_a_zip_with_the_files_at_the_top_and_in_a_folder(self):
        top = self.path("top.zip")
        run("zip", "-qr", top, ".", cwd=self.folder)
        self.journey(top)
        inside = self.path("inside.zip")
        run("zip", "-qr", inside, "diskette", cwd=self.scratch)
        self.journey(inside)

    def test_an_lha_archive(self):
        lzh = self.path("driver.lzh")
        run("lha", "aq", lzh, *self.names, cwd=self.folder)
        self.journey(lzh)

    def test_a_7z_holding_an_image(self):
        holder = self.path("images")
        os.makedirs(holder, exist_ok=True)
        shutil.copy(self.image("DISK1440.IMG", "1440"), os.path.join(holder, "DISK1.IMA"))
        seven = self.path("disks.7z")
        run("7z", "a", seven, "DISK1.IMA", cwd=holder)
        self.journey(seven)

    def archival(self, kind: str) -> str:
        """The 1.44 MB image as dsktrans writes it in the format `kind` ("td": Teledisk's
        advanced form, from its normal one)."""
        path = self.path(f"DISK1440.{kind}")
        if not os.path.exists(path):
            made = self.path("DISK1440.tele") if kind == "td" else path
            subprocess.run(["dsktrans", "-itype", "raw", "-otype", "tele" if kind == "td" else kind,
                            self.image("DISK1440.IMG", "1440"), made], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if kind == "td":
                with open(made, "rb") as f:
                    advanced = teledisk.advanced(f.read())
                with open(path, "wb") as f:
                    f.write(advanced)
        return path

    def test_imagedisk_teledisk_and_copyqm_images(self):
        for kind in ("imd", "tele", "td", "copyqm"):
            self.journey(self.archival(kind))

    def self_extracting(self, name: str, archive: str) -> str:
        path = self.path(name)
        with open(path, "wb") as out, open(archive, "rb") as f:
            out.write(dos_stub() + f.read())
        return path

    def test_self_extracting_zip_and_lha_files(self):
        """A zip behind a DOS program, its offsets adjusted to the whole file as zip -A
        does and as they are; an LHA archive behind it."""
        archive = self.path("sfx.zip")
        run("zip", "-qr", archive, ".", cwd=self.folder)
        adjusted = self.self_extracting("ADJUSTED.EXE", archive)
        run("zip", "-qA", adjusted)
        self.journey(adjusted)
        self.journey(self.self_extracting("ZIPSFX.EXE", archive))
        lzh = self.path("sfx.lzh")
        run("lha", "aq", lzh, *self.names, cwd=self.folder)
        self.journey(self.self_extracting("LHASFX.EXE", lzh))

    def test_other_archives_behind_a_dos_program(self):
        """A cab opens as the archive; a 7z behind a DOS program is none libarchive reads."""
        cab = self.path("sfx.cab")
        run("gcab", "-c", cab, *[n for n in self.names if os.path.isfile(
            os.path.join(self.folder, n))], cwd=self.folder)
        self.assertEqual(self.text_out(["--list"], self.self_extracting("CABSFX.EXE", cab)),
                         self.text_out(["--list"], self.folder))
        seven = self.path("sfx.7z")
        run("7z", "a", seven, *self.names, cwd=self.folder)
        path = self.self_extracting("7ZSFX.EXE", seven)
        done = subprocess.run([harness.binary(), "--list", path], capture_output=True)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.decode(),
                         f"languide: '{path}' is not a folder, a diskette image or an archive\n")

    def test_mbr_disks_with_fat16_and_fat32_partitions(self):
        self.journey(self.fat16_disk())
        # On a logical partition, in the extended one.
        self.journey(self.disk("LOGICAL.HDD", "label: dos\nstart=2048, size=16384, type=6\n"
                               "start=18432, size=63488, type=5\n"
                               "start=20480, size=61440, type=6\n",
                               [(2048, ["-F", "16", "-s", "1"], 8192, False),
                                (20480, ["-F", "16"], 30720, True)]))
        self.journey(self.disk("FAT32.HDD", "label: dos\nstart=2048, size=69632, type=c\n",
                               [(2048, ["-F", "32", "-s", "1"], 34816, True)]))

    def three_diskettes(self) -> str:
        """A folder of DISK1, DISK2 and DISK3: DISK2 the example diskette, the others it
        with their first main menu entry's text after their name."""
        holder = self.path("three")
        if not os.path.exists(holder):
            for name in ("DISK1", "DISK2", "DISK3"):
                disk = os.path.join(holder, name)
                shutil.copytree(self.folder, disk)
                if name != "DISK2":
                    with open(os.path.join(disk, "MAINMENU.TXT"), "wb") as f:
                        f.write(name.encode() + b" " + example("MAINMENU.TXT"))
        return holder

    def run_out(self, *args, program=None):
        done = subprocess.run([program or binary(), *args], capture_output=True)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_three_diskettes_in_a_zip_a_7z_an_image_and_a_folder(self):
        holder = self.three_diskettes()
        names = ["DISK1", "DISK2", "DISK3"]
        zipped, seven, image = self.path("three.zip"), self.path("three.7z"), self.path("three.img")
        if not os.path.exists(zipped):
            run("zip", "-qr", zipped, *names, cwd=holder)
            run("7z", "a", seven, *names, cwd=holder)
            run("mformat", "-C", "-i", image, "-f", "2880", "::")
            run("mcopy", "-s", "-i", image, *[os.path.join(holder, n) for n in names], "::")
        first = "1 DISK1 " + example("MAINMENU.TXT").split(b"\r\n")[0].decode("cp437").rstrip()
        for source in (zipped, seven, image, holder):
            with self.subTest(source=os.path.basename(source)):
                self.assertEqual(self.run_out("--diskettes", source),
                                 (0, "DISK1\nDISK2\nDISK3\n", ""))
                self.assertEqual(self.run_out("--diskette", "DISK2", "--list", source)[:2],
                                 (0, self.text_out(["--list"], self.folder).decode()))
                # In another case: as DOS names them, and as on an image.
                status, out, _ = self.run_out("--diskette", "disk3/", "--print", "1", source)
                self.assertEqual((status, out), (0, self.text_out(["--print", "1"], self.folder)
                                                 .decode()))
                # None named: the first, and a note of the others; a folder is
                # searched only when asked.
                if source != holder:
                    status, out, err = self.run_out("--list", source)
                    self.assertEqual((status, out.splitlines()[:1]), (0, [first]))
                    self.assertEqual(err, f"languide: '{source}' holds 2 diskettes more than "
                                     f"the one opened, 'DISK1'; languide --diskettes "
                                     f"'{source}' lists them, --diskette PATH opens one\n")
                status, out, err = self.run_out("--diskette", "DISK9", "--list", source)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("holds no diskette 'DISK9'", err)
                # The checker opens the one named as the viewer does.
                self.assertEqual(self.run_out("--diskette", "DISK2", source,
                                              program=check_binary())[0],
                                 self.run_out(self.folder, program=check_binary())[0])
        # An image and an archive held in a folder, the path going into them.
        shutil.copy(zipped, os.path.join(holder, "THREE.ZIP"))
        shutil.copy(image, os.path.join(holder, "THREE.IMG"))
        self.journey(seven, args=["--diskette", "DISK2"])
        for inner in ("THREE.ZIP/DISK2", "THREE.IMG/DISK2"):
            with self.subTest(inner=inner):
                self.assertEqual(self.run_out("--diskette", inner, "--list", holder)[:2],
                                 (0, self.text_out(["--list"], self.folder).decode()))

    def nest(self, inner: str, *outers: str) -> str:
        """`inner` zipped into each of `outers` in turn (a name ending .7z: by 7z), each
        made beside the scratch folder; the last one's path."""
        for outer in outers:
            holder = tempfile.mkdtemp(dir=self.scratch)
            shutil.copy(inner, holder)
            made = self.path(outer)
            if made.endswith(".7z"):
                run("7z", "a", made, os.path.basename(inner), cwd=holder)
            else:
                run("zip", "-q", made, os.path.basename(inner), cwd=holder)
            inner = made
        return inner

    def test_a_zip_in_a_zip(self):
        top = self.path("INNER.ZIP")
        run("zip", "-qr", top, ".", cwd=self.folder)
        self.journey(self.nest(top, "OUTER.ZIP"))

    def test_images_and_archives_inside_archives(self):
        """An image in a zip in a zip, a 7z in a zip, a zip in a 7z, and zips four deep:
        the folder's lines; five deep, refused with a message that says so."""
        top = self.path("TOP.ZIP")
        run("zip", "-qr", top, ".", cwd=self.folder)
        seven = self.path("TOP.7Z")
        run("7z", "a", seven, *self.names, cwd=self.folder)
        cases = {
            "image in a zip in a zip": self.nest(self.image("DISK1440.IMG", "1440"),
                                                 "IMGIN.ZIP", "IMGOUT.ZIP"),
            "a 7z in a zip": self.nest(seven, "SEVENIN.ZIP"),
            "a zip in a 7z": self.nest(top, "ZIPIN.7z"),
            "zips four deep": self.nest(top, "D1.ZIP", "D2.ZIP", "D3.ZIP", "D4.ZIP"),
        }
        for case, source in cases.items():
            with self.subTest(case=case):
                self.assertEqual(self.run_out("--list", source)[:2],
                                 (0, self.text_out(["--list"], self.folder).decode()))
        status, out, err = self.run_out("--list", self.nest(cases["zips four deep"], "D5.ZIP"))
        self.assertEqual((status, out), (2, ""))
        self.assertIn("holds no MAINMENU.TXT", err)
        self.assertIn("archives held more than 4 deep inside one another are not opened", err)

    def held_in_image(self, name: str, *files: str) -> str:
        """A 2.88 MB image holding `files`, in that order, and nothing else."""
        image = self.path(name)
        if not os.path.exists(image):
            run("mformat", "-C", "-i", image, "-f", "2880", "::")
            run("mcopy", "-i", image, *files, "::")
        return image

    def test_images_and_archives_inside_images(self):
        """A zip in an image, an image in an image, an image in an image in a zip, a zip in
        an image before an image that holds the diskette (the image opens) and one beside
        a file that is neither: the folder's lines; a zip in an image walked through."""
        top = self.path("TOP.ZIP")
        if not os.path.exists(top):
            run("zip", "-qr", top, ".", cwd=self.folder)
        disk = self.image("DISK1440.IMG", "1440")
        shelf = tempfile.mkdtemp(dir=self.scratch)
        other = os.path.join(shelf, "README.TXT")
        with open(other, "w") as f:
            f.write("not a diskette\n")
        empty = os.path.join(shelf, "EMPTY.ZIP")
        run("zip", "-q", empty, "README.TXT", cwd=shelf)
        zip_in_image = self.held_in_image("ZIPIN.IMG", other, top)
        cases = {
            "a zip in an image": zip_in_image,
            "an image in an image": self.held_in_image("IMGIN.IMG", disk),
            "an image in an image in a zip": self.nest(self.held_in_image("IMGZIP.IMG", disk),
                                                       "IMGIMG.ZIP"),
            "a zip without one before an image": self.held_in_image("BOTH.IMG", empty, disk),
        }
        for case, source in cases.items():
            with self.subTest(case=case):
                self.assertEqual(self.run_out("--list", source)[:2],
                                 (0, self.text_out(["--list"], self.folder).decode()))
        self.assertEqual(self.run_out("--diskettes", zip_in_image), (0, "TOP.ZIP\n", ""))
        # Three diskettes in a zip in an image: listed, and one named through both.
        three = self.path("THREE.ZIP")
        if not os.path.exists(three):
            run("zip", "-qr", three, "DISK1", "DISK2", "DISK3", cwd=self.three_diskettes())
        shelved = self.held_in_image("THREEIN.IMG", three)
        paths = ["THREE.ZIP/DISK1", "THREE.ZIP/DISK2", "THREE.ZIP/DISK3"]
        self.assertEqual(self.run_out("--diskettes", shelved),
                         (0, "".join(p + "\n" for p in paths), ""))
        self.assertEqual(self.run_out("--diskette", "three.zip/disk2", "--list", shelved)[:2],
                         (0, self.text_out(["--list"], self.folder).decode()))
        self.journey(zip_in_image)

    def test_diskettes_inside_an_archive_inside_an_archive(self):
        holder = self.three_diskettes()
        three = self.path("THREE.ZIP")
        if not os.path.exists(three):
            run("zip", "-qr", three, "DISK1", "DISK2", "DISK3", cwd=holder)
        many = self.nest(three, "MANY.ZIP")
        paths = ["THREE.ZIP/DISK1", "THREE.ZIP/DISK2", "THREE.ZIP/DISK3"]
        self.assertEqual(self.run_out("--diskettes", many), (0, "".join(p + "\n" for p in paths), ""))
        folder_list = self.text_out(["--list"], self.folder).decode()
        self.assertEqual(self.run_out("--diskette", "three.zip/disk2", "--list", many)[:2],
                         (0, folder_list))
        status, _, err = self.run_out("--list", many)
        self.assertEqual(status, 0)
        self.assertIn("holds 2 diskettes more than the one opened, 'THREE.ZIP/DISK1'", err)
        status, out, err = self.run_out("--diskette", "THREE.ZIP/DISK9", "--list", many)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("holds no diskette 'THREE.ZIP/DISK9'", err)
        # Named from a folder, through both archives.
        shelf = tempfile.mkdtemp(dir=self.scratch)
        shutil.copy(many, os.path.join(shelf, "MANY.ZIP"))
        self.assertEqual(self.run_out("--diskette", "MANY.ZIP/THREE.ZIP/DISK2", "--list",
                                      shelf)[:2], (0, folder_list))

    # -- hostile sources --

    def list_bounded(self, path: str):
        """`--list` on `path` under a 64 MiB budget: its status and standard error, after
        checking that it ended within a second (five under a sanitizer) and within the
        budget."""
        started = time.monotonic()
        child = subprocess.Popen([harness.binary(), "--list", path], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE,
                                 env={**os.environ, "LANGUIDE_MAX_MEMORY": "64M"})
        with child.stderr:
            errors = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        sanitized = bool(os.environ.get("LANGUIDE_SANITIZE"))
        self.assertLess(time.monotonic() - started, 5 if sanitized else 1)
        if not sanitized:
            self.assertLess(usage.ru_maxrss * 1024, 64 << 20)  # ru_maxrss: KiB
        return child.returncode, errors.decode()

    def test_a_teledisk_stream_that_expands_without_end(self):
        """Advanced compression of a stream that gives the same 8 KiB sector again and
        again and never ends: the budget's message, status 6."""
        sector = (bytes([0, 0, 1, 6, 0, teledisk.crc16(bytes(8192)) & 0xFF]) +
                  bytes([5, 0, 1, 0x00, 0x10, 0, 0]))  # 4096 times the pattern 00 00
        track = bytes([200, 0, 0]) + bytes([teledisk.crc16(bytes([200, 0, 0])) & 0xFF])
        stream = (track + sector * 200) * 1000
        normal = bytearray(b"TD\x00\x00\x15\x02\x04\x00\x00\x02")
        normal += teledisk.crc16(bytes(normal)).to_bytes(2, "little")
        path = self.path("ENDLESS.TD0")
        with open(path, "wb") as f:
            f.write(teledisk.advanced(bytes(normal) + stream))
        self.assertLess(os.path.getsize(path), 1 << 20)
        status, errors = self.list_bounded(path)
        self.assertEqual(status, 6)
        self.assertTrue(errors.endswith(OUT_OF_MEMORY.decode() + "\n"), errors)

    def test_imagedisk_tracks_of_255_sectors_of_8_kib(self):
        """Every track of 80 cylinders claims them: the budget's message, status 6. One
        track claims them: 2 MiB of zeros, no FAT volume, a clear message; one cut short
        inside its sectors: the damage's own message."""
        def track(cylinder, head):
            return (bytes([5, cylinder, head, 255, 6]) + bytes(range(1, 256)) +
                    bytes([2, 0xF6]) * 255)
        header = b"IMD 1.18: 02/01/2027 12:00:00\r\n\x1a"
        every = header + b"".join(track(c, h) for c in range(80) for h in range(2))
        cases = (("EVERY.IMD", every, 6, ""),
                 ("ONE.IMD", header + track(0, 0), 2, "not a FAT12, FAT16 or FAT32 volume"),
                 ("CUT.IMD", header + track(0, 0)[:-1], 2, "the image ends inside a track"))
        for name, data, want, why in cases:
            with self.subTest(image=name):
                path = self.path(name)
                with open(path, "wb") as f:
                    f.write(data)
                status, errors = self.list_bounded(path)
                self.assertEqual(status, want)
                if want == 6:
                    self.assertTrue(errors.endswith(OUT_OF_MEMORY.decode() + "\n"), errors)
                else:
                    self.assertEqual(errors, f"languide: '{path}' is not a diskette image that "
                                             f"can be read: {why}\n")

    def test_partitions_that_overlap_or_reach_past_the_end(self):
        """A clear message and status 2 within a second, for the viewer and --list alike."""
        with open(self.fat16_disk(), "rb") as f:
            disk = f.read()
        second = 446 + 16
        cases = {
            "overlap.hdd": (lambda d: struct.pack_into("<I", d, second + 8, 4096),
                            "two partitions of its partition table overlap"),
            "past.hdd": (lambda d: struct.pack_into("<I", d, second + 12, 0xFFFFFF00),
                         "a partition of its table reaches past the disk's end"),
            "cut.hdd": (lambda d: d.__delitem__(slice(30 << 20, None)),
                        "a partition of its table reaches past the disk's end"),
        }
        for name, (damage, why) in cases.items():
            data = bytearray(disk)
            damage(data)
            path = self.path(name)
            with open(path, "wb") as f:
                f.write(data)
            with self.subTest(disk=name):
                started = time.monotonic()
                done = subprocess.run([binary(), "--list", path], capture_output=True)
                self.assertLess(time.monotonic() - started, 1)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode(),
                                 f"languide: '{path}' is not a diskette image that can be read: "
                                 f"{why}\n")
                program = self.start(path)
                self.assertEqual(program.wait_for_exit(), 2)
                self.assertEqual(program.stderr(), f"languide: '{path}' is not a diskette "
                                 f"image that can be read: {why}\n")

    def test_an_archive_bomb_meets_the_budget(self):
        # 1 GiB of line ends in a help file, in a zip of a few MB.
        bomb = self.path("bomb.zip")
        script = ("import sys, zipfile\n"
                  "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED,"
                  " compresslevel=1) as z:\n"
                  "    z.writestr('MAINMENU.TXT', 'Bomb\\r\\n')\n"
                  "    z.writestr('FILEPATH.LST', 'BIG.TXT\\r\\n')\n"
                  "    with z.open('BIG.TXT', 'w', force_zip64=True) as w:\n"
                  "        for _ in range(1024):\n"
                  "            w.write(b'\\n' * (1 << 20))\n")
        with open(bomb, "wb") as out:
            subprocess.run([sys.executable, "-c", script], check=True, stdout=out)
        self.assertLess(os.path.getsize(bomb), 8 << 20)
        program = self.start(bomb, env={"LANGUIDE_MAX_MEMORY": "64M"})
        self.assertEqual(program.wait_for_exit(timeout=10), 6)
        self.assertTrue(program.program_output(OUT_OF_MEMORY + b"\r\n").endswith(
            OUT_OF_MEMORY + b"\r\n"))
        self.assertEqual(program.stty_after(), program.stty_before())

    def test_archives_nested_100_deep_in_themselves_and_wide(self):
        """A zip nested 100 deep, each level a SELF.ZIP holding the next (a zip that holds
        itself, as far as a reader can tell without comparing bytes), and a zip of 8 zips
        of 8, four deep: each ends within a second and the budget, with a message."""
        deep = self.path("SELF.ZIP")
        script = ("import io, sys, zipfile\n"
                  "inner = None\n"
                  "for level in range(100):\n"
                  "    out = io.BytesIO()\n"
                  "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "        z.writestr('SELF.ZIP' if inner else 'README.TXT', inner or b'x' * 600)\n"
                  "    inner = out.getvalue()\n"
                  "sys.stdout.buffer.write(inner)\n")
        wide = self.path("WIDE.ZIP")
        spread = ("import io, sys, zipfile\n"
                  "inner = None\n"
                  "for level in range(5):\n"
                  "    out = io.BytesIO()\n"
                  "    with zipfile.ZipFile(out, 'w') as z:\n"
                  "        for k in range(8 if inner else 1):\n"
                  "            z.writestr(f'W{k}.ZIP' if inner else 'PAD.TXT', inner or bytes(600))\n"
                  "    inner = out.getvalue()\n"
                  "sys.stdout.buffer.write(inner)\n")
        for path, made, said in ((deep, script, "more than 4 deep inside one another"),
                                 (wide, spread, "no more than 64 archives held inside it")):
            with open(path, "wb") as out:
                subprocess.run([sys.executable, "-c", made], check=True, stdout=out)
            with self.subTest(source=os.path.basename(path)):
                status, errors = self.list_bounded(path)
                self.assertEqual(status, 2)
                self.assertIn("holds no MAINMENU.TXT", errors)
                self.assertIn(said, errors)

    def test_one_decompression_cap_for_every_level(self):
        """Two gzipped tars in a zip, each decompressing to 100 MiB over its two readings
        twice: under a 64 MiB budget (a cap of 256 MiB) the second meets the cap left by
        the first, status 6."""
        holder = tempfile.mkdtemp(dir=self.scratch)
        script = ("import gzip, io, sys, tarfile\n"
                  "with gzip.GzipFile(fileobj=sys.stdout.buffer, mode='wb', compresslevel=1)"
                  " as z, tarfile.open(fileobj=z, mode='w|') as t:\n"
                  "    info = tarfile.TarInfo('ZEROS.BIN'); info.size = 100 << 20\n"
                  "    t.addfile(info, io.BytesIO(bytes(info.size)))\n")
        for name in ("A.TGZ", "B.TGZ"):
            with open(os.path.join(holder, name), "wb") as out:
                subprocess.run([sys.executable, "-c", script], check=True, stdout=out)
        capped = self.path("CAPPED.ZIP")
        run("zip", "-q0", capped, "A.TGZ", "B.TGZ", cwd=holder)
        status, errors = self.list_bounded(capped)
        self.assertEqual(status, 6)
        self.assertIn("decompresses past 256 MiB", errors)

    def notice_then_leave(self, program: Program, entry: int):
        """Entry `entry` (from 1) chosen gives the notice; then back to the menu and out."""
        entries = screens.pieces(example("MAINMENU.TXT"))
        program.wait_for_screen(screens.startup())
        program.keys("Space", *["Down"] * (entry - 1), "Enter")
        program.wait_for_screen(screens.missing_file_notice())
        program.keys("Escape", "Escape")
        program.wait_for_screen(screens.main_menu(entries, 0, entry - 1, AT_TOP))
        program.keys("Escape", "Enter")
        self.assertEqual(program.wait_for_exit(), 0)

    def damaged(self, name: str, damage) -> str:
        data = bytearray(open(self.image("DISK1440.IMG", "1440"), "rb").read())
        layout = Layout(data)
        damage(data, layout)
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_damaged_images_give_the_missing_file_notice(self):
        """Each damage of the file READ1ST.TXT (entry 1) or of the folder NETSRV (entry 8):
        the notice, as for a file that is not there; the rest of the diskette reads."""
        def chain_of(raw):
            return lambda data, layout: layout.cluster(data, raw)

        read1st, netsrv = chain_of(b"READ1ST TXT"), chain_of(b"NETSRV     ")
        damages = {
            "loops.img": (1, lambda d, l: l.set_fat(d, read1st(d, l) + 1, read1st(d, l))),
            "leaves.img": (1, lambda d, l: l.set_fat(d, read1st(d, l), 0xFF0)),
            "folder_loops.img": (8, lambda d, l: l.set_fat(d, netsrv(d, l), netsrv(d, l))),
            "too_large.img": (1, lambda d, l: struct.pack_into(
                "<I", d, l.slot(d, b"READ1ST TXT") + 28, 0x7FFFFFFF)),
        }
        for name, (entry, damage) in damages.items():
            with self.subTest(image=name):
                self.notice_then_leave(self.start(self.damaged(name, damage)), entry)

    def test_an_image_cut_short(self):
        """Cut where READ1ST.TXT starts: the files past the cut give the notice; cut in
        the root directory: a clear message, status 2, the screen untouched."""
        image = open(self.image("DISK1440.IMG", "1440"), "rb").read()
        layout = Layout(image)
        cut = self.path("cut.img")
        read1st = layout.cluster(image, b"READ1ST TXT")
        with open(cut, "wb") as f:
            f.write(image[:layout.data + (read1st - 2) * layout.sector * layout.per_cluster])
        self.notice_then_leave(self.start(cut), 1)

        for name, data, why in (
                ("root.img", image[:layout.root + 100],
                 "is not a diskette image that can be read: "
                 "the image ends before its root directory"),
                ("lies.img", image[:22] + b"\x01\x00" + image[24:],
                 "is not a folder, a diskette image or an archive")):
            with self.subTest(image=name):
                path = self.path(name)
                with open(path, "wb") as f:
                    f.write(data)
                started = time.monotonic()
                program = self.start(path)
                self.assertEqual(program.wait_for_exit(), 2)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(program.stderr(), f"languide: '{path}' {why}\n")


if __name__ == "__main__":
    unittest.main()
