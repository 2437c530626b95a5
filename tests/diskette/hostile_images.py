#!/usr/bin/env python3
"""Hostile FAT images, written byte by byte as a formatter lays a volume out:
a boot sector, one FAT, the root directory, the clusters. Each maker returns
the image's bytes; the test (test_hostile_images.py) writes them at test
time, and `hostile_images.py KIND OUT` writes one by hand:

  shared     an 8.8 MB FAT16 volume whose root names 500 folders, each
             starting on another cluster of one chain that runs through the
             whole volume, every cluster of it full of entries of damaged files
  loops2     a 2.2 MB volume of folders full of files whose chains all run
             into one loop of clusters
  loops7     the same in 7 MB
  crossed    a 1.44 MB diskette holding files whose chains cross: two names
             on one first cluster, and a chain that runs into another's
"""
import struct
import sys

SECTOR = 512
MENU_LINES = 2


class Volume:
    """A FAT12 or FAT16 volume of `total_sectors`, laid out as formatters do."""

    def __init__(self, total_sectors, per_cluster, root_entries, media=0xF8):
        self.per_cluster = per_cluster
        self.cluster_bytes = per_cluster * SECTOR
        self.root_entries = root_entries
        root_sectors = (root_entries * 32 + SECTOR - 1) // SECTOR
        # The FAT's size for the clusters that remain after it.
        fat_sectors = 1
        while True:
            clusters = (total_sectors - 1 - fat_sectors - root_sectors) // per_cluster
            bits = 12 if clusters < 4085 else 16
            needed = ((clusters + 2) * 3 + 1) // 2 if bits == 12 else (clusters + 2) * 2
            if needed <= fat_sectors * SECTOR:
                break
            fat_sectors += 1
        self.clusters = clusters
        self.bits = bits
        self.fat = SECTOR
        self.root = self.fat + fat_sectors * SECTOR
        self.data = self.root + root_sectors * SECTOR
        self.image = bytearray(total_sectors * SECTOR)
        boot = self.image
        boot[0:3] = b"\xEB\x3C\x90"
        boot[3:11] = b"MSDOS5.0"
        struct.pack_into("<HBHBHHBHHHI", boot, 11, SECTOR, per_cluster, 1, 1, root_entries,
                         total_sectors if total_sectors < 65536 else 0, media, fat_sectors, 18, 2,
                         0)
        struct.pack_into("<I", boot, 32, total_sectors if total_sectors >= 65536 else 0)
        boot[510:512] = b"\x55\xAA"
        self.set_fat(0, 0xFF8 if bits == 12 else 0xFFF8)
        self.set_fat(1, 0xFFF if bits == 12 else 0xFFFF)
        self.end = 0xFFF if bits == 12 else 0xFFFF
        self.next_free = 2
        self.root_used = 0

    def set_fat(self, cluster, value):
        if self.bits == 16:
            struct.pack_into("<H", self.image, self.fat + 2 * cluster, value)
            return
        at = self.fat + cluster + cluster // 2
        pair = struct.unpack_from("<H", self.image, at)[0]
        if cluster & 1:
            pair = (pair & 0x000F) | (value << 4)
        else:
            pair = (pair & 0xF000) | value
        struct.pack_into("<H", self.image, at, pair)

    def offset(self, cluster):
        return self.data + (cluster - 2) * self.cluster_bytes

    def chain(self, count):
        """`count` free clusters in a row, chained and ended: the first."""
        first = self.next_free
        for k in range(count):
            self.set_fat(first + k, first + k + 1 if k + 1 < count else self.end)
        self.next_free += count
        return first

    def write_file(self, data):
        """A file's bytes in a fresh chain: its first cluster."""
        count = max(1, (len(data) + self.cluster_bytes - 1) // self.cluster_bytes)
        first = self.chain(count)
        at = self.offset(first)
        self.image[at:at + len(data)] = data
        return first

    @staticmethod
    def slot(raw_name, attributes, cluster, size):
        assert len(raw_name) == 11
        return raw_name + bytes([attributes]) + bytes(14) + struct.pack("<HI", cluster, size)

    def add_root(self, raw_name, attributes, cluster, size):
        assert self.root_used < self.root_entries
        at = self.root + 32 * self.root_used
        self.image[at:at + 32] = self.slot(raw_name, attributes, cluster, size)
        self.root_used += 1

    def add_root_file(self, raw_name, data):
        self.add_root(raw_name, 0x20, self.write_file(data) if data else 0, len(data))

    def menu(self, help_files):
        """MAINMENU.TXT and FILEPATH.LST, one entry for each help file named."""
        entries = b"".join(b"Entry %d\r\n" % (k + 1) for k in range(len(help_files)))
        self.add_root_file(raw(b"MAINMENU", b"TXT"), entries)
        self.add_root_file(raw(b"FILEPATH", b"LST"), b"".join(name + b"\r\n" for name in help_files))


def raw(stem, extension=b""):
    return stem.ljust(8) + extension.ljust(3)


def shared(folders=500):
    """Every folder of the root starts on another cluster of one chain that
    fills the volume; every cluster of the chain holds a folder entry that
    points at the next cluster and, in its other slots, files whose size is
    more than the volume holds."""
    volume = Volume(17200, 4, 512)
    help_text = b"Help\r\n"
    volume.menu([b"HELP.TXT"])
    volume.add_root_file(raw(b"HELP", b"TXT"), help_text)
    count = volume.clusters - volume.next_free + 2
    first = volume.chain(count)
    per_cluster = volume.cluster_bytes // 32
    for k in range(count):
        cluster = first + k
        at = volume.offset(cluster)
        nxt = first + k + 1 if k + 1 < count else first
        volume.image[at:at + 32] = volume.slot(raw(b"D%07d" % k), 0x10, nxt, 0)
        for s in range(1, per_cluster):
            volume.image[at + 32 * s:at + 32 * s + 32] = volume.slot(
                raw(b"F%04d%02d" % (k, s), b"TXT"), 0x20, first, 0x7FFFFFFF)
    for k in range(min(folders, volume.root_entries - volume.root_used)):
        volume.add_root(raw(b"S%07d" % k), 0x10, first + k * (count // folders), 0)
    return bytes(volume.image)


def loops(total_sectors, root_entries, loop=16, folder_clusters=64):
    """A loop of `loop` clusters at the volume's end; every other cluster a
    folder's, `folder_clusters` to a folder, named in the root; every slot of
    those folders and of the root a file of one cluster that starts on the
    loop. The chain of each file was walked up to the volume's cluster count
    before its loop was known."""
    volume = Volume(total_sectors, 1, root_entries)
    help_text = b"Help\r\n"
    volume.menu([b"HELP.TXT"])
    volume.add_root_file(raw(b"HELP", b"TXT"), help_text)
    last = volume.clusters + 1
    start = last - loop + 1
    for cluster in range(start, last + 1):
        volume.set_fat(cluster, cluster + 1 if cluster < last else start)
    files = 0

    def file_slot():
        nonlocal files
        files += 1
        return volume.slot(raw(b"L%07d" % files, b"TXT"), 0x20, start + files % loop, SECTOR)

    per_cluster = volume.cluster_bytes // 32
    folders = (start - volume.next_free) // folder_clusters
    for k in range(min(folders, volume.root_entries - volume.root_used)):
        first = volume.chain(folder_clusters)
        for cluster in range(first, first + folder_clusters):
            at = volume.offset(cluster)
            volume.image[at:at + volume.cluster_bytes] = b"".join(
                file_slot() for _ in range(per_cluster))
        volume.add_root(raw(b"D%07d" % k), 0x10, first, 0)
    while volume.root_used < volume.root_entries:
        at = volume.root + 32 * volume.root_used
        volume.image[at:at + 32] = file_slot()
        volume.root_used += 1
    return bytes(volume.image)


# The cross-linked diskette: FIRST.TXT's 1,701 bytes; SECOND.TXT starts on
# its first cluster; THIRD.TXT has a cluster of its own, then runs into
# FIRST.TXT's third.
FIRST = b"".join(b"first file, line %04d\r\n" % k for k in range(100))[:1701]
SECOND_SIZE = 300
THIRD_OWN = b"third's own\r\n".ljust(SECTOR, b".")
THIRD_SIZE = SECTOR + 2 * SECTOR


def crossed():
    volume = Volume(2880, 1, 224, media=0xF0)
    volume.menu([b"FIRST.TXT", b"SECOND.TXT", b"THIRD.TXT"])
    first = volume.write_file(FIRST)
    volume.add_root(raw(b"FIRST", b"TXT"), 0x20, first, len(FIRST))
    volume.add_root(raw(b"SECOND", b"TXT"), 0x20, first, SECOND_SIZE)
    third = volume.write_file(THIRD_OWN)
    volume.set_fat(third, first + 2)
    volume.add_root(raw(b"THIRD", b"TXT"), 0x20, third, THIRD_SIZE)
    return bytes(volume.image)


def crossed_expected():
    """What --print gives of each of the three, as DOS reads them."""
    clusters = [FIRST[k:k + SECTOR] for k in range(0, len(FIRST), SECTOR)]
    third = THIRD_OWN + b"".join(c.ljust(SECTOR, b"\0") for c in clusters[2:])
    return FIRST, FIRST[:SECOND_SIZE], third[:THIRD_SIZE]


MAKERS = {
    "shared": shared,
    "loops2": lambda: loops(4400, 16384),
    "loops7": lambda: loops(14336, 65520),
    "crossed": crossed,
}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in MAKERS:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(MAKERS[sys.argv[1]]())
