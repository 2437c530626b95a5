"""languide-check on images and archives made here at test time, each finding exact:

- an image whose directory names a file with damaged clusters (its chain loops);
- a zip whose diskette lies in a folder, beside another folder with a MAINMENU.TXT;
- a 7z of two images that hold a diskette, and one that holds none;
- an archive bomb under a budget: a message and status 2.

    python3 sources.py LANGUIDE_CHECK
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "fuzz"))
from fat_seeds import Layout  # noqa: E402  (the seeds' own reading of a boot sector)

FILES = {"MAINMENU.TXT": b"Read me\r\nDeep\r\n",
         "FILEPATH.LST": b"README.TXT\r\nSUB\\DEEP.TXT\r\n",
         "README.TXT": b"Read me\r\n" + b"more\r\n" * 200,
         "SUB/DEEP.TXT": b"Deep\r\n"}


def tool(*command, cwd=None):
    subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL,
                   env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})


def folder(top, name, files):
    path = os.path.join(top, name)
    for file, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(path, file)), exist_ok=True)
        with open(os.path.join(path, file), "wb") as f:
            f.write(data)
    return path


def image(top, name, files):
    path = os.path.join(top, name)
    tool("mformat", "-C", "-i", path, "-f", "1440", "::")
    source = folder(top, name + ".files", files)
    tool("mcopy", "-s", "-i", path, *[os.path.join(source, n) for n in sorted(os.listdir(source))],
         "::")
    return path


def check(program, source, cwd, env=None):
    result = subprocess.run([program, source], capture_output=True, cwd=cwd,
                            env={**os.environ, **(env or {})})
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def main():
    program = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="languide-check-sources-")
    failures = []
    try:
        damaged = image(top, "damaged.img", FILES)
        data = bytearray(open(damaged, "rb").read())
        layout = Layout(data)
        readme = layout.cluster(data, b"README  TXT")
        layout.set_fat(data, readme + 1, readme)
        open(damaged, "wb").write(data)

        two = folder(top, "two", {**{"DRIVER/" + k: v for k, v in FILES.items()},
                                  "OTHER/MAINMENU.TXT": b"Other\r\n"})
        tool("zip", "-qr", os.path.join(top, "two.zip"), ".", cwd=two)

        images = os.path.join(top, "images")
        os.makedirs(images)
        image(images, "DISK1.IMG", FILES)
        image(images, "DISK2.IMG", {"MAINMENU.TXT": b"Second\r\n"})
        image(images, "DISK3.IMG", {"SETUP.EXE": b"MZ"})
        tool("7z", "a", os.path.join(top, "disks.7z"), "DISK1.IMG", "DISK2.IMG", "DISK3.IMG",
             cwd=images)

        # 1 GiB of line ends in a zip of a few MB.
        with zipfile.ZipFile(os.path.join(top, "bomb.zip"), "w", zipfile.ZIP_DEFLATED,
                             compresslevel=1) as z:
            z.writestr("MAINMENU.TXT", "Bomb\r\n")
            with z.open("BIG.TXT", "w", force_zip64=True) as w:
                for _ in range(1024):
                    w.write(b"\n" * (1 << 20))

        cases = [
            ("damaged.img", None, 1,
             "damaged.img/README.TXT:1: the image names this file, but its cluster chain "
             "loops: the viewer cannot open it\n"
             "damaged.img/FILEPATH.LST:1: \"README.TXT\" names no file\n", ""),
            ("two.zip", None, 1,
             "two.zip/OTHER/:1: another diskette folder in the archive: the viewer opens "
             "only the first in name order, \"DRIVER/\"\n", ""),
            ("disks.7z", None, 1,
             "disks.7z/DISK2.IMG:1: another diskette image in the archive: the viewer opens "
             "only the first in name order, \"DISK1.IMG\"\n", ""),
            ("bomb.zip", {"LANGUIDE_MAX_MEMORY": "64M"}, 2, "",
             "languide-check: not enough memory to hold the diskette's files\n"),
        ]
        for source, env, status, out, err in cases:
            got = check(program, source, top, env)
            if got != (status, out, err):
                failures.append(f"{source}: wanted {(status, out, err)!r}\n  got {got!r}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
