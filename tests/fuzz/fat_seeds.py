#!/usr/bin/env python3
"""Seeds for the fuzz target of the image reader, made with mtools and
dosfstools as images are made: a small FAT12 volume and a FAT16 one cut
after its files (as imaging tools save them), a small FAT32 one (which
mtools does not write to: its files put in here, as the FAT32 layout has
them), and the DOS 1 diskettes of
160 KB to 360 KB (an image of that size with its boot sector's parameter
block erased, as DOS 1 wrote none), each whole and hand-damaged the ways
images come damaged. Writes them into the folder given.

Each seed is an input of the target: a first byte that says how the rest
makes the image (fat_fuzz.cpp, ImageOf), then the rest: an image as it is,
or the start of a DOS 1 diskette's image, cut after its files, which the
target fills out with zeros to the size the reader knows it by.

    fat_seeds.py FOLDER
"""
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

# The sizes the reader knows DOS 1 diskettes by, in the order of its table.
FAT_H = pathlib.Path(__file__).resolve().parents[2] / "src" / "diskette" / "fat.h"
DOS1_SIZES = [int(size) for size in re.search(
    r"kDos1ImageBytes = \{([0-9, ]+)\}", FAT_H.read_text()).group(1).split(",")]
AS_IT_IS = b"\x00"
# Where the boot sector's parameter block lies, from the OEM name to the end
# of the extended block.
PARAMETER_BLOCK = slice(3, 62)

FILES = [("MAINMENU.TXT", b"Installing\r\nNetWare\r\n"),
         ("FILEPATH.LST", b"README.TXT\r\nNETWARE\\NW4.TXT\r\n"),
         ("README.TXT", b"top line\r\n" * 150),
         ("NETWARE/NW4.TXT", b"deep\r\n")]


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, "MTOOLS_SKIP_CHECK": "1"})


def make(format_command, folder):
    image = folder / "image"
    image.unlink(missing_ok=True)
    run(*[str(image) if part == "{}" else part for part in format_command])
    run("mmd", "-i", str(image), "::NETWARE")
    for name, data in FILES:
        source = folder / "file"
        source.write_bytes(data)
        run("mcopy", "-i", str(image), str(source), "::" + name)
    return bytearray(image.read_bytes())


