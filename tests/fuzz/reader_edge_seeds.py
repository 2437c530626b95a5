#!/usr/bin/env python3
"""The reader's seeds that meet the end of its first block, for the block size of the
fuzz build (LANGUIDE_READER_BLOCK_BYTES in the fuzz preset, CMakePresets.json), each as
its name says once the fuzz target has put the input across the block's end (fuzz.h,
AcrossBlocks: the middle of the input after its first byte falls on the block's end).
Written into corpus/reader beside this script; made again when the block size changes.

    reader_edge_seeds.py [BLOCK_BYTES]   (default 128)
"""
import pathlib
import sys

FOLDER = pathlib.Path(__file__).resolve().parent / "corpus" / "reader"
# The first byte chooses the filler before the rest: (byte >> 4) & 3 is 1 for CR
# bytes, 2 for short lines, 3 for one long line.
CR_FILLER, LINES_FILLER, LONG_FILLER = 0x51, 0x61, 0x71


def seed(name, choice, head, edge, tail, block):
    """`edge` starts the reader's second block: `tail` is made up with 'z' bytes so that
    `head` is the first half of the input's rest."""
    assert len(head) < block, name
    more = 2 * len(head) - len(head) - len(edge) - len(tail)
    assert more >= 0, name
    rest = head + edge + tail + b"z" * more
    assert len(rest) // 2 == len(head), name
    (FOLDER / name).write_bytes(bytes([choice]) + rest)


def main():
    block = int(sys.argv[1]) if len(sys.argv) > 1 else 128
    width = max(block // 2 - 4, 40)
    # CR LF across the block's end: the CR its last byte, the LF the next block's first.
    seed("chunk_edge", LINES_FILLER, b"b" * (width - 1) + b"\r", b"\n", b"", block)
    # A piece of a long line (77 characters) across the block's end, its LF in the next.
    seed("piece_across_edge", LONG_FILLER, b"d" * width, b"e" * 20, b"\n", block)
    # A run of CR bytes across the block's end, then LF.
    seed("cr_run_across_edge", CR_FILLER, b"h" * 4 + b"\r" * (width - 4), b"\r" * 4, b"\n",
         block)
    # 1Ah as the next block's first byte: nothing after it is read.
    seed("end_mark_at_edge", LINES_FILLER, b"j" * 20 + b"\n" + b"k" * (width - 21), b"\x1a",
         b"l\n", block)


if __name__ == "__main__":
    main()
