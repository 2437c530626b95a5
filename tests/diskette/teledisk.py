"""Teledisk's advanced compression, made here since no packaged tool writes it: a
Teledisk file of the normal form ("TD") turned into the advanced form ("td"), everything
after its 12-byte header packed as one stream of LZSS with adaptive Huffman coding.

The stream, as the format is described: a ring of 4096 bytes first filled with spaces;
symbols 0 to 255 stand for a byte, 256 to 313 for a copy of 3 to 60 bytes that begins
d + 1 bytes back, d (0 to 4095) after the symbol as a fixed code of its upper 6 bits and
its lower 6 bits as they are. Symbols are coded by a Huffman tree that starts with every
symbol counted once, counts each symbol coded and keeps its nodes in the order of their
counts, and is built again with halved counts when the root's count reaches 8000h. Bits
are written from the most significant bit of each byte.

    teledisk.py NORMAL.TD0 ADVANCED.TD0
"""
import sys

RING = 4096
SHORTEST, LONGEST = 3, 60
SYMBOLS = 256 + LONGEST - SHORTEST + 1
NODES = 2 * SYMBOLS - 1
ROOT = NODES - 1
MOST_COUNT = 0x8000
# The fixed code of a distance's upper 6 bits: (how many values, code length), values
# from 0 up, the shorter codes first.
DISTANCE_GROUPS = [(1, 3), (3, 4), (8, 5), (12, 6), (24, 7), (16, 8)]


def distance_codes():
    """(code, length) for each of the 64 values of a distance's upper 6 bits."""
    codes, entry = [], 0
    for values, length in DISTANCE_GROUPS:
        for _ in range(values):
            codes.append((entry >> (8 - length), length))
            entry += 1 << (8 - length)
    return codes


DISTANCE_CODES = distance_codes()


def crc16(data: bytes, crc: int = 0) -> int:
    """Teledisk's CRC: polynomial A097h, preset 0, the most significant bit first."""
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0xA097) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


class Tree:
    """The adaptive Huffman tree, as the decoder keeps it."""

    def __init__(self):
        self.count = [0] * (NODES + 1)
        self.child = [0] * NODES
        self.parent = [0] * (NODES + SYMBOLS)
        for k in range(SYMBOLS):
            self.count[k] = 1
            self.child[k] = k + NODES
            self.parent[k + NODES] = k
        k = 0
        for node in range(SYMBOLS, NODES):
            self.count[node] = self.count[k] + self.count[k + 1]
            self.child[node] = k
            self.parent[k] = self.parent[k + 1] = node
            k += 2
        self.count[NODES] = 0xFFFF
        self.parent[ROOT] = 0

    def set_parent(self, child, node):
        self.parent[child] = node
        if child < NODES:
            self.parent[child + 1] = node

    def code(self, symbol):
        """The bits of `symbol`'s code, from the root down."""
        bits = []
        place = self.parent[symbol + NODES]
        while place != ROOT:
            up = self.parent[place]
            bits.append(place - self.child[up])
            place = up
        return bits[::-1]

    def update(self, symbol):
        if self.count[ROOT] == MOST_COUNT:
            self.rebuild()
        count, child, node = self.count, self.child, self.parent[symbol + NODES]
        while True:
            count[node] += 1
            c = count[node]
            higher = node + 1
            if c > count[higher]:
                while c > count[higher + 1]:
                    higher += 1
                count[node], count[higher] = count[higher], c
                a, b = child[node], child[higher]
                self.set_parent(a, higher)
                self.set_parent(b, node)
                child[higher], child[node] = a, b
                node = higher
            node = self.parent[node]
            if node == 0:
                return

    def rebuild(self):
        count, child = self.count, self.child
        leaves = 0
        for node in range(NODES):
            if child[node] >= NODES:
                count[leaves] = (count[node] + 1) // 2
                child[leaves] = child[node]
                leaves += 1
        k = 0
        for node in range(SYMBOLS, NODES):
            c = count[k] + count[k + 1]
            place = node
            while place > 0 and c < count[place - 1]:
                place -= 1
            count[place + 1:node + 1] = count[place:node]
            child[place + 1:node + 1] = child[place:node]
            count[place], child[place] = c, k
            k += 2
        for node in range(NODES):
            self.set_parent(child[node], node)


class Bits:
    def __init__(self):
        self.out, self.byte, self.used = bytearray(), 0, 0

    def put(self, bit):
        self.byte = self.byte << 1 | bit
        self.used += 1
        if self.used == 8:
            self.out.append(self.byte)
            self.byte, self.used = 0, 0

    def put_number(self, value, length):
        for shift in range(length - 1, -1, -1):
            self.put(value >> shift & 1)

    def end(self) -> bytes:
        while self.used:
            self.put(0)
        return bytes(self.out)


def compress(data: bytes, copies: bool = True) -> bytes:
    """`data` as one stream of the advanced compression, its copies found greedily (or
    every byte a symbol of its own, without `copies`)."""
    tree, bits = Tree(), Bits()
    recent = {}  # three bytes -> the latest places they begin at

    def symbol(value):
        for bit in tree.code(value):
            bits.put(bit)
        tree.update(value)

    at = 0
    while at < len(data):
        best, best_back = 0, 0
        for place in reversed(recent.get(data[at:at + SHORTEST], []) if copies else []):
            back = at - place
            if back > RING:
                break
            length = 0
            while (length < LONGEST and at + length < len(data)
                   and data[place + length] == data[at + length]):
                length += 1
            if length > best:
                best, best_back = length, back
                if length == LONGEST:
                    break
        step = best if best >= SHORTEST else 1
        if step == 1:
            symbol(data[at])
        else:
            symbol(256 + best - SHORTEST)
            distance = best_back - 1
            code, length = DISTANCE_CODES[distance >> 6]
            bits.put_number(code, length)
            bits.put_number(distance & 0x3F, 6)
        for k in range(at, at + step):
            places = recent.setdefault(data[k:k + SHORTEST], [])
            places.append(k)
            if len(places) > 8:
                del places[0]
        at += step
    return bits.end()


def advanced(normal: bytes, copies: bool = True) -> bytes:
    """A normal Teledisk file in the advanced form."""
    assert normal[:2] == b"TD", "not a Teledisk file of the normal form"
    header = bytearray(normal[:12])
    header[0:2] = b"td"
    header[10:12] = crc16(bytes(header[:10])).to_bytes(2, "little")
    return bytes(header) + compress(normal[12:], copies)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        packed = advanced(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(packed)