class Layout:
    """Where the boot sector puts the FAT, the root and the clusters."""

    def __init__(self, image):
        (self.sector, self.per_cluster, reserved, self.fats, root_entries, total,
         _, self.fat_sectors) = struct.unpack_from("<HBHBHHBH", image, 11)
        fat32 = root_entries == 0 and self.fat_sectors == 0
        if fat32:
            self.fat_sectors, self.root_cluster = struct.unpack_from("<I4xI", image, 36)
        self.fat = reserved * self.sector
        self.root = self.fat + self.fats * self.fat_sectors * self.sector
        self.data = self.root + root_entries * 32
        self.bits = 32 if fat32 else \
            12 if (total - self.data // self.sector) // self.per_cluster < 4085 else 16

    def slot(self, image, raw_name):
        return image.index(raw_name)

    def cluster(self, image, raw_name):
        low, high = struct.unpack_from("<H", image, self.slot(image, raw_name) + 26)[0], 0
        if self.bits == 32:
            high = struct.unpack_from("<H", image, self.slot(image, raw_name) + 20)[0]
        return low | high << 16

    def offset(self, cluster):
        return self.data + (cluster - 2) * self.per_cluster * self.sector

    def set_fat(self, image, cluster, value):
        for copy in range(self.fats):
            fat = self.fat + copy * self.fat_sectors * self.sector
            if self.bits == 32:
                struct.pack_into("<I", image, fat + 4 * cluster, value)
                continue
            if self.bits == 16:
                struct.pack_into("<H", image, fat + 2 * cluster, value)
                continue
            at = fat + cluster + cluster // 2
            pair = struct.unpack_from("<H", image, at)[0]
            pair = (pair & 0x000F) | value << 4 if cluster & 1 else (pair & 0xF000) | value
            struct.pack_into("<H", image, at, pair)


def fat32(folder):
    """A FAT32 volume made by mkfs.fat, small, one FAT; FILES put in, each in clusters of
    its own after the root's, as a writer of FAT32 lays them out."""
    image = folder / "image32"
    image.unlink(missing_ok=True)
    subprocess.run(["mkfs.fat", "-C", "-F", "32", "-s", "1", "-f", "1", "-R", "2", str(image),
                    "200"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = bytearray(image.read_bytes())
    layout = Layout(data)
    cluster_bytes = layout.sector * layout.per_cluster
    free = [layout.root_cluster + 1]
    slots = {}

    def chain(length):
        first = free[0]
        for k in range(length):
            layout.set_fat(data, first + k, first + k + 1 if k + 1 < length else 0x0FFFFFFF)
        free[0] += length
        return first

    def put(directory, name, attributes, first, size):
        base, _, ext = name.partition(".")
        raw = base.ljust(8).encode() + ext.ljust(3).encode()
        at = layout.offset(directory) + 32 * slots.get(directory, 0)
        slots[directory] = slots.get(directory, 0) + 1
        data[at:at + 32] = raw + struct.pack("<B8xHHHHI", attributes, first >> 16, 0, 0,
                                             first & 0xFFFF, size)

    folders = {"": layout.root_cluster}
    for name, content in FILES:
        parent, _, leaf = name.rpartition("/")
        if parent not in folders:
            folders[parent] = chain(1)
            put(layout.root_cluster, parent, 0x10, folders[parent], 0)
            put(folders[parent], ".", 0x10, folders[parent], 0)
            put(folders[parent], "..", 0x10, 0, 0)
        first = chain(-(-len(content) // cluster_bytes))
        data[layout.offset(first):layout.offset(first) + len(content)] = content
        put(folders[parent], leaf, 0x20, first, len(content))
    return data[:layout.offset(free[0])]


def damages(image):
    """Each damage: its name and the damaged copy."""
    layout = Layout(image)
    readme = layout.cluster(image, b"README  TXT")
    folder = layout.cluster(image, b"NETWARE    ")

    def changed(change):
        copy = bytearray(image)
        change(copy)
        return copy

    yield "whole", image
    yield "chain_loops", changed(lambda i: layout.set_fat(i, readme + 1, readme))
    yield "chain_leaves", changed(lambda i: layout.set_fat(i, readme, 0xFF0))
    yield "chain_broken", changed(lambda i: layout.set_fat(i, readme + 1, 0))
    yield "folder_loops", changed(lambda i: layout.set_fat(i, folder, folder))
    yield "size_beyond", changed(lambda i: struct.pack_into(
        "<I", i, layout.slot(i, b"README  TXT") + 28, 0xFFFFFFF0))
    yield "folder_holds_itself", changed(lambda i: (
        i.__setitem__(layout.slot(i, b"NW4     TXT") + 11, 0x10),
        struct.pack_into("<H", i, layout.slot(i, b"NW4     TXT") + 26, folder)))
    yield "cut_in_data", image[:layout.data + layout.sector]
    yield "cut_in_root", image[:layout.root + 40]
    yield "boot_sector_lies", changed(lambda i: struct.pack_into("<H", i, 22, 1))


def dos1_seed(image):
    """The input that makes a DOS 1 diskette's image: its size's choice byte, then the
    image without its parameter block and cut after its last byte that is not zero."""
    image = bytearray(image)
    image[PARAMETER_BLOCK] = bytes(PARAMETER_BLOCK.stop - PARAMETER_BLOCK.start)
    kept = len(bytes(image).rstrip(b"\x00"))
    return bytes([1 | DOS1_SIZES.index(len(image)) << 1]) + image[:kept]


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        small = make(["mformat", "-C", "-i", "{}", "-T", "64", "-h", "1", "-s", "16", "-c", "1",
                      "-r", "1", "::"], scratch)
        fat16 = make(["mkfs.fat", "-C", "-F", "16", "-s", "1", "-r", "16", "{}", "2200"], scratch)
        # Cut after its files: the free clusters at the end left out.
        fat16 = fat16[:Layout(fat16).data + 16 * 512]
        for kind, image in (("fat12", small), ("fat16", fat16), ("fat32", fat32(scratch))):
            for name, damaged in damages(image):
                (out / f"{kind}_{name}").write_bytes(AS_IT_IS + damaged)
        for size in DOS1_SIZES:
            image = make(["mformat", "-C", "-i", "{}", "-f", str(size // 1024), "::"], scratch)
            for name, damaged in damages(image):
                # No parameter block to lie; cut short, an image is of no DOS 1 size.
                if name in ("boot_sector_lies", "cut_in_data", "cut_in_root"):
                    continue
                # Damaged: the smallest and the largest.
                if name != "whole" and size not in (DOS1_SIZES[0], DOS1_SIZES[-1]):
                    continue
                (out / f"dos1_{size // 1024}k_{name}").write_bytes(dos1_seed(damaged))


if __name__ == "__main__":
    main()
