#!/usr/bin/env python3
"""Checks on LANGUIDE.EXE, built by languide.ld.

  check_binary.py size ELF EXE          the segments fit the small model, the
                                        header asks DOS for what the program
                                        needs to start and no more; prints the
                                        sizes
  check_binary.py instructions ELF      no instruction newer than the 386, none
                                        for a maths coprocessor, and no string
                                        instruction with 16-bit addresses
"""
import re
import subprocess
import sys

# Memory the heap must at least offer within the data segment, where flat
# addressing cannot be had: the main menu, a window's save area and a few
# hundred help lines.
SMALLEST_HEAP = 32 * 1024
PSP_BYTES = 256


def symbols(elf: str) -> dict[str, int]:
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def check_size(elf: str, exe: str) -> list[str]:
    s = symbols(elf)
    code = s["__code_bytes"]
    data = s["__bss_start"]  # initialised data, from offset 0 of the data segment
    bss = s["__bss_end"] - s["__bss_start"]
    top = s["__stack_top"]  # the heap starts here, in memory taken from DOS at run time
    stack = top - (s["__bss_end"] + 15) // 16 * 16
    near_heap = 0x10000 - s["__heap_start"]
    image = open(exe, "rb").read()
    faults = []
    if code > 0x10000:
        faults.append(f"code is {code} bytes, more than 64 KB")
    if near_heap < SMALLEST_HEAP:
        faults.append(f"the data segment leaves {near_heap} bytes of heap, less than {SMALLEST_HEAP}")
    words = [int.from_bytes(image[i:i + 2], "little") for i in range(0, 28, 2)]
    magic, last, pages, relocations, header, extra, most, ss, sp, _, ip, cs = words[:12]
    if magic != 0x5A4D:
        faults.append("no MZ header")
    if (pages - 1) * 512 + (last or 512) != len(image):
        faults.append(f"header gives {pages} pages, {last} in the last; the file has {len(image)} bytes")
    if relocations != 0:
        faults.append(f"{relocations} relocations")
    image_bytes = len(image) - header * 16
    asked = (image_bytes + 15) // 16 * 16 + extra * 16
    if not ss * 16 + top <= asked < ss * 16 + top + 16 or most != extra:
        faults.append(f"the header asks for {asked} bytes; the program needs {ss * 16 + top}")
    print(f"LANGUIDE.EXE: {len(image)} bytes; code {code} bytes; near data {data} + {bss} bytes;"
          f" stack {stack} bytes; {PSP_BYTES + asked} bytes of memory to start;"
          f" without flat addressing a heap of {near_heap} bytes")
    if (cs, ip, sp) != (0, s["_start"], s["__stack_top"]) or ss * 16 != (code + 15) // 16 * 16:
        faults.append(f"entry CS:IP {cs:04X}:{ip:04X}, SS:SP {ss:04X}:{sp:04X} do not match the link")
    return faults


# Mnemonics of later processors (486: bswap, cmpxchg, xadd, invd, wbinvd,
# invlpg; Pentium and later: cpuid, rdtsc, cmov, long NOPs, ...), any MMX or
# SSE register, and every x87 instruction (a 386 may have no coprocessor).
LATER = re.compile(
    r"^(bswap|cmpxchg\w*|xadd|invd|wbinvd|invlpg|cpuid|rdtsc\w*|rdmsr|wrmsr|rdpmc|rsm|"
    r"cmov\w+|nopw|nopl|ud2|sys\w+|movbe|popcnt|lzcnt|tzcnt|crc32|prefetch\w*|clflush|"
    r"[lms]fence|fxsave|fxrstor|endbr\w*|rdrand|rdseed|f\w+|\(bad\))$")


# String instructions address through SI and DI unless an address-size
# prefix makes them use ESI and EDI; the heap lies beyond 64 KB.
STRING = re.compile(r"^(movs|stos|lods|scas|cmps|ins|outs)[bwl]?$")


def check_instructions(elf: str) -> list[str]:
    out = subprocess.run(["objdump", "-d", "-j", ".text", "-m", "i386", "-M", "i8086,att", elf],
                         check=True, capture_output=True, text=True).stdout
    faults, count = [], 0
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) < 3 or not parts[2].strip():
            continue
        count += 1
        words = parts[2].split()
        if any(STRING.match(w) for w in words) and re.search(r"\(%[sd]i\)", parts[2]):
            faults.append(f"16-bit addresses: {line.strip()}")
        while words and words[0] in ("addr32", "data32", "data16", "rep", "repz", "repnz", "lock",
                                     "cs", "ds", "es", "fs", "gs", "ss"):
            words = words[1:]
        if (words and LATER.match(words[0])) or re.search(r"%x?mm\d", parts[2]):
            faults.append(line.strip())
    print(f"{count} instructions checked")
    return faults


def main() -> int:
    if sys.argv[1:2] == ["size"] and len(sys.argv) == 4:
        faults = check_size(sys.argv[2], sys.argv[3])
    elif sys.argv[1:2] == ["instructions"] and len(sys.argv) == 3:
        faults = check_instructions(sys.argv[2])
    else:
        print(__doc__)
        return 2
    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
