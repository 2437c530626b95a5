"""ImageDisk, Teledisk and CopyQM files made at test time by libdsk's dsktrans from raw
images of 360 KB and 1.44 MB (the example diskette, a file of random bytes and one of
repeated patterns on each, so that sectors differ and some compress), and Teledisk's
advanced form made from the normal one (teledisk.py): each laid out by languide's reader
(the sector_image tool) sector for sector as the raw image it came from, and as libdsk
reads it back.

    test_sector_images.py SECTOR_IMAGE_TOOL
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import teledisk  # noqa: E402

TOOL = None
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "examples")
SECTOR = 512
# Raw image size, mformat's size name, sectors per track, heads.
IMAGES = [(368640, "360", 9, 2), (1474560, "1440", 18, 2)]
# dsktrans's name of each format.
FORMATS = ["imd", "tele", "copyqm"]


def run(*command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, env={**os.environ, "MTOOLS_SKIP_CHECK": "1"},
                          **kwargs)


def make_raw(folder: str, size_name: str) -> str:
    image = os.path.join(folder, f"disk{size_name}.img")
    run("mformat", "-C", "-i", image, "-f", size_name, "::")
    names = [os.path.join(EXAMPLES, n) for n in sorted(os.listdir(EXAMPLES))
             if not n.endswith(".md")]
    noise = random.Random(size_name)
    extra = {"RANDOM.BIN": bytes(noise.getrandbits(8) for _ in range(60000)),
             "PATTERN.BIN": b"\x12\x34" * 20000 + b"ab" * 7000 + bytes(range(256)) * 40}
    for name, data in extra.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        names.append(path)
    run("mcopy", "-s", "-i", image, *names, "::")
    return image


class SectorImages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="languide-sectors-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def assert_same_sectors(self, got: bytes, want: bytes, per_track: int, heads: int, what):
        self.assertEqual(len(got), len(want), what)
        for at in range(0, len(want), SECTOR):
            if got[at:at + SECTOR] != want[at:at + SECTOR]:
                lba = at // SECTOR
                self.fail(f"{what}: sector {lba % per_track + 1} of cylinder "
                          f"{lba // per_track // heads}, head {lba // per_track % heads} differs")

    def read_back(self, path: str, kind: str) -> bytes:
        back = path + ".raw"
        run("dsktrans", "-itype", kind, "-otype", "raw", path, back)
        with open(back, "rb") as f:
            return f.read()

    def ours(self, path: str) -> bytes:
        done = subprocess.run([TOOL, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_every_format_lays_out_the_raw_image(self):
        for size, size_name, per_track, heads in IMAGES:
            folder = os.path.join(self.scratch, size_name)
            os.makedirs(folder)
            raw_path = make_raw(folder, size_name)
            with open(raw_path, "rb") as f:
                raw = f.read()
            self.assertEqual(len(raw), size)
            made = []
            for kind in FORMATS:
                path = os.path.join(folder, f"disk.{kind}")
                run("dsktrans", "-itype", "raw", "-otype", kind, raw_path, path)
                made.append((path, kind))
            with open(os.path.join(folder, "disk.tele"), "rb") as f:
                advanced = teledisk.advanced(f.read())
            path = os.path.join(folder, "disk.td")
            with open(path, "wb") as f:
                f.write(advanced)
            made.append((path, "tele"))
            for path, kind in made:
                name = f"{size_name} KB as {os.path.basename(path)}"
                with self.subTest(image=name):
                    ours = self.ours(path)
                    self.assert_same_sectors(ours, raw, per_track, heads, name)
                    self.assert_same_sectors(self.read_back(path, kind), ours, per_track, heads,
                                             name + ", read back by libdsk")


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
