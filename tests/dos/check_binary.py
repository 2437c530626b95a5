#!/usr/bin/env python3
"""Checks on LANGUIDE.EXE, built by languide.ld.

  check_binary.py size ELF EXE          the segments fit the small model, the
                                        header is what DOS needs; prints the sizes
  check_binary.py instructions ELF      no instruction newer than the 386, and
                                        none for a maths coprocessor
"""
import re
import subprocess
import sys

# Memory the heap must at least offer: the main menu, a window's save area
# and a few hundred help lines.
SMALLEST_HEAP = 32 * 1024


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
    heap = s["__heap_end"] - s["__heap_start"]
    stack = s["__stack_top"] - s["__heap_end"]
    image = open(exe, "rb").read()
    print(f"LANGUIDE.EXE: {len(image)} bytes; code {code} bytes; near data {data} + {bss} bytes;"
          f" heap at start {heap} bytes; stack {stack} bytes")
    faults = []
    if code > 0x10000:
        faults.append(f"code is {code} bytes, more than 64 KB")
    if data + bss + heap + stack > 0x10000:
        faults.append("data, heap and stack exceed 64 KB")
    if heap < SMALLEST_HEAP:
        faults.append(f"heap is {heap} bytes, less than {SMALLEST_HEAP}")
    words = [int.from_bytes(image[i:i + 2], "little") for i in range(0, 28, 2)]
    magic, last, pages, relocations, header, extra, most, ss, sp, _, ip, cs = words[:12]
    if magic != 0x5A4D:
        faults.append("no MZ header")
    if (pages - 1) * 512 + (last or 512) != len(image):
        faults.append(f"header gives {pages} pages, {last} in the last; the file has {len(image)} bytes")
    if relocations != 0:
        faults.append(f"{relocations} relocations")
    image_bytes = len(image) - header * 16
    if (ss * 16 + 0x10000) > image_bytes + extra * 16 or most != extra:
        faults.append("the memory asked for does not hold the data segment")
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
