/* LANGUIDE.EXE: a small-model DOS .EXE with no relocations.
 *
 *   file:    32-byte MZ header | code | initialised near data
 *   memory:  code segment (CS, offsets from 0, at most 64 KB)
 *            data segment (DS = ES = SS, offsets from 0):
 *              initialised data | zeroed data | stack | heap
 *
 * Both segments start at offset 0, so their addresses overlap here; the
 * loader places them in different paragraphs. The header's CS and SS are
 * relative to the load segment, which DOS adds itself: no fix-ups needed.
 *
 * The header asks DOS for the memory up to the top of the stack and no
 * more. The heap lies above it: the program's memory block is grown at run
 * time as the heap needs it (dos_pc.cpp), within the data segment's 64 KB,
 * or, with flat addressing (flat.S), as far as conventional memory goes.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The program's deepest call chain takes under 400 bytes; the rest is for
   the BIOS, DOS and resident programs' interrupt handlers, which run on it. */
STACK_BYTES = 4096;
HEADER_BYTES = 32;
/* The heap that the data segment must leave when flat addressing cannot be
   had: the main menu, a window's save area and a few hundred help lines. */
SMALLEST_NEAR_HEAP = 32768;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                          /* "MZ" */
    SHORT(__file_bytes % 512)              /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)      /* pages of 512 bytes */
    SHORT(0)                               /* relocations */
    SHORT(HEADER_BYTES / 16)               /* header paragraphs */
    SHORT(__extra_paragraphs)              /* memory needed past the image */
    SHORT(__extra_paragraphs)              /* and no more */
    SHORT(__data_paragraph)                /* SS */
    SHORT(__stack_top)                     /* SP */
    SHORT(0)                               /* checksum: not used */
    SHORT(_start)                          /* IP */
    SHORT(0)                               /* CS */
    SHORT(0x1C)                            /* relocation table: empty */
    SHORT(0)                               /* overlay number */
    LONG(0)                                /* pad to HEADER_BYTES */
  }

  .text 0 : AT(HEADER_BYTES)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  /* Variables that must be reached through CS (flat.S), behind the code. */
  .codedata : AT(HEADER_BYTES + ADDR(.codedata)) { *(.codedata) }
  __code_bytes = ADDR(.codedata) + SIZEOF(.codedata);
  __data_paragraph = (__code_bytes + 15) / 16;

  .data 0 : AT(HEADER_BYTES + __data_paragraph * 16)
  {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(4);
  }
  __file_bytes = HEADER_BYTES + __data_paragraph * 16 + SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __stack_top = ALIGN(__bss_end, 16) + STACK_BYTES;  /* SP at start; ESP's upper half stays 0 */
  __heap_start = __stack_top;
  __extra_paragraphs = (__stack_top - ALIGN(SIZEOF(.data), 16)) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.fini_array*) }
}

ASSERT(__code_bytes <= 0x10000, "LANGUIDE.EXE: the code does not fit in 64 KB")
ASSERT(__heap_start + SMALLEST_NEAR_HEAP <= 0x10000,
       "LANGUIDE.EXE: near data and stack leave less than 32 KB of the data segment")
