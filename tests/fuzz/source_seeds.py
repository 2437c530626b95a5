#!/usr/bin/env python3
"""Seeds for the fuzz target of diskette sources, made with the tools people make
archives with: a small diskette as a zip (at the top and in a folder), a tar.gz, a 7z,
an LHA and a cab archive, a small image (fat_seeds.py's) and a zip holding it. Writes them
into the folder given.

    source_seeds.py FOLDER
"""
import os
import pathlib
import subprocess
import sys
import tempfile

from fat_seeds import FILES, make

ARCHIVERS = {"top.zip": ["zip", "-qr", "{}", "."],
             "top.tgz": ["tar", "czf", "{}", "."],
             "top.7z": ["7z", "a", "{}", "."],
             "top.lzh": ["lha", "aq", "{}", "MAINMENU.TXT", "FILEPATH.LST", "README.TXT",
                         "NETWARE"],
             "top.cab": ["gcab", "-c", "{}", "MAINMENU.TXT", "FILEPATH.LST", "README.TXT",
                         "NETWARE/NW4.TXT"]}


def run(command, cwd):
    subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL,
                   env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})


def main():
    out = pathlib.Path(sys.argv[1]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        files = scratch / "files"
        for name, data in FILES:
            (files / name).parent.mkdir(parents=True, exist_ok=True)
            (files / name).write_bytes(data)
        for seed, command in ARCHIVERS.items():
            run([str(out / seed) if part == "{}" else part for part in command], files)
        run(["zip", "-qr", str(out / "folder.zip"), "files"], scratch)
        image = make(["mformat", "-C", "-i", "{}", "-T", "64", "-h", "1", "-s", "16", "-c", "1",
                      "-r", "1", "::"], scratch)
        (scratch / "DISK1.IMG").write_bytes(image)
        run(["zip", "-q", str(out / "image.zip"), "DISK1.IMG"], scratch)
        # The image itself, as a source.
        (out / "disk1.img").write_bytes(image)


if __name__ == "__main__":
    main()
